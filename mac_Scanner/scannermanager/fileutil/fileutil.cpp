/*
 * Small file, folder, archive and text helpers that report failure by -1, an empty string or a
 * ZipStep. Both archive functions add their entries through AddEntry, but differ around it. One
 * walks a folder with Collect, writes straight to the archive path and deletes the file on
 * failure. The other takes a list of names, writes into a pending file and publishes it only after
 * the archive has been closed without error.
 */
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

#include "platform/io/fileio.h"
#include "platform/io/pendingfile.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <minizip/zip.h>

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a link, so the link's target is
// not emptied or written.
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
    // Zero lets the walk go on, so one entry that cannot be removed does not stop the rest.
    return 0;
}

// Closes the archive on early returns. Paths that need the result of the close release the pointer
// and call zipClose themselves.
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
    // The names are read in full and the folder is closed before the recursion, so deep trees do
    // not keep one handle open per level. Sorting makes the order independent of readdir.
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
        // lstat reports a link as a link, so it matches neither case below and is left out, like
        // FIFOs and devices.
        if (::lstat((root + "/" + rel).c_str(), &st) != 0) {
            *ok = false;
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder goes in ahead of its contents: "Documents/", then "Documents/1/", then
            // "Documents/1/page.xml".
            entries->emplace_back(rel + "/", true);
            Collect(root, rel, entries, ok);
        } else if (S_ISREG(st.st_mode)) {
            entries->emplace_back(rel, false);
        }
    }
}

// Adds the folder or regular file root/name as the entry name, dated `when`
// or, without it, by the file's modification time. ZipStep::None on success.
ZipStep AddEntry(zipFile zip, const std::string& root, const std::string& name, bool folder,
                 const std::time_t* when)
{
    // Folder names end in "/", which is cut off for the file system: with the slash, lstat would
    // follow a link.
    const std::string path = root + "/" + (folder ? name.substr(0, name.size() - 1) : name);
    struct stat st
    {};
    vx::UniqueFd fd;
    if (folder) {
        if (::lstat(path.c_str(), &st) != 0)
            return ZipStep::ReadFile;
    } else {
        // O_NONBLOCK: a FIFO under the name must not hang the open.
        fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // The type is checked on the open descriptor, so the file examined is the very one that is
        // read, even if the name is replaced meanwhile.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return ZipStep::ReadFile;
    }
    zip_fileinfo info{};
    std::tm local{};
    const std::time_t date = when ? *when : st.st_mtime;
    // Zip dates are local time without a zone. tm_year counts from 1900, so 124 is passed as 2024,
    // while the month stays 0 to 11. If the conversion fails, the fields remain zero.
    if (::localtime_r(&date, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    // Unix permission bits in the high half of the external attributes.
    info.external_fa = static_cast<uLong>(st.st_mode & 07777) << 16;
    // minizip has to know before the first byte whether the entry needs 64-bit sizes; 0xFFFFFFFF
    // itself already does, as the 32-bit field reserves it.
    const bool large = !folder && st.st_size >= 0xFFFFFFFFLL;
    // Folders are stored with method 0 and have no data; files are deflated. The negative window
    // size selects raw deflate without a zlib header, as zip requires.
    if (zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                folder ? 0 : Z_DEFLATED, folder ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                large ? 1 : 0) != ZIP_OK)
        return ZipStep::OpenEntry;
    ZipStep failed = ZipStep::None;
    if (!folder) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            // A count below the buffer size is taken as the end of the file. 70000 bytes come as
            // 65536 and 4464; an empty file gives 0 and writes nothing.
            const long got = vx::ReadFull(fd.get(), buffer.data(), buffer.size());
            if (got < 0) {
                failed = ZipStep::ReadFile;
                break;
            }
            if (got > 0 &&
                zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                failed = ZipStep::WriteEntry;
                break;
            }
            if (static_cast<std::size_t>(got) < buffer.size())
                break;
        }
    }
    // The entry is closed even after a failure, but the first failure remains the one reported.
    if (zipCloseFileInZip(zip) != ZIP_OK && failed == ZipStep::None)
        failed = ZipStep::CloseEntry;
    return failed;
}

