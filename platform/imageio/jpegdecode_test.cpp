/*
 * Tests the strip-wise JPEG decoder on streams made in memory, so no sample files are needed.
 * MakeJpeg encodes a ramp; the fault cases cut or damage such a stream, feed bytes that are no
 * JPEG at all, or set options the stream cannot meet. StripSink takes the decoded rows and records
 * what was delivered, so a test can check the status, the frame and the rows together. The fault
 * cases share one parameterized test, which also wants a reason with each failure.
 */
#include "platform/imageio/jpegdecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imageio/codecs.h"

namespace vx::imageio {
namespace {

// A JPEG of a gray or colour ramp (our own encoder), in memory.
std::vector<std::uint8_t> MakeJpeg(int width, int height, int components)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * components);
    // The offset of 60 keeps the components of a pixel apart: x = 10, y = 5, c = 2 gives 30 + 10 +
    // 120 = 160. Larger sums wrap at 256, so 435 is stored as 179.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[(std::size_t(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>((x * 3 + y * 2 + c * 60) & 0xFF);
    ImageView view;
    view.pixels = pixels.data();
    view.width = width;
    view.height = height;
    view.bytesPerRow = std::size_t(width) * components;
    view.format = components == 3 ? PixelFormat::Rgb8 : PixelFormat::Gray8;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* f = ::open_memstream(&buf, &len);
    std::string error;
    EXPECT_TRUE(detail::EncodeJpeg(f, view, 90, &error)) << error;
    // buf and len are settled only once the stream is closed, so the copy has to come after this.
    // The buffer comes from malloc and is ours to free.
    std::fclose(f);
    std::vector<std::uint8_t> out(buf, buf + len);
    std::free(buf);
    return out;
}

// The stream with a second frame header half way through its image data:
// libjpeg fails there with an error, after the image was begun.
std::vector<std::uint8_t> BreakMidway(std::vector<std::uint8_t> jpeg)
{
    std::vector<std::uint8_t> sof;
    std::size_t data = 0;
    // Walks the marker segments that follow the two-byte start marker. The big-endian length
    // counts its own two bytes but not the marker's, so length bytes 00 11 mean a segment of 2 +
    // 17 = 19 bytes.
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC0)
            sof.assign(jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + len));
        // The coded data after the scan header carries no length, so the walk must end here.
        if (jpeg[i + 1] == 0xDA) {
            data = i + 2 + len;
            break;
        }
        i += 2 + len;
    }
    std::size_t at = data + (jpeg.size() - data) / 2;
    // In coded data a 0xFF byte and the byte after it belong together; the header must not be put
    // between them.
    while (jpeg[at - 1] == 0xFF)
        ++at;
    jpeg.insert(jpeg.begin() + long(at), sof.begin(), sof.end());
    return jpeg;
}

// Keeps the rows strip by strip and notes what the decoder asked for.
class StripSink : public JpegSink
{
public:
    bool Begin(const JpegFrame& frame) override
    {
        m_frame = frame;
        ++m_begins;
        return m_room;
    }
    std::uint8_t* Rows(int first, int count) override
    {
        // The buffer is reused for each strip and may move when it grows, so a returned pointer
        // holds only until the next call.
        m_strip.assign(std::size_t(count) * m_frame.bytesPerRow, 0);
        m_next = first;
        return m_strip.data();
    }
    bool Written(int first, int count) override
    {
        EXPECT_EQ(first, m_next);
        // Appends the whole strip whatever count says, which relies on Written reporting the same
        // rows that Rows was last asked for.
        m_image.insert(m_image.end(), m_strip.begin(), m_strip.end());
        m_rows += count;
        return true;
    }
    // Set to false by a test to make Begin refuse the image.
    bool m_room = true;
    JpegFrame m_frame;
    int m_begins = 0, m_rows = 0, m_next = 0;
    std::vector<std::uint8_t> m_strip, m_image;
};

TEST(JpegDecode, StripsAddUpToTheWholeImageOfTheReader)
{
    // Neither 37 nor 53 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly used.
    const std::vector<std::uint8_t> jpeg = MakeJpeg(37, 53, 3);
    Image whole;
    std::string error;
    ASSERT_TRUE(detail::DecodeJpeg(jpeg, &whole, &error)) << error;
    StripSink sink;
    const JpegResult r = DecodeJpeg(jpeg.data(), jpeg.size(), {}, sink);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(sink.m_rows, 53);
    EXPECT_EQ(r.frame.width, 37);
    EXPECT_EQ(r.frame.components, 3);
    // Equality covers the length too, 37 x 53 x 3 = 5883 bytes, so a lost or repeated strip fails
    // like a wrong sample.
    EXPECT_EQ(sink.m_image, whole.pixels);
}

