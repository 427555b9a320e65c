/*
 * Turns raw page files into finished output files. getSavePath reserves a name in m_reserved;
 * SaveTo then has WriteOutput build the file in a work folder, syncs it and lets Publish move it
 * to its name. WriteOutput first makes one intermediate image per page and hands the list to the
 * OFD, XPS or image-layer writer, except for BMP, which is written straight from the page. The job
 * field must be filled before the two scan-end methods are called, and m_saved holds the name
 * really used, which can differ from the one reserved.
 */
#include "mac_Scanner/panelscan/pagefiles.h"

#include "mac_Scanner/panelscan/ofdwriter.h"
#include "mac_Scanner/panelscan/xpswriter.h"
#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/imageio/imageio.h"
#include "platform/io/fileio.h"
#include "platform/io/pendingfile.h"
#include "platform/io/uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdio.h>

namespace {

// The largest page file read: an A3 colour page at 1200 dpi is about 700 MB.
constexpr std::int64_t kMaxPageBytes = std::int64_t(2) << 30;

// "a.bmp" gives ".", "/a.bmp" gives "/" and "/x/a.bmp" gives "/x", so the result can be used as a
// folder in each case.
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new empty file from a mkstemps template whose suffix has suffixLength
// characters; "" when it cannot be made.
std::string MakeUnique(std::string tmpl, int suffixLength)
{
    // mkstemps writes the chosen characters into tmpl itself, which is why the template is taken
    // by value and returned. It creates the file for the owner only; the fchmod widens that to
    // 0644.
    const int fd = ::mkstemps(tmpl.data(), suffixLength);
    if (fd < 0)
        return {};
    ::fchmod(fd, 0644);
    ::close(fd);
    return tmpl;
}

// Whether the file's bytes reached the disk.
bool SyncFile(const std::string& path)
{
    // fsync works on the file, not on the descriptor that wrote it, so opening it again read-only
    // is enough to flush what a writer has already closed.
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

void RemoveAll(const std::vector<ImageFormat_struct>& files)
{
    for (const ImageFormat_struct& f : files)
        ::unlink(f.path.c_str());
}

} // namespace

PanelPageFiles::PanelPageFiles(vx::LogFn log, NowFn now, OpenFn open)
    : m_log(std::move(log)), m_now(std::move(now)), m_open(std::move(open))
{
    // Only the clock gets a default. m_open may stay empty, so it is tested before each call.
    if (!m_now)
        m_now = [] { return std::time(nullptr); };
}

const char* PanelPageFiles::Extension(int format)
{
    switch (format) {
    case kPanelJpeg:
        return "jpg";
    case kPanelTiff:
        return "tiff";
    case kPanelBmp:
        return "bmp";
    case kPanelPng:
        return "png";
    case kPanelPdf:
        return "pdf";
    case kPanelOfd:
        return "ofd";
    case kPanelXps:
        return "xps";
    default:
        // Matches saveUTTypeImage, which also falls back to JPEG for an index it does not know.
        return "jpg";
    }
}

std::string PanelPageFiles::getSavePath(const std::string& folder, int format)
{
    const std::time_t now = m_now();
    std::tm local{};
    // The twelve zeros stay in use when the local time cannot be worked out, so the name keeps its
    // shape.
    char stamp[32] = "000000000000";
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &local);
    const char* extension = Extension(format);
    // The number has at least three digits but no upper limit: 7 gives "007" and 1000 gives
    // "1000". Only a name that is taken leads to another round.
    for (unsigned long n = 1;; ++n) {
        char name[96];
        std::snprintf(name, sizeof name, "/img-%s-%03lu.%s", stamp, n, extension);
        const std::string path = folder + name;
        // The exclusive create is the test and the reservation at once: any
        // entry (file, folder, link, even a dangling one) blocks the number,
        // and another program choosing at the same moment gets another one.
        vx::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.valid()) {
            // O_PATH is enough because the descriptor only serves as the base for fstatat and
            // unlinkat. The stored name skips the leading slash of name, as those calls need it
            // relative to the folder.
            vx::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            m_reserved[path] = Reservation{std::move(fd), std::move(dir), name + 1};
            return path;
        }
        // Other errors, such as a missing folder or a full disk, would come back for every number,
        // so trying on would never end.
        if (errno != EEXIST) {
            vx::Log(m_log, vx::LogLevel::Error,
                    "cannot create a file in " + vx::EscapeForLog(folder) + ": " +
                        std::strerror(errno));
            return {};
        }
    }
}

