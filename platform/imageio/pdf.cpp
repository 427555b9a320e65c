// Multi-page PDF through qpdf: every image becomes one page of
// width x 72 / dpiX by height x 72 / dpiY points, filled by one image XObject.
// JPEG sources keep their bytes (DCTDecode); other images are Flate-compressed
// row by row as they are added, so only compressed pages stay in memory.
#include "platform/imageio/codecs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <cstdio>

namespace vx::imageio::detail {

namespace {

// Deflates the packed rows of the view (row padding left out) into out.
bool DeflateRows(const ImageView& v, std::string* out)
{
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    const std::size_t rowBytes = PackedRowBytes(v.format, v.width);
    std::uint8_t chunk[65536];
    bool ok = true;
    // Runs one pass more than there are rows: the extra one, at y == height, has no input and only
    // finishes the stream. An image of 3 rows takes passes 0 to 2 with data and pass 3 with
    // Z_FINISH.
    for (int y = 0; ok && y <= v.height; ++y) {
        const bool last = y == v.height;
        z.next_in = last ? nullptr : const_cast<Bytef*>(v.pixels + std::size_t(y) * v.bytesPerRow);
        z.avail_in = last ? 0 : static_cast<uInt>(rowBytes);
        int rc;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Only a stream error is fatal. Z_BUF_ERROR just means there was nothing left to do,
            // as when the previous call filled the chunk exactly; it adds no bytes and the loop
            // ends. The break leaves the inner loop, and ok ends the outer one, so deflateEnd
            // still runs.
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out->append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    return ok;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s(text);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Collects the pages in a qpdf document and touches the output file only in Finalize. Having the
// file is what marks the destination as open: Finalize takes it away, after which both methods
// refuse further calls.
class PdfDestination : public ImageDestination
{
public:
    explicit PdfDestination(std::FILE* f) : m_file(f) { m_pdf.emptyPDF(); }

    bool AddImage(const ImageView& v) override
    {
        if (!m_file) {
            m_error = "finalized";
            return false;
        }
        if (!IsValid(v)) {
            m_error = "not a valid image";
            return false;
        }
        try {
            std::string data;
            QPDFObjectHandle filter;
            // JPEG bytes are embedded untouched, so the view's format must describe them: colour
            // space and depth below come from the format, not from the stream. A bilevel view is
            // always deflated, since its dictionary declares 1 bit per component and JPEG has no
            // such samples.
            if (v.jpeg && !v.jpeg->empty() && v.format != PixelFormat::Bilevel) {
                data.assign(v.jpeg->begin(), v.jpeg->end());
                filter = QPDFObjectHandle::newName("/DCTDecode");
            } else {
                if (!DeflateRows(v, &data)) {
                    m_error = "compression failed";
                    return false;
                }
                filter = QPDFObjectHandle::newName("/FlateDecode");
            }
            QPDFObjectHandle image = QPDFObjectHandle::newStream(&m_pdf, data);
            QPDFObjectHandle dict = image.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(v.width));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(v.height));
            // Bilevel rows need no inversion here, because 0 is black in DeviceGray as it is in
            // the view.
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(v.format == PixelFormat::Rgb8
                                                                         ? "/DeviceRGB"
                                                                         : "/DeviceGray"));
            dict.replaceKey("/BitsPerComponent",
                            QPDFObjectHandle::newInteger(v.format == PixelFormat::Bilevel ? 1 : 8));
            // The stream data is already encoded at this point; this entry tells readers how to
            // undo it.
            dict.replaceKey("/Filter", filter);

            // An image XObject is drawn into the unit square, so the matrix has to scale it to the
            // page size in points. 2550 x 3300 pixels at 300 dpi give 612 x 792, and the content
            // reads q 612 0 0 792 0 0 cm /Im0 Do Q.
            const double w = v.width * 72.0 / v.dpiX;
            const double h = v.height * 72.0 / v.dpiY;
            const std::string content =
                "q " + Number(w) + " 0 0 " + Number(h) + " 0 0 cm /Im0 Do Q\n";
            QPDFObjectHandle contents = QPDFObjectHandle::newStream(&m_pdf, content);

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            // Four decimals, as in Number, so the page box and the drawn image agree.
            box.appendItem(QPDFObjectHandle::newReal(w, 4));
            box.appendItem(QPDFObjectHandle::newReal(h, 4));
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", box);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", contents);
            QPDFPageDocumentHelper(m_pdf).addPage(
                QPDFPageObjectHelper(m_pdf.makeIndirectObject(page)), false);
            // Counted only once the page is in the document; after an exception the count stays as
            // it was.
            ++m_pages;
            return true;
        } catch (const std::exception& e) {
            m_error = std::string("PDF: ") + e.what();
            return false;
        }
    }

    bool Finalize() override
    {
        if (!m_file)
            return false;
        // Taking the file first makes Finalize a one-time step, whether or not it succeeds.
        FilePtr file = std::move(m_file);
        if (m_pages == 0) {
            m_error = "no image";
            return false;
        }
        try {
            QPDFWriter writer(m_pdf);
            // The false leaves closing to us, so that an error which shows only when the file is
            // closed can still be reported below.
            writer.setOutputFile("scanned pages", file.get(), false);
            // Image streams keep the filter they were given; only the page
            // contents, which have none, are compressed.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(true);
            writer.write();
        } catch (const std::exception& e) {
            m_error = std::string("PDF: ") + e.what();
            return false;
        }
        if (!CloseChecked(std::move(file))) {
            m_error = "write failed";
            return false;
        }
        return true;
    }

private:
    FilePtr m_file;
    QPDF m_pdf;
    int m_pages = 0;
};

} // namespace

std::unique_ptr<ImageDestination> MakePdfDestination(std::FILE* file)
{
    return std::make_unique<PdfDestination>(file);
}

} // namespace vx::imageio::detail
