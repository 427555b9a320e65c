#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include <minizip/zip.h>

namespace {

constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;

// Closes a written file and reports whether everything reached it.
bool CloseWritten(vx::UniqueFd fd) { return ::close(fd.release()) == 0; }

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // FTW_PHYS reports links as links; FTW_DEPTH visits a folder after its
    // contents, so it is empty when its turn comes.
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

struct ZipCloser
{
    void operator()(zipFile z) const noexcept { zipClose(z, nullptr); }
};

// Folders and regular files under root/relative, sorted, depth first.
void Collect(const std::string& root, const std::string& relative,
             std::vector<std::pair<std::string, bool>>* entries, bool* ok)
{
    const std::string dirPath = relative.empty() ? root : root + "/" + relative;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) {
        *ok = false;
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Names beginning with "." are left out at the top level only (a
        // package's "_rels/.rels" is part of it).
        if (name != "." && name != ".." && !(relative.empty() && name[0] == '.'))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st
        {};
        if (::lstat((root + "/" + rel).c_str(), &st) != 0) {
            *ok = false;
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            entries->emplace_back(rel + "/", true);
            Collect(root, rel, entries, ok);
        } else if (S_ISREG(st.st_mode)) {
            entries->emplace_back(rel, false);
        }
    }
}

bool AddEntry(zipFile zip, const std::string& root, const std::string& name, bool folder)
{
    const std::string path = root + "/" + (folder ? name.substr(0, name.size() - 1) : name);
    struct stat st
    {};
    vx::UniqueFd fd;
    if (folder) {
        if (::lstat(path.c_str(), &st) != 0)
            return false;
    } else {
        fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
            return false;
    }
    zip_fileinfo info{};
    std::tm local{};
    const std::time_t mtime = st.st_mtime;
    if (::localtime_r(&mtime, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    // Unix permission bits in the high half of the external attributes.
    info.external_fa = static_cast<uLong>(st.st_mode & 07777) << 16;
    const bool large = !folder && st.st_size >= 0xFFFFFFFFLL;
    if (zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                folder ? 0 : Z_DEFLATED, folder ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                large ? 1 : 0) != ZIP_OK)
        return false;
    bool ok = true;
    if (!folder) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const long got = vx::ReadFull(fd.get(), buffer.data(), buffer.size());
            if (got < 0) {
                ok = false;
                break;
            }
            if (got > 0 &&
                zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                ok = false;
                break;
            }
            if (static_cast<std::size_t>(got) < buffer.size())
                break;
        }
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

int api_writefile(const std::string& path, std::string_view text)
{
    vx::UniqueFd fd(::open(path.c_str(), kWriteFlags, 0644));
    if (!fd.valid())
        return -1;
    if (!vx::WriteAll(fd.get(), text.data(), text.size()))
        return -1;
    return CloseWritten(std::move(fd)) ? 0 : -1;
}

int api_copyfile(const std::string& source, const std::string& destination)
{
    vx::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return -1;
    vx::UniqueFd out(::open(destination.c_str(), kWriteFlags, 0644));
    if (!out.valid())
        return -1;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const long got = vx::ReadFull(in.get(), buffer.data(), buffer.size());
        if (got < 0 || (got > 0 && !vx::WriteAll(out.get(), buffer.data(), std::size_t(got)))) {
            ok = false;
            break;
        }
        if (static_cast<std::size_t>(got) < buffer.size())
            break;
    }
    if (!CloseWritten(std::move(out)))
        ok = false;
    if (!ok)
        ::unlink(destination.c_str());
    return ok ? 0 : -1;
}

int api_mkdir(const std::string& path) { return vx::paths::MakeDirs(path, 0755) ? 0 : -1; }

int api_rmdir(const std::string& path)
{
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

std::string api_mkdtemp(const std::string& parent, const std::string& prefix)
{
    std::string tmpl = parent + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

int api_zip(const std::string& archivePath, const std::string& folder)
{
    if (archivePath.empty() || archivePath[0] != '/' || folder.empty())
        return -1;
    std::vector<std::pair<std::string, bool>> entries;
    bool ok = true;
    Collect(folder, "", &entries, &ok);
    if (!ok)
        return -1;
    zipFile raw = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (!raw)
        return -1;
    std::unique_ptr<void, ZipCloser> zip(raw);
    for (const auto& [name, isFolder] : entries)
        if (!AddEntry(zip.get(), folder, name, isFolder)) {
            ok = false;
            break;
        }
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        ok = false;
    if (!ok)
        ::unlink(archivePath.c_str());
    return ok ? 0 : -1;
}

std::string api_replace(std::string text, std::string_view placeholder, std::string_view value)
{
    if (placeholder.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
    return text;
}
