// VXQD7176_ScanImgSetting: the user's current scan choices (source, colour
// mode, resolution, scan size, image processing, adjustments, edge fill).
// One shared instance serves the whole data source: the scan window writes
// it before every scan and preview, capability negotiation writes the
// colour mode and resolution, and the scan start reads it into the job's
// settings. Every property is read and written under the object's lock, so
// the host's thread, the windows and the scan thread may all use it; the
// four-channel values are read and written whole.
//
// The archive form (encodeWithCoder / initWithCoder) is a property-list
// dictionary keyed by property name that keeps exactly: the source, colour
// mode, resolution and scan size, descreen, fading and rotation, the
// switches autoDeskew, autoCrop, denoise, sideToSideScan and
// removeBackground, gamma and threshold, and brightness, contrast and tone
// curve (arrays of four numbers: gray, red, green, blue). A decoded object
// starts from zero, not from the defaults, so every other property is 0.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/imgeffectwrap.h"

class VXQD7176_ScanImgSetting
{
public:
    // init: the fresh values (colour mode 2, resolution index 4, colour
    // correction 2, fills 0, the device defaults below).
    VXQD7176_ScanImgSetting();
    ~VXQD7176_ScanImgSetting() = default;
    VXQD7176_ScanImgSetting(const VXQD7176_ScanImgSetting&) = delete;
    VXQD7176_ScanImgSetting& operator=(const VXQD7176_ScanImgSetting&) = delete;

    // The shared instance, made on first use and kept for the process.
    static VXQD7176_ScanImgSetting& currentScanImgSetting();

#define VX_SETTING(Type, name, setter)                                                             \
    Type name() const                                                                              \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_mutex);                                                 \
        return m_##name;                                                                           \
    }                                                                                              \
    void setter(Type value)                                                                        \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_mutex);                                                 \
        m_##name = value;                                                                          \
    }
    VX_SETTING(std::uint8_t, scanSource, setScanSource) // 0 flatbed, feeder sources after
    VX_SETTING(std::uint8_t, colorMode, setColorMode)   // 0 black and white, 1 gray, 2 colour
    VX_SETTING(std::uint8_t, resolution, setResolution) // index of the resolution table
    VX_SETTING(std::uint8_t, scanSize, setScanSize)     // paper index
    VX_SETTING(std::int8_t, descreen, setDescreen)
    VX_SETTING(std::int32_t, fadecorrect, setFadecorrect) // fading correction level
    VX_SETTING(std::int32_t, rotation, setRotation)       // rotation index
    VX_SETTING(ST_CHANNEL, brightness, setBrightness)     // gray, red, green, blue
    VX_SETTING(ST_CHANNEL, contrast, setContrast)
    VX_SETTING(double, gamma, setGamma)               // 1.0: none
    VX_SETTING(std::int32_t, threshold, setThreshold) // black-and-white threshold
    VX_SETTING(std::int8_t, isHalfTone, setIsHalfTone)
    VX_SETTING(std::int8_t, isMergeScan, setIsMergeScan)
    VX_SETTING(ST_CHANNEL, toneCurve, setToneCurve) // tone-curve choice per channel
    VX_SETTING(std::int8_t, autoDeskew, setAutoDeskew)
    VX_SETTING(std::int8_t, autoCrop, setAutoCrop)
    VX_SETTING(std::int8_t, blankPage, setBlankPage)
    VX_SETTING(std::int8_t, fillHole, setFillHole)
    VX_SETTING(std::int8_t, autoDetectADFSize, setAutoDetectADFSize)
    VX_SETTING(std::int8_t, denoise, setDenoise)
    VX_SETTING(std::int8_t, removeBackground, setRemoveBackground)
    VX_SETTING(std::int32_t, orientation, setOrientation)
    VX_SETTING(std::int32_t, colorCorrection, setColorCorrection)
    VX_SETTING(std::int32_t, PaperSize, setPaperSize) // paper size index of the window
    VX_SETTING(std::int32_t, sideToSideScan, setSideToSideScan)
    VX_SETTING(float, topPixelToFill, setTopPixelToFill) // edge fill, millimetres
    VX_SETTING(float, leftPixelToFill, setLeftPixelToFill)
    VX_SETTING(float, bottomPixelToFill, setBottomPixelToFill)
    VX_SETTING(float, rightPixelToFill, setRightPixelToFill)
