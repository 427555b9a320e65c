/*
 * Builds, resets and archives a set of scan choices. Fresh objects and resets take part of their
 * values from one process-wide record of device defaults, so getDefaultValue has to run before an
 * object is made or reset for its numbers to count there. Encoding copies the fields through small
 * helpers into a property-list dictionary, and decoding runs the other way into an object that
 * starts from zero. One mutex guards the defaults and another sits in each object; the code here
 * takes them one after the other, not nested, so no lock order has to be kept.
 */
#include "mac_Scanner/twain/scanimgsetting.h"

#include "mac_Scanner/twain/dsprivate.h"
#include "platform/twain/plist.h"

namespace {

// The device defaults of init and the resets; getDefaultValue replaces them.
struct DeviceDefaults
{
    std::int32_t paperSize = 0;
    double gamma = 1.0;
    std::int32_t threshold = 127;
    std::int8_t halftone = 0;
    std::int32_t orientation = 0;
};
std::mutex g_defaultsMutex; // guards g_defaults
DeviceDefaults g_defaults;

// Hands out a copy made under the lock, so a caller gets five values of the same device even while
// getDefaultValue is replacing them.
DeviceDefaults Defaults()
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

constexpr std::uint8_t kFreshColorMode = 2;
constexpr std::uint8_t kFreshResolution = 4; // 300 dpi
constexpr std::int32_t kFreshColorCorrection = 2;
// Only resetBasicSetting applies this width; a newly made object has fills of 0.
constexpr float kResetFillMm = 2.5f;

void PutInteger(plist_t dict, const char* key, std::int64_t value)
{
    // The dictionary takes ownership of the new node, so nothing here frees it. The same holds for
    // the array and its elements in PutChannel.
    plist_dict_set_item(dict, key, vx::twain::PlistNewInteger(value));
}

void PutChannel(plist_t dict, const char* key, ST_CHANNEL channel)
{
    plist_t array = plist_new_array();
    for (double v : VXQD7176_ScanImgSetting::arrayWithChannel(channel))
        plist_array_append_item(array, vx::twain::PlistNewInteger(std::int64_t(v)));
    plist_dict_set_item(dict, key, array);
}

// A number of the archive, 0 when missing or not a number (a missing object
// answers 0 to every value message).
double Number(plist_t dict, const char* key)
{
    return vx::twain::PlistNumber(vx::twain::PlistDictItem(dict, key)).value_or(0.0);
}

ST_CHANNEL Channel(plist_t dict, const char* key)
{
    std::vector<double> values;
    plist_t array = vx::twain::PlistDictItem(dict, key);
    // Anything but an array leaves the list empty, which channelWithArray turns into four zeros.
    if (array && plist_get_node_type(array) == PLIST_ARRAY) {
        // An element that is not a number still takes its place as 0, so the colours after it do
        // not shift.
        for (std::uint32_t i = 0; i < plist_array_get_size(array); ++i)
            values.push_back(vx::twain::PlistNumber(plist_array_get_item(array, i)).value_or(0.0));
    }
    return VXQD7176_ScanImgSetting::channelWithArray(values);
}

} // namespace

VXQD7176_ScanImgSetting::VXQD7176_ScanImgSetting(Zero) : m_histogram(std::make_unique<_Histogram>())
{
}

VXQD7176_ScanImgSetting::VXQD7176_ScanImgSetting() : VXQD7176_ScanImgSetting(Zero{})
{
    const DeviceDefaults d = Defaults();
    m_colorMode = kFreshColorMode;
    m_resolution = kFreshResolution;
    m_scanSize = std::uint8_t(d.paperSize);
    m_gamma = d.gamma;
    m_threshold = d.threshold;
    m_isHalfTone = d.halftone;
    m_orientation = d.orientation;
    m_colorCorrection = kFreshColorCorrection;
}

