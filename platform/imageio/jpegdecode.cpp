// The JPEG decoder (libjpeg-turbo). libjpeg reports errors by calling
// error_exit, which must not return: ours longjmps back to the setjmp of the
// decoding frame, which keeps no C++ object whose state changes after setjmp,
// so the jump skips no destructor and reads no clobbered local. The pixels
// belong to the caller's sink: a failure at any point leaks nothing.
#include "platform/imageio/jpegdecode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>

extern "C"
{
#include <jpeglib.h>
// After jpeglib.h: the message codes (JWRN_JPEG_EOF).
#include <jerror.h>
}

namespace vx::imageio {

namespace {

// The decoder's error manager and what its messages change: it lives outside
// the decoding frame, so nothing the jump skips is read afterwards.
struct DecodeNotes
{
    jpeg_error_mgr mgr; // first: libjpeg reaches the rest through its pointer
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    bool truncated = false;
    bool warned = false;
    char warning[JMSG_LENGTH_MAX] = "";
};

// Warnings (level -1): the one that says the stream ended early marks the
// image as cut short (libjpeg would fill the rest in gray); the first warning
// is kept for the caller's log.
extern "C" void JpegNoteWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* notes = reinterpret_cast<DecodeNotes*>(info->err);
    if (info->err->msg_code == JWRN_JPEG_EOF)
        notes->truncated = true;
    if (!notes->warned) {
        notes->warned = true;
        info->err->format_message(info, notes->warning);
    }
    info->err->num_warnings++;
}

// Errors: the message is kept and the decoder jumps back to its frame.
extern "C" void JpegFailed(j_common_ptr info)
{
    auto* notes = reinterpret_cast<DecodeNotes*>(info->err);
    info->err->format_message(info, notes->message);
    std::longjmp(notes->jump, 1);
}

constexpr int kStripRows = 16; // rows asked of the sink at a time

// The decoding frame: libjpeg's errors longjmp back here, so it holds only
// plain values and pointers, and the sink's memory belongs to the caller.
// Everything read after the jump lives in *result or *notes.
void DecodeFrame(const std::uint8_t* data, std::size_t size, const JpegDecodeOptions* options,
                 JpegSink* sink, JpegResult* result, DecodeNotes* notes)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&notes->mgr);
    notes->mgr.error_exit = JpegFailed;
    notes->mgr.emit_message = JpegNoteWarning;
    if (setjmp(notes->jump)) {
        jpeg_destroy_decompress(&cinfo);
        result->status = JpegStatus::Corrupt;
        result->reason = notes->message;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const int stored = cinfo.num_components;
    const int want = options->components;
    if (want == 0 || !options->convert) {
        // The stream as it is: gray or colour only, and the kind asked for.
        if ((stored != 1 && stored != 3) || (want != 0 && stored != want)) {
            jpeg_destroy_decompress(&cinfo);
            result->status = JpegStatus::WrongComponents;
            result->reason = "the stream has " + std::to_string(stored) + " components";
            return;
        }
        cinfo.out_color_space = stored == 1 ? JCS_GRAYSCALE : JCS_RGB;
    } else {
        cinfo.out_color_space = want == 3 ? JCS_RGB : JCS_GRAYSCALE;
    }
    jpeg_start_decompress(&cinfo);
    JpegFrame& frame = result->frame;
    frame.width = static_cast<int>(cinfo.output_width);
    frame.height = static_cast<int>(cinfo.output_height);
    frame.components = static_cast<int>(cinfo.output_components);
    frame.bytesPerRow = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {
            frame.dpiX = cinfo.X_density;
            frame.dpiY = cinfo.Y_density;
        } else if (cinfo.density_unit == 2) { // dots per centimetre
            frame.dpiX = std::round(cinfo.X_density * 2.54 * 100.0) / 100.0;
            frame.dpiY = std::round(cinfo.Y_density * 2.54 * 100.0) / 100.0;
        }
    }
    if ((frame.components != 1 && frame.components != 3) ||
        (want != 0 && frame.components != want)) {
        jpeg_destroy_decompress(&cinfo);
        result->status = JpegStatus::WrongComponents;
        result->reason = "decoded components " + std::to_string(frame.components);
        return;
    }
    // Dimensions are 16-bit: the product cannot pass 64 bits.
    if (frame.bytesPerRow == 0 ||
        std::size_t(frame.height) > options->maxPixelBytes / frame.bytesPerRow) {
        jpeg_destroy_decompress(&cinfo);
        result->status = JpegStatus::TooLarge;
        result->reason =
            "the image would take more than " + std::to_string(options->maxPixelBytes) + " bytes";
        return;
    }
    if (!sink->Begin(frame)) {
        jpeg_destroy_decompress(&cinfo);
        result->status = JpegStatus::NoRoom;
        result->reason = "no room for the image";
        return;
    }
    JSAMPROW rows[kStripRows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min<int>(kStripRows, frame.height - first);
        std::uint8_t* strip = sink->Rows(first, count);
        if (strip == nullptr) {
            jpeg_destroy_decompress(&cinfo);
            result->status = JpegStatus::NoRoom;
            result->reason = "no room for the rows";
            return;
        }
        for (int i = 0; i < count; ++i)
            rows[i] = strip + std::size_t(i) * frame.bytesPerRow;
        int done = 0;
        while (done < count) {
            const int got = static_cast<int>(
                jpeg_read_scanlines(&cinfo, rows + done, static_cast<JDIMENSION>(count - done)));
            if (got <= 0) { // a memory source never suspends: no rows is a broken stream
                jpeg_destroy_decompress(&cinfo);
                result->status = JpegStatus::Corrupt;
                result->reason = "the decoder gave no rows";
                return;
            }
            done += got;
        }
        if (!sink->Written(first, count)) {
            jpeg_destroy_decompress(&cinfo);
            result->status = JpegStatus::NoRoom;
            result->reason = "the rows could not be kept";
            return;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (notes->truncated) {
        result->status = JpegStatus::Truncated;
        result->reason = "the stream ends before the image";
        return;
    }
    result->status = JpegStatus::Ok;
}

} // namespace

JpegResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const JpegDecodeOptions& options,
                      JpegSink& sink)
{
    JpegResult result;
    DecodeNotes notes;
    if (data == nullptr || size == 0) {
        result.reason = "no data";
        return result;
    }
    DecodeFrame(data, size, &options, &sink, &result, &notes);
    if (notes.warned && options.onWarning)
        options.onWarning(notes.warning);
    return result;
}

bool JpegBufferSink::Begin(const JpegFrame& frame)
{
    m_bytesPerRow = frame.bytesPerRow;
    m_buffer = m_place ? m_place(frame) : nullptr;
    return m_buffer != nullptr;
}

std::uint8_t* JpegBufferSink::Rows(int first, int)
{
    return m_buffer + std::size_t(first) * m_bytesPerRow;
}

} // namespace vx::imageio