int PanelPageFiles::saveScanedImage(const ScannedPage& current)
{
    if (job.isMergeScan)
        return 0;
    vx::Log(m_log, vx::LogLevel::Info, "scaned a image:" + vx::EscapeForLog(current.filename));
    const std::string path = getSavePath(job.destPath, job.fileType);
    if (path.empty())
        return -1;
    // Passing the file type as renameFormat too lets the save move to another number if the
    // reserved name is lost.
    const int rc = SaveTo(path, std::vector<ScannedPage>{current}, job.fileType, job.fileType);
    // m_saved is opened rather than path, because Publish may have had to choose another name.
    if (rc == 0 && job.openImage && m_open)
        m_open(m_saved);
    return rc;
}

int PanelPageFiles::saveScanedImages_Merge(bool open, const std::vector<ScannedPage>& images)
{
    if (!job.isMergeScan)
        return -1;
    if (images.empty()) {
        ReleaseReservation(job.mSavePath);
        return -1;
    }
    vx::Log(m_log, vx::LogLevel::Info, "scaned " + std::to_string(images.size()) + " images");
    const int rc = SaveTo(job.mSavePath, images, job.fileType, job.fileType);
    // A merged file that lacks a page is still put in place but gives -1, so it is not opened.
    if (rc == 0 && open && job.openImage && m_open)
        m_open(m_saved);
    return rc;
}

int PanelPageFiles::saveImage(const std::string& path, const std::vector<ScannedPage>& images,
                              int format)
{
    // The caller chose this path, so -1 makes a taken name an error instead of moving to another
    // number.
    return SaveTo(path, images, format, -1);
}

int PanelPageFiles::SaveTo(const std::string& path, const std::vector<ScannedPage>& images,
                           int format, int renameFormat)
{
    if (images.empty() || path.empty())
        return -1;
    // Relies on the format indexes running without a gap from JPEG (0) to XPS (6).
    if (format < kPanelJpeg || format > kPanelXps) {
        vx::Log(m_log, vx::LogLevel::Error, "no writer for format " + std::to_string(format));
        ReleaseReservation(path);
        return -1;
    }
    // The file is written in a folder of its own beside the output (mode
    // 0700: nobody else can put a file or a link in its way), made durable,
    // and only then given its name, so the output is either complete or not
    // there.
    const std::string work = api_mkdtemp(Folder(path), "." + BaseName(path) + "-");
    if (work.empty()) {
        vx::Log(m_log, vx::LogLevel::Error,
                "cannot create a folder beside " + vx::EscapeForLog(path) + ": " +
                    std::strerror(errno));
        ReleaseReservation(path);
        return -1;
    }
    // The work folder is beside the output and so normally on the same file system, which lets
    // Publish finish with a plain rename instead of a copy.
    const std::string out = work + "/" + BaseName(path);
    int rc = WriteOutput(out, images, format);
    // The data must be on disk before the file gets its name, or a crash could leave the name with
    // incomplete contents. A result of -1, a file lacking some pages, is synced and published like
    // a full one; only -2 stops here.
    if (rc != -2 && !SyncFile(out)) {
        vx::Log(m_log, vx::LogLevel::Error,
                "writing " + vx::EscapeForLog(path) + " failed: " + std::strerror(errno));
        rc = -2;
    }
    if (rc != -2 && !Publish(out, path, renameFormat))
        rc = -2;
    // Runs after success and failure alike, and only once Publish has had its chance to move the
    // file out.
    api_rmdir(work);
    if (rc == -2) {
        // Does nothing if Publish already gave the placeholder back, as the entry is then gone
        // from m_reserved.
        ReleaseReservation(path);
        return -1;
    }
    return rc;
}

