/*
 * Holds the preview's pixels twice, as scanned and with the image settings applied, and produces
 * the picture and histogram from the adjusted copy. A page starts with beginPage, which fixes the
 * size that addChunk checks incoming rows against; resetToSample sets size and content from the
 * loaded sample instead. Changed settings go through reprocess, which starts again from the
 * scanned rows, so adjustments do not pile up. Both buffers share the row stride PreviewRowBytes
 * gives for the current width, so size and content have to change together under the mutex.
 */
#include "mac_Scanner/twain/ui/scanwindow/previewstore.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/scanimgsetting.h"

#include <algorithm>
#include <cstring>

namespace vx::twain {

namespace {

// The halftone's starting rows, for the whole data source: the pattern of a
// preview runs on from the last one.
std::atomic<int> g_preViewDataStartRow{0};
// Counted apart from the incoming rows, so that reprocessing does not shift the pattern of a
// running preview. Both are atomic because stores share them while each store locks only its own
// mutex.
std::atomic<int> g_processPreviewDataStartRow{0};

// All four channels at zero mean no adjustment, which lets the chain skip the step; a negative
// value counts as set.
bool AnyChannel(const ST_CHANNEL& c) { return c.gray || c.red || c.green || c.blue; }

} // namespace

// Takes a copy of the values, so the chain runs without touching the settings object. The device's
// gamma is in tenths: 18 becomes 1.8.
AdjustSettings AdjustSettings::From(const VXQD7176_ScanImgSetting& s,
                                    const Struct_DeviceInfo* device)
{
    AdjustSettings a;
    a.colorMode = s.colorMode();
    a.descreen = s.descreen() != 0;
    a.gamma = s.gamma();
    a.fadecorrect = s.fadecorrect();
    a.toneCurve = s.toneCurve();
    a.brightness = s.brightness();
    a.contrast = s.contrast();
    a.isHalfTone = s.isHalfTone() != 0;
    a.threshold = s.threshold();
    a.bwGamma = vendor_default_gamma_bw(device) / 10.0;
    return a;
}

// Works in place, so running it twice applies the settings twice; callers pass freshly copied
// rows. Any mode but 0 takes the first branch, so automatic colour (3) gets neither the fading
// correction nor the gray step.
void DoImgAdjust(const AdjustSettings& s, std::uint8_t* data, ST_Img img, unsigned startRow,
                 int dpi)
{
    if (!data || img.height <= 0 || img.width <= 0)
        return;
    ImgEffectWrap effect;
    if (s.colorMode != 0) {
        if (s.descreen)
            effect.Descreen(img, data);
        // A gamma within a millionth of 1 would change nothing and is skipped.
        if (s.gamma <= 0.999999 || s.gamma >= 1.000001)
            effect.ChangeGamma(img, data, s.gamma, s.colorMode != 2);
        if (s.colorMode == 2 && s.fadecorrect != 0)
            effect.CorrectFading(img, data, s.fadecorrect);
        if (AnyChannel(s.toneCurve))
            effect.ColorCurve_Ajust(img, data, s.toneCurve);
        if (AnyChannel(s.brightness) || AnyChannel(s.contrast))
            effect.Change_BrightAndConsent(img, data, s.brightness, s.contrast);
        // Comes last because the steps before it may set the channels differently; only then is it
        // certain that the three bytes end up equal.
        if (s.colorMode == 1) {
            // Each row starts from bytesPerRow, since padding may follow the pixels: 13 pixels
            // fill 39 bytes of a 40-byte row.
            for (std::int32_t y = 0; y < img.height; ++y) {
                std::uint8_t* p = data + std::size_t(y) * std::size_t(img.bytesPerRow);
                for (std::int32_t x = 0; x < img.width; ++x, p += 3)
                    p[0] = p[2] = p[1];
            }
        }
        return;
    }
    if (s.isHalfTone) {
        effect.ChangeHalfTone(img, data, img, data, int(startRow), dpi);
    } else {
        // Gamma goes first because it decides which pixels fall on either side of the threshold.
        effect.ChangeGamma(img, data, s.bwGamma, true);
        effect.ChangeThreshold(img, data, img, data, s.threshold);
    }
}

// Rounds up to a multiple of 4: width 13 gives 39 + 3 = 42, 42 / 4 = 10, so 40 bytes. A width of 0
// or less gives 0, which callers treat as no image.
std::size_t PreviewRowBytes(int width)
{
    return width <= 0 ? 0 : ((std::size_t(width) * 3 + 3) / 4) * 4;
}

// Both buffers get their full size once and are not resized, so page sizes need only be checked
// against kBufferBytes.
PreviewStore::PreviewStore() : m_adjusted(kBufferBytes), m_raw(kBufferBytes) {}

bool PreviewStore::loadSample(const QString& path)
{
    QImage picture(path);
    if (picture.isNull())
        return false;
    const int w = picture.width(), h = picture.height();
    const std::size_t r = PreviewRowBytes(w);
    // The sample goes into the preview buffers whole or not at all.
    if (r == 0 || r * std::size_t(h) > kBufferBytes)
        return false;
    // Zeros stay wherever nothing is copied, so a picture of another depth becomes a black sample
    // of its own size.
    std::vector<std::uint8_t> sample(r * std::size_t(h), 0);
    const int depth = picture.depth();
    if (depth == 32 || depth == 24) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        const std::size_t n = std::min<std::size_t>(r, std::size_t(rgb.bytesPerLine()));
        for (int y = 0; y < h; ++y)
            std::memcpy(sample.data() + std::size_t(y) * r, rgb.constScanLine(y), n);
    }
    // Decoding is done by now, so the lock is held only for the exchange. Failures returned
    // earlier and leave the previous sample in place.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sample = std::move(sample);
    m_sampleWidth = w;
    m_sampleHeight = h;
    return true;
}

