// Multi-page TIFF through libtiff: one directory per page, written as each
// page is added. Bilevel pages are stored min-is-white (1 = black, the fax
// convention Group 4 compresses well), so their bits are inverted on the way.
#include "platform/imageio/codecs.h"

#include <cstdarg>

#include <tiffio.h>

namespace vx::imageio::detail {

namespace {

// Keeps only the first message, as later ones tend to follow from it; text beyond 255 characters
// is cut. Returning 1 tells libtiff that the message is handled, so its global handler is not
// called as well.
extern "C" int TiffMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* error = static_cast<std::string*>(user);
    if (error->empty())
        *error = std::string("TIFF: ") + (module ? module : "") + ": " + text;
    return 1;
}

// Drops warnings; the 1 keeps them from libtiff's global handler too.
extern "C" int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns the open TIFF handle and the string its error handler writes to. A failed page is
// remembered in m_failed, so Finalize returns false even if later pages were written.
class TiffDestination : public ImageDestination
{
public:
    TiffDestination(TIFF* tif, std::unique_ptr<std::string> sink)
        : m_tif(tif), m_libError(std::move(sink))
    {
    }
    ~TiffDestination() override
    {
        // Closes a file that was never finalized. Closing may still report an error, which works
        // because members, the error string among them, are destroyed only after this body.
        if (m_tif)
            TIFFClose(m_tif);
    }

    bool AddImage(const ImageView& image) override
    {
        if (!m_tif) {
            m_error = "finalized";
            return false;
        }
        if (!IsValid(image)) {
            m_error = "not a valid image";
            return false;
        }
        // Unlike an invalid view, which is refused before anything is written, a failure here may
        // leave a partial page, so it marks the whole file as failed.
        if (!WritePage(image)) {
            m_failed = true;
            m_error = m_libError->empty() ? "write failed" : *m_libError;
            return false;
        }
        ++m_pages;
        return true;
    }

    bool Finalize() override
    {
        if (!m_tif)
            return false;
        TIFF* tif = m_tif;
        // Cleared before the close so that the destructor cannot close the handle a second time.
        m_tif = nullptr;
        // TIFFClose flushes the last directory; a failed flush shows in the
        // error sink only, so look there.
        TIFFClose(tif);
        if (!m_libError->empty() && !m_failed) {
            m_error = *m_libError;
            m_failed = true;
        }
        if (m_pages == 0) {
            m_error = "no image";
            return false;
        }
        return !m_failed;
    }

private:
    // Sets the tags, writes the rows and ends the directory. libtiff starts each directory afresh,
    // so every tag has to be set again for each page.
    bool WritePage(const ImageView& v)
    {
        const bool bilevel = v.format == PixelFormat::Bilevel;
        const bool color = v.format == PixelFormat::Rgb8;
        TIFFSetField(m_tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(v.width));
        TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(v.height));
        TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
        TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, color ? 3 : 1);
        TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC,
                     bilevel ? PHOTOMETRIC_MINISWHITE
                             : (color ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        TIFFSetField(m_tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        // The predictor tag belongs to the codec, so it can be set only after the compression.
        if (!bilevel)
            TIFFSetField(m_tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(m_tif, TIFFTAG_XRESOLUTION, static_cast<float>(v.dpiX));
        TIFFSetField(m_tif, TIFFTAG_YRESOLUTION, static_cast<float>(v.dpiY));
        TIFFSetField(m_tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Values outside 1 to 8 are not defined by TIFF; the tag is then left out and readers
        // assume 1, top left.
        if (v.orientation >= 1 && v.orientation <= 8)
            TIFFSetField(m_tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(v.orientation));
        // libtiff derives the strip height from the bytes in a row, so width, sample size, sample
        // count and planar configuration must be set before this.
        TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(m_tif, 0));
        // Page numbers count from 0; the total is not known while streaming.
        TIFFSetField(m_tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(m_pages),
                     static_cast<std::uint16_t>(0));

        const std::size_t rowBytes = PackedRowBytes(v.format, v.width);
        // Rows go through a scratch copy: the inversion needs one (0xF0 becomes 0x0F), and the
        // horizontal predictor changes the buffer it is given, which must not be the caller's
        // pixels.
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < v.height; ++y) {
            const std::uint8_t* src = v.pixels + std::size_t(y) * v.bytesPerRow;
            for (std::size_t i = 0; i < rowBytes; ++i)
                row[i] = bilevel ? static_cast<std::uint8_t>(~src[i]) : src[i];
            if (TIFFWriteScanline(m_tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                return false;
        }
        // Ends this page and readies the handle for the next one.
        return TIFFWriteDirectory(m_tif) == 1;
    }

    TIFF* m_tif;
    std::unique_ptr<std::string> m_libError; // filled by libtiff's error handler
    int m_pages = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<ImageDestination> MakeTiffDestination(const std::string& path, std::string* error)
{
    // The sink must keep its address: libtiff holds a pointer to it.
    auto sink = std::make_unique<std::string>();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    // Set before the open, so that a failure to create the file is also caught in the sink.
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffMessage, sink.get());
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", opts);
    // The handle has its own copy of the settings by now, so the options can go whether or not the
    // open succeeded.
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        *error = sink->empty() ? "cannot create TIFF file" : *sink;
        return nullptr;
    }
    // Moving the pointer leaves the string where it is, so the address libtiff holds stays good.
    return std::make_unique<TiffDestination>(tif, std::move(sink));
}

} // namespace vx::imageio::detail
