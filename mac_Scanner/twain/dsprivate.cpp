#include "mac_Scanner/twain/dsprivate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

std::string DataSourcePrivateFolder()
{
    const std::string folder =
        vx::paths::TempDir() + "/vxtwain-" + std::to_string(static_cast<unsigned>(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Checked through a descriptor of the folder itself, so what is checked
    // is what is narrowed.
    vx::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return {};
    return folder;
}
