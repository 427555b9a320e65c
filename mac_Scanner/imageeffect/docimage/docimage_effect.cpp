// The CImageEffect steps over the document algorithms: each fills the
// algorithm's page record from the block's ImageInfo, runs it, and rewrites
// the page in place only after the algorithm succeeded. Failures become
// ERROR_DocumentAlgorithm (32) with the page unchanged; pages of 1200 dpi and
// more are left alone with result 0.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mac_Scanner/imageeffect/docimage/autocrop.h"
#include "mac_Scanner/imageeffect/docimage/blankdetect.h"
#include "mac_Scanner/imageeffect/docimage/colorcorrect.h"
#include "mac_Scanner/imageeffect/docimage/deskew.h"
#include "mac_Scanner/imageeffect/docimage/idcard.h"
#include "mac_Scanner/imageeffect/ielog.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

namespace {

// Bytes a pixel for the algorithms: 0 for 1-bit pages, which they refuse.
std::uint8_t Channels(const ImageInfo& info)
{
    switch (info.BitsPerPixel) {
    case 8:
        return 1;
    case 24:
        return 3;
    default:
        return 0;
    }
}

// Page bytes as the engines hold them (line bytes x lines), or 0 when that
// does not fit the records' 32-bit sizes.
std::uint32_t PageBytes(const ImageInfo& info)
{
    // Widening one factor first keeps the product in 64 bits. In 32 bits, 70000 bytes x 70000
    // lines would wrap to 605032704 and pass for a real size; here 4900000000 exceeds the limit
    // and gives 0.
    const std::uint64_t n = std::uint64_t(info.ImageLineBytes) * info.ImageHeight;
    return n > 0xffffffffu ? 0 : std::uint32_t(n);
}

// The page record of a block, as any of the document steps' records (they
// share the input* fields and thre).
template <class Rec = IMG_INFO> Rec Record(const ImageInfo& info, std::uint8_t thre)
{
    Rec r;
    r.inputDataHeight = info.ImageHeight;
    r.inputDataWidth = info.ImageWidth;
    r.inputDataChannels = Channels(info);
    // Lines are described as packed, width x channels, while the byte size below comes from the
    // block's own line bytes. A 1-bit page has 0 channels, so its width stands in for a product
    // that would be 0.
    r.InputDataLineByte =
        info.BitsPerPixel == 1 ? info.ImageWidth : info.ImageWidth * r.inputDataChannels;
    r.inputDataByteSize = PageBytes(info);
    r.inputDataResloution = info.iResolution;
    r.thre = thre;
    return r;
}

void LogRecord(const vx::LogFn& m_log, const char* what, const IMG_INFO& r)
{
    IeLog(m_log,
          "%s: IMG_INFO height=%u, width=%u, channels=%u, lineByte=%u, byteSize=%u, res=%u, "
          "thre=%u\n",
          what, r.inputDataHeight, r.inputDataWidth, unsigned(r.inputDataChannels),
          r.InputDataLineByte, r.inputDataByteSize, r.inputDataResloution, unsigned(r.thre));
}

void LogCrop(const vx::LogFn& m_log, const char* what, const CROP_IMG_INFO& c)
{
    IeLog(m_log,
          "%s: CROP_IMG_INFO height=%u, width=%u, channels=%u, startCols=%u, startRows=%u, "
          "lineByte=%u, byteSize=%u\n",
          what, c.cropImgHeight, c.cropImgWidth, unsigned(c.cropImgChannels), c.cropImgStartCols,
          c.cropImgStartRows, c.cropImgLineByte, c.cropImgByteSize);
}

// Next multiple of to at or above v; exact multiples stay. For 1250 and 32, 1281 / 32 is 40 in
// whole numbers, giving 1280. to must not be 0.
std::uint32_t RoundUp(std::uint32_t v, std::uint32_t to) { return (v + to - 1) / to * to; }

} // namespace