QSize PreviewStore::sampleSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_sampleWidth, m_sampleHeight};
}

// The copies fit because loadSample refuses larger pictures. With no sample loaded the size
// becomes 0 x 0 and nothing is copied.
void PreviewStore::resetToSample()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_width = m_sampleWidth;
    m_height = m_sampleHeight;
    std::copy(m_sample.begin(), m_sample.end(), m_raw.begin());
    std::copy(m_sample.begin(), m_sample.end(), m_adjusted.begin());
}

int PreviewStore::beginPage(int width, int height)
{
    const std::size_t r = PreviewRowBytes(width);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting the size to zero makes addChunk drop every chunk until a valid page begins.
    if (r == 0 || height <= 0 || r > kBufferBytes) {
        m_width = m_height = 0;
        return 0;
    }
    m_width = width;
    // A width of 3000 takes 9000 bytes a row, and 16777216 / 9000 keeps 1864 lines.
    m_height = int(std::min<std::size_t>(std::size_t(height), kBufferBytes / r));
    std::fill_n(m_raw.begin(), r * std::size_t(m_height), std::uint8_t(0xFF));
    std::fill_n(m_adjusted.begin(), r * std::size_t(m_height), std::uint8_t(0xFF));
    return m_height;
}

bool PreviewStore::addChunk(const ScanedBandStruct& band, int bytesPerPixel,
                            const AdjustSettings& settings, int dpi)
{
    // Tested before the division below, which needs lines above zero.
    if (!band.data || band.lines <= 0 || band.length <= 0 || bytesPerPixel != 3)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (band.linesDone < 0 || band.linesDone >= m_height)
        return false;
    const std::size_t r = PreviewRowBytes(m_width);
    const std::size_t in = std::size_t(band.length / band.lines); // the chunk's row stride
    // The smallest of source stride, page stride and pixel bytes, so a band wider or narrower than
    // the page neither reads nor writes past a row.
    const std::size_t n = std::min({in, r, std::size_t(band.width) * 3});
    const int rows = std::min(band.lines, m_height - band.linesDone);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src = band.data + std::size_t(y) * in;
        const std::size_t at = (std::size_t(band.linesDone) + std::size_t(y)) * r;
        std::memcpy(m_raw.data() + at, src, n);
        std::memcpy(m_adjusted.data() + at, src, n);
    }
    const ST_Img chunk{rows, std::int32_t(r), std::min(band.width, m_width), 24};
    // Only the rows just copied are adjusted; earlier ones have been through the chain already.
    DoImgAdjust(settings, m_adjusted.data() + std::size_t(band.linesDone) * r, chunk,
                unsigned(g_preViewDataStartRow.load()), dpi);
    // Grows by the chunk's full line count, including lines cut at the page's end.
    g_preViewDataStartRow += band.lines;
    return true;
}

void PreviewStore::reprocess(const AdjustSettings& settings, int dpi)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t r = PreviewRowBytes(m_width);
    const std::size_t bytes = r * std::size_t(std::max(m_height, 0));
    // Starting from the scanned rows is what keeps a second pass from adding to the first.
    std::copy_n(m_raw.begin(), bytes, m_adjusted.begin());
    DoImgAdjust(settings, m_adjusted.data(), ST_Img{m_height, std::int32_t(r), m_width, 24},
                unsigned(g_processPreviewDataStartRow.load()), dpi);
    g_processPreviewDataStartRow += m_height;
}

QImage PreviewStore::adjustedImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_width < 1 || m_height < 1)
        return {};
    // Only wraps the buffer without owning it, so the deep copy has to be made before the lock is
    // released.
    const QImage view(m_adjusted.data(), m_width, m_height, qsizetype(PreviewRowBytes(m_width)),
                      QImage::Format_RGB888);
    return view.copy();
}

QSize PreviewStore::imageSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_width, m_height};
}

// Reads the adjusted copy, so the histogram follows the current settings.
void PreviewStore::computeHistogram(_Histogram* histogram) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ImgEffectWrap().GetHistogramData(
        histogram, ST_Img{m_height, std::int32_t(PreviewRowBytes(m_width)), m_width, 24},
        m_adjusted.data());
}

int PreviewStore::previewStartRow() { return g_preViewDataStartRow.load(); }
int PreviewStore::reprocessStartRow() { return g_processPreviewDataStartRow.load(); }
void PreviewStore::resetStartRowsForTesting()
{
    g_preViewDataStartRow = 0;
    g_processPreviewDataStartRow = 0;
}

} // namespace vx::twain