struct FaultCase
{
    const char* name;
    // Called inside the running test, because MakeJpeg holds an expectation of its own. A plain
    // function pointer is enough as the lambdas below capture nothing.
    std::vector<std::uint8_t> (*make)();
    JpegDecodeOptions options;
    JpegStatus status;
};

class JpegDecodeFault : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(JpegDecodeFault, IsReportedWithItsStatus)
{
    const std::vector<std::uint8_t> jpeg = GetParam().make();
    StripSink sink;
    const JpegResult r = DecodeJpeg(jpeg.data(), jpeg.size(), GetParam().options, sink);
    EXPECT_EQ(r.status, GetParam().status) << r.reason;
    EXPECT_FALSE(r.reason.empty());
}

JpegDecodeOptions Components(int n, bool convert)
{
    JpegDecodeOptions o;
    o.components = n;
    o.convert = convert;
    return o;
}

JpegDecodeOptions MaxBytes(std::size_t n)
{
    JpegDecodeOptions o;
    o.maxPixelBytes = n;
    return o;
}

// The size case allows 12287 bytes for an image of 64 x 64 x 3 = 12288, so it is one byte over the
// limit. The last lambda makes each name part of the test's name, so names must be unique and
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Streams, JpegDecodeFault,
    ::testing::Values(FaultCase{"BrokenHalfWay",
                                [] { return BreakMidway(MakeJpeg(64, 64, 1)); },
                                {},
                                JpegStatus::Corrupt},
                      FaultCase{"CutShort",
                                [] {
                                    std::vector<std::uint8_t> j = MakeJpeg(64, 64, 3);
                                    j.resize(j.size() / 2);
                                    return j;
                                },
                                {},
                                JpegStatus::Truncated},
                      FaultCase{"NotAJpeg",
                                [] { return std::vector<std::uint8_t>(300, 0x5A); },
                                {},
                                JpegStatus::Corrupt},
                      FaultCase{"GrayWhereColourAndNoConversion",
                                [] { return MakeJpeg(16, 16, 1); }, Components(3, false),
                                JpegStatus::WrongComponents},
                      FaultCase{"LargerThanAllowed", [] { return MakeJpeg(64, 64, 3); },
                                MaxBytes(64 * 64 * 3 - 1), JpegStatus::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecode, TheDecoderConvertsToTheComponentsAsked)
{
    const std::vector<std::uint8_t> gray = MakeJpeg(20, 10, 1);
    StripSink sink;
    const JpegResult r = DecodeJpeg(gray.data(), gray.size(), Components(3, true), sink);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(r.frame.components, 3);
    ASSERT_EQ(sink.m_image.size(), 20u * 10u * 3u);
    // A gray pixel becomes three equal samples.
    EXPECT_EQ(sink.m_image[0], sink.m_image[1]);
    EXPECT_EQ(sink.m_image[1], sink.m_image[2]);
}

TEST(JpegDecode, ASinkWithoutRoomStopsBeforeAnyRow)
{
    const std::vector<std::uint8_t> jpeg = MakeJpeg(20, 10, 1);
    StripSink sink;
    sink.m_room = false;
    const JpegResult r = DecodeJpeg(jpeg.data(), jpeg.size(), {}, sink);
    EXPECT_EQ(r.status, JpegStatus::NoRoom);
    EXPECT_EQ(sink.m_begins, 1);
    EXPECT_EQ(sink.m_rows, 0);
}

TEST(JpegDecode, TheFirstWarningReachesTheCaller)
{
    std::vector<std::uint8_t> jpeg = MakeJpeg(64, 64, 3);
    jpeg.resize(jpeg.size() * 2 / 3);
    std::string warning;
    JpegDecodeOptions o;
    // Assigning to the string copies the text, so nothing depends on the decoder's pointer after
    // the call.
    o.onWarning = [&](const char* w) { warning = w; };
    StripSink sink;
    EXPECT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), o, sink).status, JpegStatus::Truncated);
    EXPECT_FALSE(warning.empty());
}

} // namespace
} // namespace vx::imageio