bool PanelPageFiles::Publish(const std::string& file, const std::string& path, int renameFormat)
{
    std::string target = path;
    // A name that another program took since it was chosen is never
    // replaced: the file takes the next free number instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // This object's own placeholder would make the rename fail with EEXIST, so it has to go
        // just before each attempt.
        ReleaseReservation(target);
        if (vx::RenameNoReplace(file, target) == 0) {
            m_saved = target;
            return true;
        }
        // Kept at once, because logging may change errno.
        const int error = errno;
        if (error != EEXIST || renameFormat < 0) {
            vx::Log(m_log, vx::LogLevel::Error,
                    "cannot save as " + vx::EscapeForLog(target) + ": " + std::strerror(error));
            return false;
        }
        vx::Log(m_log, vx::LogLevel::Warning,
                vx::EscapeForLog(target) + " was taken meanwhile; saving under another number");
        // Reserves a fresh name, which the next round releases and renames to. The clock is read
        // again, so the time stamp can differ as well as the number.
        target = getSavePath(Folder(path), renameFormat);
        if (target.empty())
            return false;
    }
    return false;
}

void PanelPageFiles::ReleaseReservation(const std::string& path)
{
    const auto it = m_reserved.find(path);
    // A path that was not reserved here, or was released before, is no error, so callers need not
    // keep track.
    if (it == m_reserved.end())
        return;
    // Moved out before the erase so that both descriptors stay open during the check below and
    // close on return. With the placeholder still open, its inode number cannot be reused by
    // another file.
    const Reservation held = std::move(it->second);
    m_reserved.erase(it);
    // Only the empty file this object made goes: whatever replaced it since
    // (another program's file, even an empty one) or wrote into it stays.
    struct stat st = {}, ours = {};
    // Compares the open placeholder with whatever now has its name, without following a link.
    // Device and inode must match and the size must still be zero; if a call fails or a value
    // differs, the entry is left alone.
    if (held.folder.valid() && ::fstat(held.file.get(), &ours) == 0 &&
        ::fstatat(held.folder.get(), held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == 0 && st.st_dev == ours.st_dev &&
        st.st_ino == ours.st_ino)
        ::unlinkat(held.folder.get(), held.name.c_str(), 0);
}

// 0 when every page is in the file, -1 when the file holds only some pages,
// -2 when there is no usable file.
int PanelPageFiles::WriteOutput(const std::string& path, const std::vector<ScannedPage>& images,
                                int format)
{
    // A BMP file holds one image, so only the first page is used, and no intermediate is needed.
    if (format == kPanelBmp)
        return saveBMP(path, &images.front()) == 0 ? 0 : -2;

    // OFD and XPS packages take their pages as JPEG files; the other formats are built from BMP
    // copies, which lose nothing before the final encoding.
    const bool package = format == kPanelOfd || format == kPanelXps;
    std::vector<ImageFormat_struct> list;
    bool pageLost = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ScannedPage& page = images[i];
        const std::string inter = MakeIntermediate(page, package ? ".jpg" : ".bmp");
        // An intermediate that could not be created counts as -1, so it ends in the same branch as
        // a page that cannot be read. The JPEG case goes through saveImage, which makes and
        // removes a BMP of its own on the way.
        const int rc = inter.empty() ? -1
                       : package     ? saveImage(inter, &page, kPanelJpeg)
                                     : saveBMP(inter, &page);
        if (rc != 0) {
            vx::Log(m_log, vx::LogLevel::Error,
                    "page " + std::to_string(i + 1) + " (" + vx::EscapeForLog(page.filename) +
                        ") cannot be read; it is left out");
            if (!inter.empty())
                ::unlink(inter.c_str());
            pageLost = true;
            continue;
        }
        // The second value is the image type of the intermediate: 0 for JPEG, 2 for BMP.
        list.push_back({inter, package ? 0 : 2, page.width, page.height, page.resolution});
    }
    if (list.empty())
        return -2;
    int rc;
    if (format == kPanelOfd)
        rc = saveImageFormat_ofd(path, list, nullptr, nullptr);
    else if (format == kPanelXps)
        rc = saveImageFormat_xps(path, list);
    else
        rc = saveUTTypeImage(path, list, format);
    // Comes before the result is looked at, so the intermediates go whether or not the writer
    // succeeded.
    RemoveAll(list);
    // A writer failure discards the whole output, even when saveUTTypeImage merely could not read
    // back one intermediate. A page lost earlier does not: with the second of three pages
    // unreadable, the other two are written and the result is -1.
    if (rc != 0) {
        vx::Log(m_log, vx::LogLevel::Error, "writing " + vx::EscapeForLog(path) + " failed");
        return -2;
    }
    return pageLost ? -1 : 0;
}

