// Test helpers for the page managers: a file's bytes, a folder's names and
// page data that differs from page to page.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace datamanagertest {

using Bytes = std::vector<unsigned char>;

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The names in dir, sorted ("." and ".." left out).
inline std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// n bytes of a pattern that seed makes different from page to page.
inline Bytes Pattern(std::size_t n, int seed)
{
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(i * 13 + seed * 71 + i / 97);
    return v;
}

} // namespace datamanagertest
