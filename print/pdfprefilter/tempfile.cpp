/*
 * Makes uniquely named work files with mkstemps and ties each to one owner: descriptor and path
 * move together, and a non-empty path is what makes Reset unlink.
 */
#include "print/pdfprefilter/tempfile.h"

#include "platform/paths/paths.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vx::prefilter {

std::string WorkDir() { return vx::paths::UserTempDir(); }

TempFile TempFile::Create(const std::string& prefix, const std::string& suffix)
{
    TempFile t;
    const std::string pattern = WorkDir() + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps needs the suffix length to find the X's in front of it and writes the chosen name
    // into the buffer, hence the writable copy.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return t;
    t.m_fd.reset(fd);
    t.m_path.assign(name.data());
    return t;
}

TempFile::TempFile(TempFile&& o) noexcept : m_fd(std::move(o.m_fd)), m_path(std::move(o.m_path))
{
    // A moved-from string may keep its text; uncleared, two owners would unlink one path.
    o.m_path.clear();
}

TempFile& TempFile::operator=(TempFile&& o) noexcept
{
    if (this != &o) {
        Reset();
        m_fd = std::move(o.m_fd);
        m_path = std::move(o.m_path);
        o.m_path.clear();
    }
    return *this;
}

TempFile::~TempFile() { Reset(); }

void TempFile::CloseFd() { m_fd.reset(); }

void TempFile::Reset() noexcept
{
    m_fd.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

} // namespace vx::prefilter
