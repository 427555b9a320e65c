/*
 * Makes the folder lazily: the first Path or File call creates it and stores its path and lock,
 * later calls reuse them, and the destructor removes it. While the path is still empty, each call
 * tries again.
 */
#include "mac_Scanner/scannermanager/pagefolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "mac_Scanner/scannermanager/filehelpers.h"
#include "platform/io/privatefolder.h"
#include "platform/paths/paths.h"

PageFolder::~PageFolder()
{
    if (!m_path.empty())
        api_rmdir(m_path.c_str());
}

const std::string& PageFolder::Path()
{
    if (m_path.empty()) {
        vx::PrivateFolder folder =
            vx::MakePrivateFolder(m_parent.empty() ? vx::paths::TempDir() : m_parent, "vxscan");
        m_path = std::move(folder.path);
        m_lock = std::move(folder.lock);
    }
    return m_path;
}

std::string PageFolder::File(const char* pattern, int n)
{
    const std::string& dir = Path();
    if (dir.empty())
        return {};
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return dir + "/" + name;
}

int CreatePageFile(const std::string& path)
{
    if (path.empty())
        return -1;
    ::unlink(path.c_str());
    // O_EXCL makes this fail if the name reappears after the unlink.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int AppendPageFile(const std::string& path)
{
    if (path.empty())
        return -1;
    // Without O_CREAT, a missing page gives -1 instead of a new file.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
}