int PanelPageFiles::saveImage(const std::string& path, const ScannedPage* image, int format)
{
    if (!image)
        return -1;
    // The image layer reads image files, not raw pixels, so the page is first given a BMP header
    // in an intermediate file, which is removed on success and failure.
    const std::string inter = MakeIntermediate(*image, ".bmp");
    if (inter.empty())
        return -1;
    int rc = saveBMP(inter, image);
    if (rc == 0)
        rc = saveUTTypeImage(path, {{inter, 2, image->width, image->height, image->resolution}},
                             format);
    ::unlink(inter.c_str());
    return rc;
}

int PanelPageFiles::saveBMP(const std::string& path, const ScannedPage* image)
{
    // The length comes from the page's record and decides the allocation below, so zero, negative
    // and oversized values are refused before the file is opened.
    if (!image || image->length <= 0 || image->length > kMaxPageBytes)
        return -1;
    vx::UniqueFd fd(::open(image->filename.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return -1;
    std::vector<unsigned char> data;
    try {
        data.resize(static_cast<std::size_t>(image->length));
    } catch (const std::bad_alloc&) {
        // Too little memory for a large page fails that page only; the caller can go on with the
        // others.
        return -1;
    }
    // A page file that ends early (a scan cut off, a disk full while it was
    // written) fails the page rather than saving whatever follows the data.
    if (vx::ReadFull(fd.get(), data.data(), data.size()) != static_cast<long>(data.size()))
        return -1;
    ImageFormat_rawImageStruct raw;
    // raw only points into data, so data has to live until saveImageFormat_bmp returns.
    raw.data = data.data();
    raw.width = image->width;
    raw.height = image->height;
    raw.bytesPerRow = image->bytesPerRow;
    raw.length = image->length;
    raw.resolution = image->resolution;
    // Gives 1 bit for colour type 0, 8 bits for type 1 and 24 bits for every other value.
    raw.bitsPerPixel = image->colorType == 0 ? 1 : image->colorType == 1 ? 8 : 24;
    return saveImageFormat_bmp(path, &raw, 0);
}

int PanelPageFiles::saveUTTypeImage(const std::string& path,
                                    const std::vector<ImageFormat_struct>& images, int format)
{
    using vx::imageio::ImageType;
    const ImageType type = format == kPanelTiff  ? ImageType::Tiff
                           : format == kPanelBmp ? ImageType::Bmp
                           : format == kPanelPng ? ImageType::Png
                           : format == kPanelPdf ? ImageType::Pdf
                                                 : ImageType::Jpeg;
    std::string error;
    auto dest = vx::imageio::ImageDestination::Create(path, type, images.size(), &error);
    if (!dest) {
        vx::Log(m_log, vx::LogLevel::Error,
                "cannot create " + vx::EscapeForLog(path) + ": " + error);
        return -1;
    }
    bool complete = true;
    for (const ImageFormat_struct& entry : images) {
        // Declared inside the loop so that one page's image is destroyed before the next is read,
        // which keeps a long job from holding all pages at once.
        vx::imageio::Image image;
        if (!vx::imageio::ReadImage(entry.path, &image, &error)) {
            vx::Log(m_log, vx::LogLevel::Error,
                    "cannot read " + vx::EscapeForLog(entry.path) + ": " + error);
            complete = false;
            // The remaining entries are still added and the file is still finalized, but the
            // result will be -1.
            continue;
        }
        if (!dest->AddImage(image.view())) {
            vx::Log(m_log, vx::LogLevel::Error, "cannot add an image: " + dest->error());
            complete = false;
        }
    }
    if (!dest->Finalize()) {
        vx::Log(m_log, vx::LogLevel::Error,
                "writing " + vx::EscapeForLog(path) + " failed: " + dest->error());
        return -1;
    }
    return complete ? 0 : -1;
}

std::string PanelPageFiles::MakeIntermediate(const ScannedPage& page, const char* extension)
{
    // "/x/p1.raw" with ".bmp" becomes the template "/x/p1-XXXXXX.bmp". A name without ".raw" is
    // kept whole in front of the unique part.
    std::string base = page.filename;
    const std::size_t raw = base.find(".raw");
    if (raw != std::string::npos)
        base.resize(raw);
    const std::string ext = extension;
    // The suffix length tells mkstemps where the X characters end. As the file is created at once,
    // two pages with the same base name still get different intermediates.
    return MakeUnique(base + "-XXXXXX" + ext, static_cast<int>(ext.size()));
}
