// The page manager with image effects on pieces handed to it directly: the
// black-and-white rows, a neutral gray job, the order of the gray and colour
// steps, fading by colour type, cancel, and deskew and crop on the page path.
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/imgeffectwrap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds a job record, the piece's bytes and the scan struct that ties them together. scan points
// into para and data of this same object, so a copied Job would still work on the original's
// bytes; the tests build each one in place.
struct Job
{
    ScanParaStruct para{};
    Bytes data;
    ScanStruct scan{};

    Job(int colorType, int width, int lines, int bytesPerPixel)
    {
        para.setting.ColorType = colorType;
        // Tenths: 10 stands for a gamma of 1.0, which is neutral. The tests then change just the
        // settings they are about.
        para.setting.gamma = 10;
        para.setting.threshold = 128;
        para.setting.Resolution = 300;
        para.bytesPerPixel = bytesPerPixel;
        data.resize(std::size_t(width) * lines * bytesPerPixel);
        // A repeatable spread of byte values, so that a tone step has something to change: byte 6
        // is 174, byte 7 is 203 + 3 = 206.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t((i * 29 + (i / 7) * 3) % 256);
        scan.para = &para;
        // The band type follows the bytes per pixel and not the colour type, so a kColorAuto job
        // with three bytes is handed over as RGB.
        scan.band = {bytesPerPixel == 3 ? kBandRGB : kBandGray,
                     0,
                     0,
                     bytesPerPixel,
                     width,
                     lines,
                     std::int64_t(data.size()),
                     data.data()};
    }
    // The piece as the wrapper wants it: rows, bytes per row, pixels per row, bits per pixel. A
    // colour piece of 40 by 6 gives {6, 120, 40, 24}.
    ST_Img img() const
    {
        return ST_Img{scan.band.lines, para.bytesPerPixel * scan.band.width, scan.band.width,
                      8 * para.bytesPerPixel};
    }
};

