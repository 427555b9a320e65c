#include "mac_Scanner/scannermanager/filehelpers.h"

#include <fcntl.h>
#include <iconv.h>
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
