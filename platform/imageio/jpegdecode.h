// The one JPEG decoder of the package (libjpeg-turbo): image files, the
// scanner engines' JPEG pages and the scan manager's page files all go
// through it. The decoded rows go wherever the caller's sink says, strip by
// strip, so a page can be decoded straight into an engine's page buffer or
// written to a file a few rows at a time. Nothing it allocates outlives the
// call, whatever the stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vx::imageio {

enum class JpegStatus
{
    Ok,
    Corrupt,         // the decoder refused the stream (reason in the result)
    Truncated,       // the stream ended before the image did
    TooLarge,        // the pixels would pass maxPixelBytes
    WrongComponents, // not the component count asked for, and no conversion asked
    NoRoom,          // the sink had no room for the image or its rows
};

// The image as the decoder delivers it: rows of bytesPerRow bytes, one byte a
// component (gray; or red, green, blue).
struct JpegFrame
{
    int width = 0;
    int height = 0;
    int components = 0; // 1 or 3
    std::size_t bytesPerRow = 0;
    double dpiX = 72.0; // from the JFIF density, else 72
    double dpiY = 72.0;
};

// Where the decoded rows go. The decoder calls Begin once, then Rows for each
// strip of rows (in order, top down) and Written when the strip is filled.
// None of them may throw; a false or null answer stops the decode (NoRoom).
class JpegSink
{
public:
    virtual ~JpegSink() = default;
    // The image's size is known; false: no room for it.
    virtual bool Begin(const JpegFrame& frame) = 0;
    // count rows of frame.bytesPerRow bytes each, contiguous, for the rows
    // from `first` on.
    virtual std::uint8_t* Rows(int first, int count) = 0;
    virtual bool Written(int /*first*/, int /*count*/) { return true; }
};

struct JpegDecodeOptions
{
    // 0: gray and colour streams as they are (other component counts are
    // refused); 1 or 3: that many components.
    int components = 0;
    // With components set: the decoder converts a stream of the other kind
    // (gray to R,G,B or colour to its luminance); false refuses it
    // (WrongComponents).
    bool convert = true;
    // The largest image accepted, in pixel bytes: 11.7 x 17 inches at 1200 dpi
    // in colour is about 860 MB.
    std::size_t maxPixelBytes = std::size_t(2) << 30;
    // Called with the decoder's first warning (if any), for the caller's log.
    std::function<void(const char*)> onWarning;
};

struct JpegResult
{
    JpegStatus status = JpegStatus::Corrupt;
    JpegFrame frame;    // valid from Begin on
    std::string reason; // why, when the status is not Ok
    bool ok() const { return status == JpegStatus::Ok; }
};

JpegResult DecodeJpeg(const std::uint8_t* data, std::size_t size, const JpegDecodeOptions& options,
                      JpegSink& sink);

// A sink that keeps the whole image in a buffer that `place` returns for the
// frame (null: no room); the rows land at bytesPerRow apart from its start.
class JpegBufferSink : public JpegSink
{
public:
    explicit JpegBufferSink(std::function<std::uint8_t*(const JpegFrame&)> place)
        : m_place(std::move(place))
    {
    }
    bool Begin(const JpegFrame& frame) override;
    std::uint8_t* Rows(int first, int count) override;

private:
    std::function<std::uint8_t*(const JpegFrame&)> m_place;
    std::uint8_t* m_buffer = nullptr;
    std::size_t m_bytesPerRow = 0;
};

} // namespace vx::imageio