struct Logged
{
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this object, so a Logged must be declared before
    // the manager that logs into it and must stay where it is.
    vx::LogFn fn()
    {
        return [this](vx::LogLevel, std::string_view t) { lines.emplace_back(t); };
    }
    bool Has(const std::string& prefix) const
    {
        // rfind from position 0 can match at the start of the line alone, which makes this a
        // prefix test.
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST(ScanedImgEffectManager, NeutralGrayJobIsUnchanged)
{
    ScanedImgEffectManager m;
    // Both 10 (a gamma of 1.0) and 0 must leave the bytes alone.
    for (int gamma : {10, 0}) {
        Job job(kColorGray, 50, 9, 1);
        job.para.setting.gamma = gamma;
        const Bytes before = job.data;
        EXPECT_EQ(m.doImgEffectBlock(&job.scan), 0);
        EXPECT_EQ(job.data, before) << "gamma " << gamma;
    }
}

TEST(ScanedImgEffectManager, BlackAndWhiteRowsKeepTheirWidth)
{
    ScanedImgEffectManager m;
    for (int halftone : {0, 1}) {
        Job job(kColorBlackWhite, 13, 4, 1);
        job.para.setting.isHalfTone = halftone;
        job.para.setting.gamma = 10;
        // A piece from the middle of a page: the halftone must be computed for page row 40, the
        // same row number given to the wrapper below.
        job.scan.band.linesDone = 40;
        const Bytes gray = job.data;
        ASSERT_EQ(m.doImgEffectBlock(&job.scan), 0);
        // Still 13 bytes for each of the 4 rows, although 13 one-bit pixels fill just 2 of them.
        EXPECT_EQ(job.scan.band.length, 13 * 4);
        // The expected bits: the wrapper's conversion into rows of two bytes.
        ImgEffectWrap w;
        Bytes g = gray, bits(2 * 4);
        if (halftone) {
            w.ChangeHalfTone(ST_Img{4, 13, 13, 8}, g.data(), ST_Img{4, 2, 13, 1}, bits.data(), 40,
                             300);
        } else {
            // The threshold reads g after this call has changed it, so the two calls cannot be
            // swapped.
            w.ChangeGamma(ST_Img{4, 13, 13, 8}, g.data(), 1.0, true);
            w.ChangeThreshold(ST_Img{4, 13, 13, 8}, g.data(), ST_Img{4, 2, 13, 1}, bits.data(),
                              128);
        }
        // Rows start 13 bytes apart in the piece but 2 apart in the expected bits: row 3 is at 39
        // and at 6. The rest of each 13-byte row is not compared.
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(job.data[y * 13], bits[y * 2]) << y;
            EXPECT_EQ(job.data[y * 13 + 1], bits[y * 2 + 1]) << y;
            // The second byte carries pixels 8 to 12 in its top five bits, which leaves the low
            // three as padding.
            EXPECT_EQ(job.data[y * 13 + 1] & 0x07, 0) << "13 bits, then padding";
        }
    }
}

// descreen, gamma, fading, curves, brightness and contrast, in that order,
// each as the wrapper's operation on the piece (the manager may run
// neighbouring table steps as one pass; the bytes must not change).
TEST(ScanedImgEffectManager, StepsRunInOrder)
{
    struct Case
    {
        // gamma is in tenths, so 18 is applied as 1.8. The auto and the first gray case set fade
        // as well, to show that the manager ignores it there.
        int colorType, bytesPerPixel, descreen, gamma, fade;
        ST_CHANNEL curver, bright, contrast;
    } cases[] = {
        {kColorRGB, 3, 1, 18, 2, {3, 0, 1, 0}, {10, -20, 0, 5}, {25, 0, -10, 0}},
        {kColorRGB, 3, 0, 7, 0, {0, 4, 0, 2}, {0, 0, 30, 0}, {-40, 0, 0, 0}},
        {kColorAuto, 3, 0, 22, 3, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 60}},
        {kColorGray, 1, 1, 15, 1, {2, 0, 0, 0}, {-30, 50, 0, 0}, {10, 0, 0, 0}},
        {kColorGray, 1, 0, 10, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {35, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Job job(c.colorType, 40, 6, c.bytesPerPixel);
        ScanSetting& s = job.para.setting;
        s.descreen = c.descreen;
        s.gamma = c.gamma;
        s.fade = c.fade;
        s.curver = c.curver;
        s.bright = c.bright;
        s.contrast = c.contrast;
        // Copied before the manager runs, because it changes the piece in place.
        Bytes want = job.data;
        ImgEffectWrap w;
        const ST_Img img = job.img();
        if (c.descreen) {
            ASSERT_EQ(w.Descreen(img, want.data()), 0);
        }
        // A neutral gamma is left out of the expected steps, while curves, brightness and contrast
        // below are applied even when their values are all zero.
        if (c.gamma != 10) {
            ASSERT_EQ(w.ChangeGamma(img, want.data(), c.gamma / 10.0, false), 0);
        }
        if (c.colorType == kColorRGB && c.fade) {
            ASSERT_EQ(w.CorrectFading(img, want.data(), c.fade), 0);
        }
        ASSERT_EQ(w.ColorCurve_Ajust(img, want.data(), c.curver), 0);
        ASSERT_EQ(w.Change_BrightAndConsent(img, want.data(), c.bright, c.contrast), 0);

        ScanedImgEffectManager m;
        ASSERT_EQ(m.doImgEffectBlock(&job.scan), 0);
        EXPECT_EQ(job.data, want) << "colour type " << c.colorType << ", gamma " << c.gamma;
    }
}

TEST(ScanedImgEffectManager, FadingOnColourJobsOnly)
{
    ScanedImgEffectManager m;
    Job colour(kColorRGB, 30, 4, 3);
    colour.para.setting.fade = 3;
    const Bytes before = colour.data;
    ASSERT_EQ(m.doImgEffectBlock(&colour.scan), 0);
    // Shows that fade 3 does alter such data when the other settings are neutral; without this the
    // equality checks below could pass for no reason.
    EXPECT_NE(colour.data, before);

    for (int type : {kColorGray, kColorAuto}) {
        Job job(type, 30, 4, type == kColorGray ? 1 : 3);
        job.para.setting.fade = 3;
        const Bytes same = job.data;
        ASSERT_EQ(m.doImgEffectBlock(&job.scan), 0);
        EXPECT_EQ(job.data, same) << "colour type " << type;
    }
}

TEST(ScanedImgEffectManager, CancelLeavesThePiece)
{
    ScanedImgEffectManager m;
    // Set before the call, so the very first step must already see it. Cancelling is not an error:
    // the hook answers 0, and the gamma and brightness that would have changed the bytes are not
    // applied.
    m.cancel(true);
    Job job(kColorRGB, 30, 4, 3);
    job.para.setting.gamma = 22;
    job.para.setting.bright.gray = 40;
    const Bytes before = job.data;
    EXPECT_EQ(m.doImgEffectBlock(&job.scan), 0);
    EXPECT_EQ(job.data, before);
}

TEST(ScanedImgEffectManager, FailingStepsReturnTheirCode)
{
    Logged log;
    DataManagerDeps deps;
    deps.log = log.fn();
    ScanedImgEffectManager m(deps);
    Job job(kColorGray, 30, 4, 1);
    job.para.setting.gamma = -5; // refused by the gamma step
    EXPECT_EQ(m.doImgEffectBlock(&job.scan), 1);
    // Back to neutral, so that the second refusal can come from the piece's size alone; the
    // brightness gives the manager a step that would write.
    job.para.setting.gamma = 10;
    job.para.setting.bright.gray = 10;
    // Four rows of 400 bytes need 1600, but the piece has 30 * 4 = 120, the number the log line
    // must name.
    job.scan.band.width = 400; // rows the piece cannot hold: refused, nothing touched
    const Bytes before = job.data;
    EXPECT_EQ(m.doImgEffectBlock(&job.scan), 1);
    EXPECT_EQ(job.data, before);
    EXPECT_TRUE(log.Has("ScanedImgEffectManager doImgEffectBlock error: piece of 120 bytes"));
}

// A dark sheet on a white lid: crop cuts the page down to it.
TEST(ScanedImgEffectManager, PagePathCropsWhenAsked)
{
    const int width = 400, lines = 500;
    Job job(kColorGray, width, lines, 1);
    std::fill(job.data.begin(), job.data.end(), 255);
    // The sheet covers columns 80 to 299 and rows 100 to 399, so 220 by 300 pixels, with values
    // from 150 to 189 against the lid's 255.
    for (int y = 100; y < 400; ++y)
        for (int x = 80; x < 300; ++x)
            job.data[std::size_t(y) * width + x] = std::uint8_t(150 + (x * y) % 40);
    job.para.setting.autoCrop = 1;
    // The constructor describes the piece in the band only; the page path also works with the page
    // sizes in the job record, so they are set to match.
    job.para.width = width;
    job.para.height = lines;
    job.para.bytesPerRow = width;
    job.para.length = std::int64_t(width) * lines;
    Logged log;
    DataManagerDeps deps;
    deps.log = log.fn();
    ScanedImgEffectManager m(deps);
    ASSERT_EQ(m.doImgEffect(&job.scan), 0);
    EXPECT_TRUE(log.Has("crop info:cropImgStartCols:"));
    const ScanedBandStruct& B = job.scan.band;
    // The limits leave room for a margin around the sheet: smaller than the scan, but no smaller
    // than the sheet itself.
    EXPECT_LT(B.width, width);
    EXPECT_LT(B.lines, lines);
    EXPECT_GE(B.width, 220);
    EXPECT_GE(B.lines, 300);
    EXPECT_EQ(B.length, std::int64_t(B.width) * B.lines);
    // The record must follow the band after the cut, or later users of the page would read it with
    // the old row length.
    EXPECT_EQ(job.para.width, B.width);
    EXPECT_EQ(job.para.bytesPerRow, B.width);
    EXPECT_EQ(job.para.length, B.length);
    // The whole sheet is inside the cut page.
    std::size_t dark = 0;
    // Reads from the start of the original buffer, so the cut page must lie packed at its front.
    // Sheet pixels are at most 189 and the lid is 255, so a limit of 200 separates them; 220 * 300
    // = 66000 must remain.
    for (std::int64_t i = 0; i < B.length; ++i)
        dark += job.data[std::size_t(i)] < 200;
    EXPECT_GE(dark, std::size_t(220) * 300);

    // Deskew on a 1-bit page is refused and leaves it as it is.
    Job bw(kColorBlackWhite, 64, 64, 1);
    bw.para.setting.autoDeskew = 1;
    const Bytes bits = bw.data;
    // Skip the conversion by cancelling the block hook: only the page hook runs.
    ScanedImgEffectManager quiet(deps);
    quiet.cancel(true);
    // Both managers log into the same object through deps, so lines from the crop run are dropped
    // before the check for a deskew line.
    log.lines.clear();
    ASSERT_EQ(quiet.doImgEffect(&bw.scan), 0);
    EXPECT_EQ(bw.data, bits);
    EXPECT_FALSE(log.Has("deskew angle:"));
}

} // namespace
