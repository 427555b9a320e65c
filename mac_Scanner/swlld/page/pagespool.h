// A page's spool file: the protocol engines collect the data packets of one
// page in a file of their own (in the from-device pool's private folder, 0700)
// before decoding and fitting it, and remove it when the page is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// "<folder>/<prefix>YYYYMMDDhhmmssRRR-NNN<suffix>.jpg": local time (the month
// counted from 1, or from 0 when monthFromOne is false, as the device-side
// names have it), a random number below 999 and the page counter modulo 1000.
std::string SpoolFileName(const std::string& folder, const char* prefix, int counter,
                          bool monthFromOne, const char* suffix = "");

class PageSpool
{
public:
    PageSpool() = default;
    ~PageSpool() { Remove(); }
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    // A new file at path, never through a symbolic link and never over a file
    // that exists; false with errno set.
    bool Create(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    // Every byte or false (the disk is full).
    bool Append(const unsigned char* data, std::size_t len);
    bool Flush();
    // Closes the file and keeps it.
    void CloseFile() { m_file.reset(); }
    // The whole file (after CloseFile); false when it cannot be read.
    bool ReadAll(std::vector<std::uint8_t>* out) const;
    // Closes and deletes the file; nothing when there is none.
    void Remove();

private:
    struct FileClose
    {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileClose> m_file;
    std::string m_path;
};