// minizip's stdio file functions, opening a copy of the descriptor given as
// the opaque value instead of a path: the archive goes into a file that is
// already open (created exclusively, links not followed).
voidpf ZCALLBACK OpenOnDescriptor(voidpf opaque, const void*, int)
{
    // minizip closes its FILE when the archive is closed. Giving it a duplicate keeps the caller's
    // own descriptor open.
    const int fd = ::fcntl(*static_cast<const int*>(opaque), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    // Once fdopen succeeds the FILE owns the duplicate; only when it fails must the duplicate be
    // closed here.
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

// Replaces the whole content. The length comes from the view, so text with zero bytes is written
// in full.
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
    // The source is opened first, so when it is missing the destination is neither created nor
    // emptied.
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
    // A failed close counts as a failed copy, and the incomplete destination is then removed.
    if (!CloseWritten(std::move(out)))
        ok = false;
    if (!ok)
        ::unlink(destination.c_str());
    return ok ? 0 : -1;
}

int api_mkdir(const std::string& path) { return vx::paths::MakeDirs(path, 0755) ? 0 : -1; }

// Returns 0 even if the path does not exist or something could not be removed, so a caller who
// needs to know must look for itself. The walk holds at most 16 folders open and does not follow
// links.
int api_rmdir(const std::string& path)
{
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

std::string api_mkdtemp(const std::string& parent, const std::string& prefix)
{
    // mkdtemp fills in the six X characters inside this string, which is then the path returned;
    // on failure the result is empty.
    std::string tmpl = parent + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

int api_zip(const std::string& archivePath, const std::string& folder)
{
    // The archive path must be absolute.
    if (archivePath.empty() || archivePath[0] != '/' || folder.empty())
        return -1;
    std::vector<std::pair<std::string, bool>> entries;
    bool ok = true;
    // Collected before the archive is created: a new archive placed inside the folder does not
    // list itself, and an unreadable folder leaves an existing archive untouched.
    Collect(folder, "", &entries, &ok);
    if (!ok)
        return -1;
    zipFile raw = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (!raw)
        return -1;
    std::unique_ptr<void, ZipCloser> zip(raw);
    for (const auto& [name, isFolder] : entries)
        if (AddEntry(zip.get(), folder, name, isFolder, nullptr) != ZipStep::None) {
            ok = false;
            break;
        }
    // Closing writes the central directory, so its result decides too. It also has to happen
    // before the file is deleted below.
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        ok = false;
    if (!ok)
        ::unlink(archivePath.c_str());
    return ok ? 0 : -1;
}

// Packs the named files in the order given, all with the date `when`. A name that is not a regular
// file ends the call with -1; failure, if given, then holds the step and the name concerned, and
// is reset at the start.
int api_zipfiles(const std::string& archivePath, const std::string& folder,
                 const std::vector<std::string>& names, std::time_t when, ZipFailure* failure)
{
    ZipFailure local;
    ZipFailure& why = failure ? *failure : local;
    why = {};
    const auto fail = [&why](ZipStep step, const std::string& name) {
        why.step = step;
        why.name = name;
        return -1;
    };
    vx::PendingFile pending;
    if (!pending.Create(archivePath, 0666))
        return fail(ZipStep::CreateArchive, archivePath);
    // minizip keeps a pointer to this variable, so it has to stay in scope while the archive is
    // open.
    int fd = pending.fd();
    zlib_filefunc64_def io{};
    // Starts from the stdio functions and replaces just the open; writing, seeking and closing
    // work on the FILE it returns.
    fill_fopen64_filefunc(&io);
    io.zopen64_file = OpenOnDescriptor;
    io.opaque = &fd;
    zipFile raw = zipOpen2_64(archivePath.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!raw)
        return fail(ZipStep::CreateArchive, archivePath);
    // Declared after pending, so on an early return the archive is closed before the pending file
    // is destroyed.
    std::unique_ptr<void, ZipCloser> zip(raw);
    for (const std::string& name : names)
        if (const ZipStep step = AddEntry(zip.get(), folder, name, false, &when);
            step != ZipStep::None)
            return fail(step, name); // the pending file goes with its name unpublished
    // Must come before Publish: the central directory and any data still buffered reach the file
    // only with this close.
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        return fail(ZipStep::CloseArchive, archivePath);
    if (!pending.Publish())
        return fail(ZipStep::Publish, archivePath);
    return 0;
}

// nullptr means the character can stand as it is. The apostrophe is among those, so escaped text
// fits attribute values in double quotes, not in single ones.
const char* api_xmlentity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

std::string api_xmlescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Looks at input characters only, so the "&" of an inserted entity is not escaped again: "R&D"
    // becomes "R&amp;D".
    for (const char c : text)
        if (const char* entity = api_xmlentity(c))
            out += entity;
        else
            out += c;
    return out;
}

std::string api_replace(std::string text, std::string_view placeholder, std::string_view value)
{
    // An empty placeholder is found at every position, so the loop below would not end.
    if (placeholder.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        // Steps over the inserted value. Replacing "#" by "##" in "a#b#" goes from position 1 to
        // 3, finds the next at 4 and ends with "a##b##".
        at += value.size();
    }
    return text;
}
