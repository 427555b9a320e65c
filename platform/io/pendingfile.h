// PendingFile: a file that appears under its name only when it is complete.
// It is written under a temporary name in the same folder
// (".NAME.PID.XXXXXXXXXXXXXXXX", created exclusively, links not followed,
// locked while it is written) and then given its name in one step that never
// replaces a file, link or anything else already there. A file never
// published (a failed write, a cancelled job, an exception) is removed when
// the object goes, so a reader never finds half a file and an existing file
// is never written over; what a killed process left, RemoveStale removes.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/io/uniquefd.h"

namespace vx {

class PendingFile
{
public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(PendingFile&& o) noexcept;
    PendingFile& operator=(PendingFile&& o) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Starts the file that will be `path` (mode before the umask). Fails
    // (errno EEXIST) when something already has that name; false with errno
    // set on any failure.
    bool Create(const std::string& path, mode_t mode = 0644);
    // The descriptor to write to; -1 before Create or after Publish.
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

    // Closes the file (a failed close fails it) and gives it its name. False
    // with errno set (EEXIST: something took the name meanwhile); the
    // temporary file is then removed.
    bool Publish();
    // Removes the unfinished file.
    void Discard() noexcept;

    // Removes the calling user's unfinished files in folder whose process
    // has ended (the pid in the name no longer runs and nobody holds the
    // file's lock). Returns how many.
    static int RemoveStale(const std::string& folder);

private:
    UniqueFd m_fd;
    std::string m_path, m_temp;
};

// Gives the file at from the name to in one step, never replacing anything
// at to (EEXIST then) nor following a link there. 0, or -1 with errno set
// (EXDEV: the two names lie on different file systems).
int RenameNoReplace(const std::string& from, const std::string& to);

// Moves the regular file at from to the name to, never replacing anything at
// to: renamed on one file system, copied across file systems (CopyAndRemove).
// 0, or -1 with errno set (EEXIST: the name is taken); from stays as it was
// on failure.
int MoveFileNoReplace(const std::string& from, const std::string& to);

// The cross-file-system move: the bytes of the regular file at from (no link
// followed) written whole into a PendingFile for to (mode 0644 before the
// umask), synced and published, and only then from removed. 0, or -1 with
// errno set as MoveFileNoReplace gives it.
int CopyAndRemove(const std::string& from, const std::string& to);

} // namespace vx