#undef VX_SETTING

    // The preview's histogram, owned by the object (zeroed when it is made).
    _Histogram* histogram() const { return m_histogram.get(); }

    // Source, colour mode, resolution, scan size, the seven switches,
    // orientation, colour correction, paper size and side-to-side scan back to
    // their fresh values; the four fills to 2.5 mm.
    void resetBasicSetting();
    // 1: image processing, brightness and contrast, tone curve, gamma and
    // threshold; 0: the threshold; anything else: nothing.
    void resetAdvancedSetting(int what);
    void resetImageProcess(); // descreen, fading, rotation
    void resetBrightnessContrast();
    // 0 gamma, 1 threshold, 2 both, to the device defaults; else nothing.
    void resetGammaThreshold(int what);
    void resetToneCurve();

    // Takes the defaults of a device record (paper size, gamma / 10,
    // threshold, halftone, orientation) for objects made or reset from now on.
    static void getDefaultValue(const Struct_DeviceInfo* device);

    static std::vector<double> arrayWithChannel(ST_CHANNEL channel);
    // The first four numbers (missing ones count 0).
    static ST_CHANNEL channelWithArray(const std::vector<double>& values);

    // The archive: writes into a dictionary node, reads from one (a node
    // that is not a dictionary reads as an empty archive).
    void encodeWithCoder(plist_t dictionary) const;
    static std::unique_ptr<VXQD7176_ScanImgSetting> initWithCoder(plist_t dictionary);
    // Writes the shared instance's archive to "kn0855.archive" in the data
    // source's private folder; false when it cannot be written.
    static bool archiverSetting();

private:
    struct Zero
    {};
    explicit VXQD7176_ScanImgSetting(Zero);

    mutable std::mutex m_mutex; // guards every value below
    std::uint8_t m_scanSource = 0;
    std::uint8_t m_colorMode = 0;
    std::uint8_t m_resolution = 0;
    std::uint8_t m_scanSize = 0;
    std::int8_t m_descreen = 0;
    std::int32_t m_fadecorrect = 0;
    std::int32_t m_rotation = 0;
    ST_CHANNEL m_brightness{};
    ST_CHANNEL m_contrast{};
    double m_gamma = 0;
    std::int32_t m_threshold = 0;
    std::int8_t m_isHalfTone = 0;
    std::int8_t m_isMergeScan = 0;
    ST_CHANNEL m_toneCurve{};
    std::int8_t m_autoDeskew = 0;
    std::int8_t m_autoCrop = 0;
    std::int8_t m_blankPage = 0;
    std::int8_t m_fillHole = 0;
    std::int8_t m_autoDetectADFSize = 0;
    std::int8_t m_denoise = 0;
    std::int8_t m_removeBackground = 0;
    std::int32_t m_orientation = 0;
    std::int32_t m_colorCorrection = 0;
    std::int32_t m_PaperSize = 0;
    std::int32_t m_sideToSideScan = 0;
    float m_topPixelToFill = 0;
    float m_leftPixelToFill = 0;
    float m_bottomPixelToFill = 0;
    float m_rightPixelToFill = 0;
    std::unique_ptr<_Histogram> m_histogram;
};

// The notice callback of the adjustment panels' "BNRHistogramChanged":
// asks the observer (the scan window) to reprocess its preview.
class PreviewReprocessor
{
public:
    virtual ~PreviewReprocessor() = default;
    virtual void processPreviewImage() = 0;
};
void settingChangedNotificationCallback(void* center, void* observer, const char* name,
                                        const void* object, const void* userInfo);
