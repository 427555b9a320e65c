// Work files of the prefilter: created in the job's temporary folder and
// removed when their owner goes, on every way out of the job.
#pragma once

#include <string>

#include "platform/io/uniquefd.h"

namespace vx::prefilter {

// The folder for work files: $TMPDIR when cupsd set it (its own spool
// temporary folder), else the package's temporary folder (moved by VX_ROOT).
std::string WorkDir();

class TempFile
{
public:
    TempFile() = default;
    // Creates an empty file from `pattern` ("name.XXXXXX.pdf": six X before
    // `suffix`) in WorkDir(), open for reading and writing. ok() is false
    // when it cannot be made.
    static TempFile Create(const std::string& prefix, const std::string& suffix = ".pdf");
    TempFile(TempFile&& o) noexcept;
    TempFile& operator=(TempFile&& o) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile(); // closes and unlinks

    bool ok() const { return !m_path.empty(); }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    void CloseFd(); // keeps the file, drops the descriptor

private:
    void Reset() noexcept;
    vx::UniqueFd m_fd;
    std::string m_path;
};

} // namespace vx::prefilter
