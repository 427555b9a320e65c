#include "mac_Scanner/scannermanager/filehelpers.h"

#include <fcntl.h>
#include <ftw.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <minizip/zip.h>

#include "platform/base/endian.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

namespace {

struct FileClose
{
    void operator()(FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

} // namespace

std::uint64_t getFileSystemFreeSize()
{
    struct statvfs st
    {};
    if (::statvfs(vx::paths::DocumentsDir().c_str(), &st) != 0)
        return 0;
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

int saveImageFormat_bmp(const char* path, const ImageFormat_rawImageStruct* image, int bottomUp)
{
    if (!path || !image || !image->data || image->width <= 0 || image->height <= 0)
        return -1;
    const int bits = image->bitsPerPixel;
    if (bits != 1 && bits != 8 && bits != 24)
        return -1;
    const std::uint64_t rowSize = (std::uint64_t(image->width) * bits + 31) / 32 * 4;
    const std::uint32_t offset = bits == 24 ? 54 : bits == 1 ? 62 : 1078;
    const std::uint64_t fileSize = std::uint64_t(image->height) * rowSize + offset;
    if (fileSize > 0xFFFFFFFFu)
        return -1;
    // What one source row holds: never read past it.
    const std::uint64_t srcRow = image->bytesPerRow > 0 ? std::uint64_t(image->bytesPerRow) : 0;
    if (std::uint64_t(image->length) < srcRow * std::uint64_t(image->height))
        return -1;

    std::vector<unsigned char> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    vx::PutLE32(&header[2], std::uint32_t(fileSize));
    vx::PutLE32(&header[10], offset);
    vx::PutLE32(&header[14], 40);
    vx::PutLE32(&header[18], std::uint32_t(image->width));
    vx::PutLE32(&header[22], std::uint32_t(bottomUp ? image->height : -image->height));
    vx::PutLE16(&header[26], 1);
    vx::PutLE16(&header[28], std::uint16_t(bits));
    const auto ppm = std::uint32_t(std::int64_t(image->resolution / 0.0254));
    vx::PutLE32(&header[38], ppm);
    vx::PutLE32(&header[42], ppm);
    if (bits == 1) {
        // black (0, 0, 0, 0) then white
        std::memset(&header[58], 255, 3);
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i)
            std::memset(&header[54 + 4 * i], i, 3);
    }
    vx::UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid() || !vx::WriteAll(fd.get(), header.data(), header.size()))
        return -1;
    std::vector<unsigned char> row(rowSize);
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* src = image->data + std::uint64_t(y) * srcRow;
        std::fill(row.begin(), row.end(), 0);
        if (bits == 24) {
            const std::uint64_t pixels = std::min<std::uint64_t>(image->width, srcRow / 3);
            for (std::uint64_t x = 0; x < pixels; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            const std::uint64_t want = bits == 1 ? rowSize : std::uint64_t(image->width);
            std::memcpy(row.data(), src, std::min({want, srcRow, rowSize}));
        }
        if (!vx::WriteAll(fd.get(), row.data(), row.size()))
            return -1;
    }
    return 0;
}

int imageRotate(ImageFormat_rawImageStruct* image, int degrees)
{
    if (!image || !image->data)
        return -1;
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return 0; // "do nothing for rotate 0!" / "unsupport angle"
    const int bits = image->bitsPerPixel;
    const std::int64_t w = image->width, h = image->height, stride = image->bytesPerRow;
    if (w <= 0 || h <= 0 || (bits != 1 && bits != 8 && bits != 24))
        return -1;
    const std::int64_t bpp = bits / 8;
    const std::int64_t minStride = bits == 1 ? (w + 7) / 8 : w * bpp;
    if (stride < minStride || stride * h > image->length)
        return -1;
    const std::int64_t nw = degrees == 180 ? w : h;
    const std::int64_t nh = degrees == 180 ? h : w;
    const std::int64_t nStride = bits == 1 ? (nw + 7) / 8 : nw * bpp;
    const std::int64_t nLength = nStride * nh;
    if (nLength > image->length)
        return -1; // the result would not fit the caller's buffer
    std::vector<unsigned char> out;
    try {
        out.assign(std::size_t(nLength), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const unsigned char* src = image->data;
    // Old pixel (row, column) for new pixel (r, c).
    const auto source = [&](std::int64_t r, std::int64_t c, std::int64_t* orow,
                            std::int64_t* ocol) {
        if (degrees == 90) {
            *orow = h - 1 - c;
            *ocol = r;
        } else if (degrees == 270) {
            *orow = c;
            *ocol = w - 1 - r;
        } else {
            *orow = h - 1 - r;
            *ocol = w - 1 - c;
        }
    };
    for (std::int64_t r = 0; r < nh; ++r) {
        for (std::int64_t c = 0; c < nw; ++c) {
            std::int64_t orow = 0, ocol = 0;
            source(r, c, &orow, &ocol);
            if (bits == 1) {
                const bool bit = (src[orow * stride + ocol / 8] >> (7 - ocol % 8)) & 1;
                if (bit)
                    out[std::size_t(r * nStride + c / 8)] |= std::uint8_t(0x80 >> (c % 8));
            } else {
                std::memcpy(&out[std::size_t(r * nStride + c * bpp)],
                            src + orow * stride + ocol * bpp, std::size_t(bpp));
            }
        }
    }
    std::memcpy(image->data, out.data(), out.size());
    image->width = std::int32_t(nw);
    image->height = std::int32_t(nh);
    image->bytesPerRow = std::int32_t(nStride);
    image->length = nLength;
    return 0;
}

namespace {

struct JpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

} // namespace

namespace {

// The decoder with its setjmp frame. Everything it changes after setjmp
// lives outside this frame (the rows buffer) or is not read after a jump.
bool DecodeJpeg(FILE* in, FILE* out, std::vector<unsigned char>* rows)
{
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * cinfo.output_components;
    constexpr unsigned kRows = 15;
    rows->assign(rowBytes * kRows, 0xFF);
    unsigned filled = 0;
    bool ok = true;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rows->data() + filled * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
        ++filled;
        if (filled == kRows || cinfo.output_scanline == cinfo.output_height) {
            ok = ok && std::fwrite(rows->data(), rowBytes, filled, out) == filled;
            filled = 0;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

} // namespace

int imageFormat_jpeg_decode_file(const char* jpegPath, const char* rawPath)
{
    if (!jpegPath || !rawPath)
        return -1;
    FilePtr in(std::fopen(jpegPath, "rbe"));
    if (!in) {
        return -1;
    }
    // Page files live in a private folder: never follow a link there.
    vx::UniqueFd rawFd(
        ::open(rawPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    FilePtr out(rawFd.valid() ? ::fdopen(rawFd.get(), "wb") : nullptr);
    if (!out) {
        return -1;
    }
    rawFd.release();
    std::vector<unsigned char> rows;
    bool ok = DecodeJpeg(in.get(), out.get(), &rows);
    if (std::fclose(out.release()) != 0)
        ok = false;
    return ok ? 0 : -1;
}

namespace {

template <typename Out>
bool Convert(const char* to, const char* from, const char* data, std::size_t size, Out* result)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    std::vector<char> buf(size * 4 + 16);
    char* inPtr = const_cast<char*>(data);
    std::size_t inLeft = size;
    char* outPtr = buf.data();
    std::size_t outLeft = buf.size();
    const std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == std::size_t(-1))
        return false;
    const std::size_t bytes = buf.size() - outLeft;
    using Char = typename Out::value_type;
    result->assign(reinterpret_cast<const Char*>(buf.data()), bytes / sizeof(Char));
    return true;
}

} // namespace

std::string api_ws2s(const std::wstring& text)
{
    std::string out;
    if (!Convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                 text.size() * sizeof(wchar_t), &out))
        out.clear();
    return out;
}

std::wstring api_s2ws(const std::string& text)
{
    std::wstring out;
    if (!Convert("WCHAR_T", "UTF-8", text.data(), text.size(), &out))
        out.clear();
    return out;
}

int api_writefile(const char* path, const std::string& text)
{
    if (!path)
        return -1;
    vx::UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        return -1;
    return vx::WriteAll(fd.get(), text.data(), text.size()) ? 0 : -1;
}

int api_copyfile(const char* source, const char* destination)
{
    if (!source || !destination)
        return -1;
    vx::UniqueFd in(::open(source, O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return -1;
    vx::UniqueFd out(::open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid())
        return -1;
    std::vector<char> buf(1 << 16);
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (!vx::WriteAll(out.get(), buf.data(), std::size_t(n)))
            return -1;
        copied += std::uint64_t(n);
    }
    (void)copied; // an empty source copies to an empty file
    return 0;
}

int api_mkdir(const char* path)
{
    if (path)
        vx::paths::MakeDirs(path, 0755);
    return 0;
}

int api_rmdir(const char* path)
{
    if (!path)
        return 0;
    // Depth first, physical: a link inside is removed as a link.
    ::nftw(
        path,
        [](const char* p, const struct stat*, int type, FTW*) {
            if (type == FTW_DP)
                ::rmdir(p);
            else
                ::unlink(p);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

namespace {

// nftw has no user pointer; one walk at a time per thread.
thread_local zipFile t_zip = nullptr;
thread_local std::size_t t_rootLength = 0;
thread_local bool t_zipFailed = false;

int AddToZip(const char* path, const struct stat* st, int type, FTW* ftw)
{
    if (ftw->level == 0)
        return 0;
    const char* name = path + t_rootLength;
    while (*name == '/')
        ++name;
    if (ftw->level == 1 && path[ftw->base] == '.')
        return type == FTW_D ? FTW_SKIP_SUBTREE : 0;
    if (type != FTW_F || !S_ISREG(st->st_mode))
        return 0; // folders come with their files; links and devices are not packed
    vx::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        t_zipFailed = true;
        return 0;
    }
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(t_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        t_zipFailed = true;
        return 0;
    }
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t_zipFailed = t_zipFailed || n < 0;
            break;
        }
        if (zipWriteInFileInZip(t_zip, buf.data(), unsigned(n)) != ZIP_OK) {
            t_zipFailed = true;
            break;
        }
    }
    zipCloseFileInZip(t_zip);
    return 0;
}

} // namespace

int api_zip(const char* zipPath, const char* folder)
{
    if (!zipPath || !folder)
        return -1;
    zipFile zip = zipOpen64(zipPath, APPEND_STATUS_CREATE);
    if (!zip)
        return -1;
    t_zip = zip;
    t_rootLength = std::strlen(folder);
    t_zipFailed = false;
    const int walked = ::nftw(folder, AddToZip, 16, FTW_PHYS | FTW_ACTIONRETVAL);
    t_zip = nullptr;
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    return walked == 0 && closed && !t_zipFailed ? 0 : -1;
}

std::string api_replace(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    std::string out = text;
    std::size_t at = 0;
    while ((at = out.find(from, at)) != std::string::npos) {
        out.replace(at, from.size(), to);
        at += to.size();
    }
    return out;
}
