// Test helper: every entry of a zip archive, in archive order, read back with
// minizip's reader (names, whole contents, compression method, date, extra
// field and comment sizes). Header-only.
#pragma once

#include <minizip/unzip.h>

#include <string>
#include <vector>

namespace vx::ziptest {

struct Entry
{
    std::string name;
    std::string data;
    int method = -1; // 0 stored, 8 deflated
    tm_unz date{};   // local time; tm_mon from 0, tm_year in full
    unsigned long extraSize = 0;
    unsigned long commentSize = 0;
};

// Empty when the archive cannot be opened or an entry cannot be read
// (a CRC mismatch among them).
inline std::vector<Entry> ReadZip(const std::string& path)
{
    std::vector<Entry> entries;
    unzFile z = unzOpen64(path.c_str());
    if (!z)
        return entries;
    bool ok = true;
    for (int rc = unzGoToFirstFile(z); ok && rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info64 info{};
        char name[512];
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(z) != UNZ_OK) {
            ok = false;
            break;
        }
        Entry e;
        e.name = name;
        e.method = static_cast<int>(info.compression_method);
        e.date = info.tmu_date;
        e.extraSize = static_cast<unsigned long>(info.size_file_extra);
        e.commentSize = static_cast<unsigned long>(info.size_file_comment);
        char buf[65536];
        int got;
        while ((got = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            e.data.append(buf, std::size_t(got));
        if (got < 0 || unzCloseCurrentFile(z) != UNZ_OK) // UNZ_CRCERROR among them
            ok = false;
        entries.push_back(std::move(e));
    }
    unzClose(z);
    if (!ok)
        entries.clear();
    return entries;
}

} // namespace vx::ziptest