// Works in two passes: getScanCropSize puts the rectangle into crop, then getScanCropImage cuts it
// into a buffer of that size. Only after both succeed are the page, info and *outLen rewritten,
// with the width and lines adjusted to the output alignment. A page of 1200 dpi or more returns
// before *outLen is touched, so the caller's old value stays.
int CImageEffect::AutoCrop(ImageInfo& info, unsigned char* data, unsigned long* outLen)
{
    if (info.iResolution >= 1200) {
        IeLog(m_log, "resolution is 1200, Unsupport\n");
        return IE_SUCCESS;
    }
    IMG_INFO rec = Record(info, m_iDevicePlatform == 10 ? 220 : 240);
    CROP_IMG_INFO crop;
    // The crop record starts as the whole page, so the log taken before the call shows defined
    // values and the channel count is already set when getScanCropSize receives it.
    crop.cropImgHeight = rec.inputDataHeight;
    crop.cropImgWidth = rec.inputDataWidth;
    crop.cropImgChannels = rec.inputDataChannels;
    crop.cropImgLineByte = rec.InputDataLineByte;
    crop.cropImgByteSize = rec.inputDataByteSize;
    LogRecord(m_log, "AutoCrop before", rec);
    LogCrop(m_log, "AutoCrop before", crop);
    if (outLen == nullptr)
        return ERROR_DocumentAlgorithm;

    int rc = getScanCropSize(data, &rec, &crop);
    // Logged before rc is tested, so the record left by a failed call can be seen too.
    LogCrop(m_log, "AutoCrop after", crop);
    if (rc != 0) {
        IeLog(m_log, "the getScanCropSize iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    // A crop as large as the page in both directions is reported as an error, which tells the
    // caller that nothing was cut. The zero height test must also come before the division below.
    if (crop.cropImgHeight == 0 || crop.cropImgByteSize == 0 ||
        (crop.cropImgWidth == info.ImageWidth && crop.cropImgHeight == info.ImageHeight))
        return ERROR_DocumentAlgorithm;
    // The stride of the cut image is derived from its total size, so it follows any line padding
    // counted in that size: 900000 bytes over 500 lines gives 1800 bytes a line.
    crop.cropImgLineByte = crop.cropImgByteSize / crop.cropImgHeight;

    // The cut needs its own memory because the page is filled with white before the lines are
    // copied back.
    std::vector<unsigned char> cut;
    try {
        cut.resize(crop.cropImgByteSize);
    } catch (const std::bad_alloc&) {
        return ERROR_DocumentAlgorithm;
    }
    rc = getScanCropImage(data, &rec, &crop, cut.data());
    if (rc != 0) {
        IeLog(m_log, "the getScanCropImage iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }

    // Output geometry. Every size is bounded by the page's own width and lines,
    // so the result always fits the buffer the page came in: a width rounded
    // up to 4 that would pass the page's width keeps the page's width, and the
    // 32-aligned black-and-white sizes step back by 32 as before.
    std::uint32_t outWidth = std::min(RoundUp(crop.cropImgWidth, 4), info.ImageWidth);
    std::uint32_t outLines = crop.cropImgHeight;
    // An override of 255 or less together with AlignTo32 selects the 32-pixel grid in both
    // directions, replacing the width rounded to 4 above.
    if (info.ThresholdOverride <= 255 && info.AlignTo32) {
        outWidth = RoundUp(crop.cropImgWidth, 32);
        // Stepping back trims the right edge instead of passing the page's width: a crop 1250 wide
        // rounds to 1280, and on a page 1275 wide it becomes 1248, losing 2 columns. The lines
        // follow the same rule at the bottom.
        if (outWidth > info.ImageWidth)
            outWidth -= 32;
        outLines = RoundUp(crop.cropImgHeight, 32);
        if (outLines > info.ImageHeight)
            outLines -= 32;
    }
    const std::uint32_t outLineBytes = outWidth * rec.inputDataChannels;
    // On a page narrower or shorter than 32 pixels the step back can reach 0: a crop 20 wide on a
    // page 30 wide goes to 32, then to 0. This has to be refused before the page is overwritten.
    if (outWidth == 0 || outLines == 0)
        return ERROR_DocumentAlgorithm;

    // The whole old block becomes white, so columns and lines added by rounding up need no filling
    // of their own.
    std::memset(data, 0xFF, std::size_t(info.ImageLineBytes) * info.ImageHeight);
    const std::uint32_t lines = std::min(crop.cropImgHeight, outLines);
    // The smaller of the two strides is copied, which covers both cases: a rounded-up line keeps
    // its white tail, and a trimmed line does not run into the next one.
    const std::size_t lineCopy = std::min(crop.cropImgLineByte, outLineBytes);
    for (std::uint32_t y = 0; y < lines; ++y)
        std::memcpy(data + std::size_t(y) * outLineBytes,
                    cut.data() + std::size_t(y) * crop.cropImgLineByte, lineCopy);
    info.ImageHeight = outLines;
    info.ImageWidth = outWidth;
    info.ImageLineBytes = outLineBytes;
    *outLen = static_cast<unsigned long>(outLines) * outLineBytes;
    IeLog(m_log, "AutoCrop--------->\n");
    return IE_SUCCESS;
}

// scanDeskew could write over its input, but a separate buffer is used so that the page can still
// be kept once the angle is known. The page's dimensions and line bytes do not change, so info is
// left alone.
int CImageEffect::AutoRotate(ImageInfo& info, unsigned char* data, unsigned long* outLen)
{
    if (info.iResolution >= 1200) {
        IeLog(m_log, "CImageEffect::AutoRotate():res=1200, unsupport!\n");
        return IE_SUCCESS;
    }
    std::vector<unsigned char> work;
    try {
        work.resize(std::size_t(info.ImageLineBytes) * info.ImageHeight);
    } catch (const std::bad_alloc&) {
        IeLog(m_log, "CImageEffect::AutoRotate: memory on enough\n");
        return ERROR_NoEnoughMemory;
    }
    IMG_INFO rec = Record(info, 0);
    int angle = 0;
    // A null outLen takes the same path as a failed deskew, without running it.
    const int rc = outLen == nullptr ? DOCIMG_NULL : scanDeskew(data, &rec, work.data(), &angle);
    if (rc != 0) {
        IeLog(m_log, "the AutoRotate iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    // The angle is measured + 0.5 cut toward zero, so 0 stands for tilts above -1.5 and below 0.5:
    // -1.4 gives int(-0.9), which is 0, while 0.5 gives 1.
    IeLog(m_log, "angle=%d\n", angle);
    // A turn that rounds to 0 degrees keeps the page as scanned.
    if (angle != 0)
        std::memcpy(data, work.data(), work.size());
    *outLen = static_cast<unsigned long>(info.ImageLineBytes) * info.ImageHeight;
    return IE_SUCCESS;
}

int CImageEffect::IDCardScan(ImageInfo& info, unsigned char* data, unsigned long* outLen)
{
    IMG_INFO_IDCARDSCAN rec = Record<IMG_INFO_IDCARDSCAN>(info, 0);
    // The fractions are dropped: at 300 dpi the card is 701 lines of 1112 pixels, at 600 dpi 1403
    // lines of 2225.
    rec.outputImgHeight = int(2.338582712287343 * info.iResolution); // 59.4 mm
    rec.outputImgWidth = int(info.iResolution * 3.7086614730213414); // 94.2 mm
    rec.IDCard = 1;
    // On platform 10 an override from 1 to 255 replaces the default, and 0 counts as not set. On
    // other platforms the override has no effect here.
    if (m_iDevicePlatform == 10)
        rec.thre = (info.ThresholdOverride >= 1 && info.ThresholdOverride <= 255)
                       ? std::uint8_t(info.ThresholdOverride)
                       : 230;
    else
        rec.thre = 240;

    std::vector<unsigned char> card;
    try {
        card.resize(IDCardBufferBytes(info.iResolution, rec.inputDataChannels));
    } catch (const std::bad_alloc&) {
        IeLog(m_log, "<--CImageEffect::IDCardscanDeskew() with ERROR_NoEnoughMemory\n");
        return ERROR_NoEnoughMemory;
    }
    // An empty buffer is refused here, so IDCardscanDeskew is not called without room for its
    // result.
    const int rc = (outLen == nullptr || card.empty()) ? DOCIMG_NULL
                                                       : IDCardscanDeskew(data, card.data(), &rec);
    IeLog(m_log, "IDCardscanDeskew:: imgInfo.outputImgWidth=%d, imgInfo.outputImgHeight=%d\n",
          rec.outputImgWidth, rec.outputImgHeight);
    const std::uint32_t ch = rec.inputDataChannels;
    // The sizes are read back from the record after the call. Negative values are raised to 0
    // before the unsigned casts, which would otherwise turn them into huge numbers; the test below
    // then rejects them.
    const std::uint64_t w4 = RoundUp(std::uint32_t(std::max(rec.outputImgWidth, 0)), 4);
    const std::uint64_t need = w4 * ch * std::uint64_t(std::max(rec.outputImgHeight, 0));
    const std::uint64_t have = std::uint64_t(info.ImageLineBytes) * info.ImageHeight;
    if (rc != 0 || rec.outputImgWidth <= 0 || rec.outputImgHeight <= 0 || need > have) {
        // A card image larger than the page it came from cannot replace it.
        IeLog(m_log, "the IDCardscanDeskew iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    // The last point at which the page is still intact; every check has to stand above it.
    std::memset(data, 0xFF, std::size_t(have));
    // Card lines are packed, while page lines are spaced at the width rounded up to 4. A colour
    // card 2225 pixels wide copies 6675 bytes into lines of 6684, leaving 9 white bytes at the end
    // of each.
    const std::size_t src = std::size_t(rec.outputImgWidth) * ch;
    for (int y = 0; y < rec.outputImgHeight; ++y)
        std::memcpy(data + std::size_t(y) * w4 * ch, card.data() + std::size_t(y) * src, src);
    info.ImageHeight = std::uint32_t(rec.outputImgHeight);
    info.ImageWidth = std::uint32_t(w4);
    info.ImageLineBytes = std::uint32_t(w4 * ch);
    *outLen = static_cast<unsigned long>(info.ImageHeight) * info.ImageLineBytes;
    // Set only on success; a failed scan leaves the earlier value in place.
    m_bIDscan = 1;
    IeLog(m_log, "the IDCardscanDeskew success iRtn=%d\n", rc);
    return IE_SUCCESS;
}

int CImageEffect::DetectBlankPage(ImageInfo& info, unsigned char* data, unsigned int* isBlank)
{
    if (isBlank == nullptr)
        return ERROR_DocumentAlgorithm;
    *isBlank = 0;
    // The answer is already 0 at this point, so a skipped page and a failed detection both read as
    // not blank.
    if (info.iResolution >= 1200) {
        IeLog(m_log, "resolution is 1200, Unsupport\n");
        return IE_SUCCESS;
    }
    std::uint8_t thre = m_iDevicePlatform == 10 ? 200 : 220;
    // Unlike in IDCardScan, an override of 0 is taken as a real threshold, and it applies on every
    // platform.
    if (info.ThresholdOverride <= 255)
        thre = std::uint8_t(info.ThresholdOverride);
    IMG_INFO_BLANKPAGE rec = Record<IMG_INFO_BLANKPAGE>(info, thre);
    int blank = 0;
    const int rc = blankPageDetect(data, &rec, &blank);
    if (rc != 0) {
        IeLog(m_log, "the DetectBlankPage iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    IeLog(m_log, "status=%d\n", blank);
    *isBlank = unsigned(blank);
    IeLog(m_log, "DetectBlankPage--------->\n");
    return IE_SUCCESS;
}

int CImageEffect::DetectColor(ImageInfo& info, unsigned char* data, int* isColor)
{
    if (isColor == nullptr)
        return ERROR_DocumentAlgorithm;
    *isColor = 1;
    // The answer defaults to 1, so a page that is skipped or cannot be judged is treated as
    // colour.
    if (info.iResolution >= 1200) {
        IeLog(m_log, "resolution is 1200, Unsupport\n");
        return IE_SUCCESS;
    }
    IMG_INFO_ACS rec;
    rec.inputDataHeight = info.ImageHeight;
    rec.inputDataWidth = info.ImageWidth;
    // Only 24-bit blocks get a channel count; 8-bit pages are passed with 0 here, although
    // Channels gives them 1.
    rec.inputDataChannels = info.BitsPerPixel == 24 ? 3 : 0;
    rec.InputDataLineByte = info.BitsPerPixel == 24 ? info.ImageWidth * 3 : info.ImageWidth;
    // Counted from packed lines, not from the block's line bytes as in PageBytes: 1001 pixels at
    // 24 bits count as 3003 bytes a line even if the block holds 3004.
    const std::uint64_t bytes = std::uint64_t(rec.InputDataLineByte) * info.ImageHeight;
    rec.inputDataByteSize = bytes > 0xffffffffu ? 0 : std::uint32_t(bytes);
    rec.spread16 = 20;
    rec.spread64 = 20;
    rec.whiteLevel = 250;
    rec.reserved = 10;
    IeLog(m_log,
          "DetectColor: IMGInfo:: width=%d, height=%d, lineByte=%d, channels=%d, lineByte=%d\n",
          int(rec.inputDataWidth), int(rec.inputDataHeight), int(rec.InputDataLineByte),
          int(rec.inputDataChannels), int(info.ImageLineBytes));
    int colour = 1;
    // The packed lines must lie inside the block the engine handed over.
    const int rc = bytes > std::uint64_t(info.ImageLineBytes) * info.ImageHeight
                       ? DOCIMG_BAD_SIZE
                       : acsFir_new(data, &rec, &colour);
    if (rc != 0) {
        IeLog(m_log, "the DetectColor iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    IeLog(m_log, "DetectColor::status=%d\n", colour);
    *isColor = colour;
    IeLog(m_log, "DetectColor()--------->\n");
    return IE_SUCCESS;
}

int CImageEffect::ColorCorrection(ImageInfo& info, unsigned char* data, unsigned long* outLen,
                                  int mode)
{
    if (info.iResolution >= 1200) {
        IeLog(m_log, "CImageEffect::ColorCorrection:res=1200, unsupport!\n");
        return IE_SUCCESS;
    }
    // The page is handed over without a copy, so whether it survives a failure intact depends on
    // colorCorrection itself. The length reported on success is the block's line bytes x lines,
    // taken from this record.
    IMG_INFO rec = Record(info, 0);
    const int rc = outLen == nullptr ? DOCIMG_NULL : colorCorrection(data, &rec, mode);
    if (rc != 0) {
        IeLog(m_log, "CImageEffect::ColorCorrection iRtn=%d\n", rc);
        return ERROR_DocumentAlgorithm;
    }
    *outLen = rec.inputDataByteSize;
    IeLog(m_log, "CImageEffect::ColorCorrection--------->\n");
    return IE_SUCCESS;
}

// Reads and writes neither the page nor *outLen. Below 1200 dpi it logs the page record and
// returns ERROR_DocumentAlgorithm, so callers must expect that result for ordinary pages.
int CImageEffect::FillHole(ImageInfo& info, unsigned char* data, unsigned long* outLen)
{
    (void)data;
    (void)outLen;
    if (info.iResolution >= 1200) {
        IeLog(m_log, "CImageEffect::FillHole():res=1200, unsupport!\n");
        return IE_SUCCESS;
    }
    LogRecord(m_log, "FillHole", Record(info, 0));
    IeLog(m_log, "FillHole--------->\n");
    return ERROR_DocumentAlgorithm;
}