VXQD7176_ScanImgSetting& VXQD7176_ScanImgSetting::currentScanImgSetting()
{
    // Never destroyed, so threads still running at process exit can go on using it. It picks up
    // the defaults in force at the first call; a later getDefaultValue reaches it only through a
    // reset.
    static VXQD7176_ScanImgSetting* shared = new VXQD7176_ScanImgSetting; // kept for the process
    return *shared;
}

void VXQD7176_ScanImgSetting::resetBasicSetting()
{
    // Copied before m_mutex is taken, so that the two locks are not held together.
    const DeviceDefaults d = Defaults();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scanSource = 0;
    m_colorMode = kFreshColorMode;
    m_resolution = kFreshResolution;
    m_scanSize = std::uint8_t(d.paperSize);
    m_autoDeskew = m_autoCrop = m_blankPage = m_fillHole = 0;
    m_autoDetectADFSize = m_denoise = m_removeBackground = 0;
    m_orientation = d.orientation;
    m_colorCorrection = kFreshColorCorrection;
    m_PaperSize = 0;
    m_sideToSideScan = 0;
    m_topPixelToFill = m_leftPixelToFill = m_bottomPixelToFill = m_rightPixelToFill = kResetFillMm;
}

// Takes no lock itself: each reset it calls locks m_mutex, which is not recursive, so holding it
// here would deadlock. The argument is numbered differently from that of resetGammaThreshold: 0
// here becomes 1 there (threshold alone), and 1 becomes 2 (both).
void VXQD7176_ScanImgSetting::resetAdvancedSetting(int what)
{
    if (what == 1) {
        resetImageProcess();
        resetBrightnessContrast();
        resetToneCurve();
        resetGammaThreshold(2);
    } else if (what == 0) {
        resetGammaThreshold(1);
    }
}

void VXQD7176_ScanImgSetting::resetImageProcess()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_descreen = 0;
    m_fadecorrect = 0;
    m_rotation = 0;
}

void VXQD7176_ScanImgSetting::resetBrightnessContrast()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_brightness = ST_CHANNEL{};
    m_contrast = ST_CHANNEL{};
}

void VXQD7176_ScanImgSetting::resetGammaThreshold(int what)
{
    const DeviceDefaults d = Defaults();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (what == 0 || what == 2)
        m_gamma = d.gamma;
    if (what == 1 || what == 2)
        m_threshold = d.threshold;
}

void VXQD7176_ScanImgSetting::resetToneCurve()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toneCurve = ST_CHANNEL{};
}

void VXQD7176_ScanImgSetting::getDefaultValue(const Struct_DeviceInfo* device)
{
    // Held over all five stores, so Defaults cannot return a mix of two devices.
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults.paperSize = vendor_default_papersize(device);
    // The record counts gamma in tenths: 18 becomes 1.8, and the floating-point divisor keeps the
    // fraction.
    g_defaults.gamma = vendor_default_gamma(device) / 10.0;
    g_defaults.threshold = vendor_default_threshold(device);
    g_defaults.halftone = std::int8_t(vendor_default_halftone(device));
    g_defaults.orientation = vendor_default_orientation(device);
}

std::vector<double> VXQD7176_ScanImgSetting::arrayWithChannel(ST_CHANNEL channel)
{
    return {double(channel.gray), double(channel.red), double(channel.green), double(channel.blue)};
}

ST_CHANNEL VXQD7176_ScanImgSetting::channelWithArray(const std::vector<double>& values)
{
    // The conversion drops any fraction, and a position past the end gives 0: {7, 8} becomes gray
    // 7, red 8, green 0, blue 0.
    const auto at = [&](std::size_t i) { return i < values.size() ? std::int32_t(values[i]) : 0; };
    return ST_CHANNEL{at(0), at(1), at(2), at(3)};
}

