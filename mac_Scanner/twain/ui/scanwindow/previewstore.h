// The scan window's preview image: two buffers of 16 MiB each, the page as
// scanned (buffer 2) and its copy with the window's image settings applied
// (buffer 1), both 24-bit rows (red first) of ((width x 3 + 3) / 4) x 4
// bytes; the sample picture shown before any preview; and the adjustment
// chain the preview applies.
//
// Threads: the preview thread writes incoming rows while the main thread
// reprocesses the copy or makes the image to show; one mutex guards every
// buffer, so the main thread never reads rows being written. The store is
// shared (std::shared_ptr) with a running preview, which may outlive the
// window.
#pragma once

#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "mac_Scanner/scannermanager/scanrecords.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class VXQD7176_ScanImgSetting;
struct Struct_DeviceInfo;

namespace vx::twain {

// The image settings the adjustment chain applies, read whole from the
// settings object.
struct AdjustSettings
{
    int colorMode = 2; // 0 black and white, 1 gray, 2 colour, 3 automatic colour
    bool descreen = false;
    double gamma = 1.0;
    int fadecorrect = 0;
    ST_CHANNEL toneCurve{}, brightness{}, contrast{};
    bool isHalfTone = false;
    int threshold = 127;
    double bwGamma = 1.0; // the device's black-and-white gamma / 10

    static AdjustSettings From(const VXQD7176_ScanImgSetting& settings,
                               const Struct_DeviceInfo* device);
};

// doImgAdjustWithData: the settings applied in place to 24-bit rows (red,
// green, blue). Gray and colour: descreen, gamma, fading correction (colour
// only), tone curves, brightness and contrast, and for gray the red and blue
// bytes made equal to green. Black and white: the halftone from startRow at
// dpi, or the device's black-and-white gamma and the threshold.
void DoImgAdjust(const AdjustSettings& settings, std::uint8_t* data, ST_Img img, unsigned startRow,
                 int dpi);

// Row bytes of a 24-bit image: ((width x 3 + 3) / 4) x 4.
std::size_t PreviewRowBytes(int width);

class PreviewStore
{
public:
    static constexpr std::size_t kBufferBytes = 16777216;

    PreviewStore();
    PreviewStore(const PreviewStore&) = delete;
    PreviewStore& operator=(const PreviewStore&) = delete;

    // Reads the sample picture (a 24- or 32-bit PNG; another depth leaves the
    // sample blank); false when it cannot be read or would not fit the buffers.
    bool loadSample(const QString& path);
    QSize sampleSize() const;
    // The sample into both buffers (resetPreviewImage's copy).
    void resetToSample();

    // A preview page of width x height begins: both buffers white over its
    // rows (lines past the buffers' size are dropped). Answers the lines kept.
    int beginPage(int width, int height);
    // One chunk of processed rows (phase 13) into both buffers from its first
    // row on, the adjusted copy run through the chain at the preview's next
    // starting row. Chunks past the page, or of another depth than 24 bits,
    // are dropped; false then.
    // bytesPerPixel: the job's (3 for the colour preview).
    bool addChunk(const ScanedBandStruct& band, int bytesPerPixel, const AdjustSettings& settings,
                  int dpi);

    // processPreviewImage's steps 2 to 4: buffer 2 over buffer 1, adjusted
    // from the reprocessing's starting row, which then grows by the height.
    void reprocess(const AdjustSettings& settings, int dpi);
    // The image of buffer 1 (a deep copy); null for an empty image.
    QImage adjustedImage() const;
    QSize imageSize() const;
    // The histogram of buffer 1 into histogram.
    void computeHistogram(_Histogram* histogram) const;

    // The two process-wide starting rows of the halftone: one grows with
    // every preview chunk, the other with every reprocessing.
    static int previewStartRow();
    static int reprocessStartRow();
    static void resetStartRowsForTesting();

private:
    mutable std::mutex m_mutex;           // guards everything below
    std::vector<std::uint8_t> m_adjusted; // buffer 1
    std::vector<std::uint8_t> m_raw;      // buffer 2
    int m_width = 0, m_height = 0;        // imageSize
    std::vector<std::uint8_t> m_sample;
    int m_sampleWidth = 0, m_sampleHeight = 0;
};

} // namespace vx::twain
