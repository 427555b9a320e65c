// Where one data manager keeps its page files: a folder of its own under the
// temporary folder ("vxscan.PID.XXXXXX", mode 0700), made on first use and
// removed with everything in it when the PageFolder goes; the folders that
// killed processes left are removed when the next one is made. Page files are created
// O_CREAT|O_EXCL|O_NOFOLLOW with mode 0600, so another process or user can
// neither overwrite a page nor redirect its writes through a planted link.
#pragma once

#include <string>

#include "platform/io/uniquefd.h"

class PageFolder
{
public:
    // parent "" means the temporary folder (vx::paths::TempDir()).
    explicit PageFolder(std::string parent = {}) : m_parent(std::move(parent)) {}
    ~PageFolder();
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    // The folder, made on first call; "" when it cannot be made.
    const std::string& Path();
    // The path of a page file named by a printf pattern with one %d ("" when
    // the folder cannot be made).
    std::string File(const char* pattern, int n);

private:
    std::string m_parent;
    std::string m_path;
    vx::UniqueFd m_lock; // held while the folder is ours
};

// Removes an old file of that name, then creates the file exclusively (0600,
// links not followed). Returns the descriptor or -1.
int CreatePageFile(const std::string& path);
// Opens an existing page file for appending (links not followed); -1 on failure.
int AppendPageFile(const std::string& path);