void VXQD7176_ScanImgSetting::encodeWithCoder(plist_t dict) const
{
    // One lock over the whole encoding makes the archive a snapshot of a single moment. The fields
    // are read directly because the getters lock the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    PutInteger(dict, "scanSource", m_scanSource);
    PutInteger(dict, "colorMode", m_colorMode);
    PutInteger(dict, "resolution", m_resolution);
    PutInteger(dict, "scanSize", m_scanSize);
    PutInteger(dict, "descreen", m_descreen);
    PutInteger(dict, "fadecorrect", m_fadecorrect);
    PutInteger(dict, "rotation", m_rotation);
    PutInteger(dict, "autoDeskew", m_autoDeskew);
    PutInteger(dict, "autoCrop", m_autoCrop);
    PutInteger(dict, "denoise", m_denoise);
    PutInteger(dict, "sideToSideScan", m_sideToSideScan);
    PutInteger(dict, "removeBackground", m_removeBackground);
    // Stored as a real, since an integer node would lose the fraction of a gamma such as 1.8.
    plist_dict_set_item(dict, "gamma", plist_new_real(m_gamma));
    PutInteger(dict, "threshold", m_threshold);
    PutChannel(dict, "brightness", m_brightness);
    PutChannel(dict, "contrast", m_contrast);
    PutChannel(dict, "toneCurve", m_toneCurve);
}

std::unique_ptr<VXQD7176_ScanImgSetting> VXQD7176_ScanImgSetting::initWithCoder(plist_t dict)
{
    // The constructor is private and out of reach of std::make_unique, hence the plain new. No
    // lock is needed below, as no other thread knows the object yet.
    std::unique_ptr<VXQD7176_ScanImgSetting> s(new VXQD7176_ScanImgSetting(Zero{}));
    // The 8-bit values come back as charValue does: the number's low byte.
    const auto byte = [&](const char* key) {
        // 200 passes through int8_t as -56 and returns to 200 as uint8_t; 256 would give 0.
        return std::uint8_t(std::int8_t(std::int64_t(Number(dict, key))));
    };
    // Any non-zero number counts as on, so a stored 5 reads back as 1.
    const auto flag = [&](const char* key) { return Number(dict, key) != 0 ? 1 : 0; };
    s->m_scanSource = byte("scanSource");
    s->m_colorMode = byte("colorMode");
    s->m_resolution = byte("resolution");
    s->m_scanSize = byte("scanSize");
    s->m_descreen = std::int8_t(std::int32_t(Number(dict, "descreen")));
    s->m_fadecorrect = std::int32_t(Number(dict, "fadecorrect"));
    s->m_rotation = std::int32_t(Number(dict, "rotation"));
    s->m_autoDeskew = std::int8_t(flag("autoDeskew"));
    s->m_autoCrop = std::int8_t(flag("autoCrop"));
    s->m_denoise = std::int8_t(flag("denoise"));
    s->m_sideToSideScan = flag("sideToSideScan");
    s->m_removeBackground = std::int8_t(flag("removeBackground"));
    s->m_gamma = Number(dict, "gamma");
    s->m_threshold = std::int32_t(Number(dict, "threshold"));
    s->m_brightness = Channel(dict, "brightness");
    s->m_contrast = Channel(dict, "contrast");
    s->m_toneCurve = Channel(dict, "toneCurve");
    return s;
}

bool VXQD7176_ScanImgSetting::archiverSetting()
{
    const std::string folder = DataSourcePrivateFolder();
    if (folder.empty())
        return false;
    // Owns the dictionary and everything encoded into it, whether or not the write succeeds.
    vx::twain::PlistPtr dict(plist_new_dict());
    currentScanImgSetting().encodeWithCoder(static_cast<plist_t>(dict.get()));
    return vx::twain::WritePlistFile(folder + "/kn0855.archive", static_cast<plist_t>(dict.get()),
                                     true);
}

void settingChangedNotificationCallback(void*, void* observer, const char*, const void*,
                                        const void*)
{
    // A cast from void* adjusts nothing, so the registered pointer must be the address of the
    // PreviewReprocessor part of the observer.
    if (observer)
        static_cast<PreviewReprocessor*>(observer)->processPreviewImage();
}
