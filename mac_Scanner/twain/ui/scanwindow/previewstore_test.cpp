// The preview buffers: what goes into their 16 MiB and what is kept out,
// and the adjustment chain per colour mode.
#include "mac_Scanner/twain/ui/scanwindow/previewstore.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace vx::twain {
namespace {

// A band of rows of one colour, as phase 13 hands it.
struct Band
{
    std::vector<std::uint8_t> bytes;
    ScanedBandStruct band{};
    Band(int width, int firstRow, int lines, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : bytes(std::size_t(width) * 3 * std::size_t(lines))
    {
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            bytes[i] = r;
            bytes[i + 1] = g;
            bytes[i + 2] = b;
        }
        band.linesDone = firstRow;
        band.lines = lines;
        band.width = width;
        band.bytesPerPixel = 3;
        band.length = std::int64_t(bytes.size());
        band.data = bytes.data();
    }
};

TEST(PreviewStore, ChunksStayWithinThePage)
{
    PreviewStore::resetStartRowsForTesting();
    PreviewStore store;
    ASSERT_EQ(store.beginPage(64, 10), 10);
    const AdjustSettings colour; // no adjustment
    Band first(64, 0, 4, 10, 20, 30);
    EXPECT_TRUE(store.addChunk(first.band, 3, colour, 150));
    // A chunk running past the last row: only the rows of the page are kept.
    Band last(64, 8, 4, 40, 50, 60);
    EXPECT_TRUE(store.addChunk(last.band, 3, colour, 150));
    // Chunks past the page or of another depth are dropped.
    Band past(64, 10, 4, 1, 1, 1);
    EXPECT_FALSE(store.addChunk(past.band, 3, colour, 150));
    Band gray(64, 4, 2, 1, 1, 1);
    EXPECT_FALSE(store.addChunk(gray.band, 1, colour, 150));
    const QImage image = store.adjustedImage();
    ASSERT_EQ(image.size(), QSize(64, 10));
    EXPECT_EQ(image.pixel(5, 1) & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(image.pixel(5, 9) & 0xFFFFFF, 0x28323Cu);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu); // not received: white
    // The halftone's starting row grew by every chunk's lines.
    EXPECT_EQ(PreviewStore::previewStartRow(), 8);
}

TEST(PreviewStore, APageTallerThanTheBuffersIsCut)
{
    PreviewStore store;
    const std::size_t row = PreviewRowBytes(3000); // 9000 bytes
    EXPECT_EQ(store.beginPage(3000, 3000), int(PreviewStore::kBufferBytes / row));
    EXPECT_EQ(store.imageSize(), QSize(3000, int(PreviewStore::kBufferBytes / row)));
    EXPECT_EQ(store.beginPage(0, 10), 0);
    EXPECT_TRUE(store.adjustedImage().isNull());
    // One row wider than the buffers keeps nothing.
    EXPECT_EQ(store.beginPage(int(PreviewStore::kBufferBytes / 3) + 1, 1), 0);
}

TEST(PreviewStore, TheSamplePictureFitsOrIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage small(13, 7, QImage::Format_RGB32);
    small.fill(QColor(0x11, 0x22, 0x33));
    ASSERT_TRUE(small.save(dir.filePath("small.png")));
    QImage huge(2400, 2400, QImage::Format_RGB32); // 17.28 MB of 24-bit rows
    huge.fill(Qt::black);
    ASSERT_TRUE(huge.save(dir.filePath("huge.png")));

    PreviewStore store;
    ASSERT_TRUE(store.loadSample(dir.filePath("small.png")));
    EXPECT_FALSE(store.loadSample(dir.filePath("huge.png")));
    EXPECT_FALSE(store.loadSample(dir.filePath("missing.png")));
    EXPECT_EQ(store.sampleSize(), QSize(13, 7)); // the last good one stays
    store.resetToSample();
    store.reprocess(AdjustSettings{}, 300);
    const QImage shown = store.adjustedImage();
    ASSERT_EQ(shown.size(), QSize(13, 7));
    EXPECT_EQ(shown.pixel(12, 6) & 0xFFFFFF, 0x112233u); // odd width: padded rows
}

TEST(PreviewStore, TheChainPerColourMode)
{
    const ST_Img img{1, 12, 4, 24};
    const std::vector<std::uint8_t> pixels = {200, 20, 50, 10, 240, 90, 0, 0, 0, 255, 255, 255};
    std::vector<std::uint8_t> gray = pixels;
    AdjustSettings s;
    s.colorMode = 1;
    DoImgAdjust(s, gray.data(), img, 0, 300);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(gray[3 * x], pixels[3 * x + 1]) << x;
        EXPECT_EQ(gray[3 * x + 2], pixels[3 * x + 1]) << x;
    }
    std::vector<std::uint8_t> bw = pixels;
    s.colorMode = 0;
    s.threshold = 128;
    DoImgAdjust(s, bw.data(), img, 0, 300);
    EXPECT_EQ(bw, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}));
    // Colour without adjustments leaves the rows as they are.
    std::vector<std::uint8_t> colour = pixels;
    s.colorMode = 2;
    DoImgAdjust(s, colour.data(), img, 0, 300);
    EXPECT_EQ(colour, pixels);
    // Brightness lifts every channel in colour.
    s.brightness = {40, 0, 0, 0};
    DoImgAdjust(s, colour.data(), img, 0, 300);
    EXPECT_GT(colour[1], pixels[1]);
}

} // namespace
} // namespace vx::twain
