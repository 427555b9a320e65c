// CTScanner_M: what differs from CTScanner on the host's and the scan
// thread's side: the model groups, the resolution choice with scaling, the
// scan window and its limits, the size refusal, the feeder pre-check, the
// resolution rewrite of the settings, the long flatbed waits, the duplex
// back-side spool file and the manual-duplex wait. The page side lives in
// mpage.cpp.
#include "mac_Scanner/swlld/header/tscanner_m.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mac_Scanner/swlld/core/enginekind.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/search/searchmfp.h"
#include "platform/base/endian.h"
#include "platform/base/winport.h"

using shwire::SCAN_DATA_HEADER;
using shwire::SCAN_HEADER;
using shwire::SCAN_JOB_SETTINGS;

namespace {

// Above 1200 dpi no page may be larger than this many bytes.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t(2048) << 20;

// Bytes a pixel takes on the wire for a raw data type.
unsigned int WireDepth(std::uint32_t dataType)
{
    if (dataType == 1)
        return 4; // X,R,G,B
    // Any type other than 1 falls through to three bytes for colour or one for the rest.
    // cmdReadImageData multiplies this by rows and pixels to check a packet's byte count.
    return shwire::IsColourDataType(dataType) ? 3 : 1;
}

// The match ignores case and may start anywhere in the name, so a longer name that contains the
// model code matches as well.
bool NameHas(const std::string& name, const char* model)
{
    return stristr(name.c_str(), model) != nullptr;
}

} // namespace

// A null result means either that the platform type belongs to another engine or that the
// allocation failed; the caller cannot tell the two apart.
IScanner* MakeMEngine(unsigned char platformType, const EngineDeps& deps)
{
    if (EngineKindFor(platformType) != EngineKind::M)
        return nullptr;
    return new (std::nothrow) CTScanner_M(deps);
}

// A piece size of 0 in deps selects the default of 104857600 bytes, which is 100 MiB. The page
// buffer limit is taken over as it is given.
CTScanner_M::CTScanner_M(const EngineDeps& deps)
    : CTScanner(deps),
      m_scalePieceBytes(deps.scalePieceBytes != 0 ? deps.scalePieceBytes : 104857600),
      m_pageBufferLimit(deps.pageBufferLimit)
{
}

CTScanner_M::~CTScanner_M()
{
    // The threads end before the members they use go away.
    m_bCancel = true;
    // This cannot be left to the base destructor: by then the members of this class are gone and
    // virtual calls no longer reach its overrides.
    m_state = State_Stop;
    if (m_stream)
        m_stream->Close();
    // The join comes before the spool file is removed, because the scan thread writes to that file
    // and also replaces it.
    JoinThreads();
    RemoveBackFile();
}

unsigned int CTScanner_M::Open(tagDevice* device)
{
    // The base opens first. When it fails, the name, address, ids and group flags below keep their
    // former values.
    const unsigned int ret = CTScanner::Open(device);
    if (ret != 0)
        return ret;
    // strnlen bounds the copy, so a field filled to its last byte without a terminator is still
    // read only within its array.
    m_modelName.assign(device->modelName, strnlen(device->modelName, sizeof device->modelName));
    m_address.assign(device->address, strnlen(device->address, sizeof device->address));
    if (m_bUSB) {
        // The ids are kept for GetDeviceAbility, which looks up the model name by them.
        m_vid = device->vendorId;
        m_pid = device->productId;
    }
    // The model groups by name; the USB product ids of these models belong
    // to the device list's configuration, which lists none of them.
    m_bLongFlatbed = device->platformType == 10 && NameHas(m_modelName, "KS0855AD");
    // Cleared first, so that opening another device with the same engine does not inherit the
    // group. KS0855AD on platform 10 is in this group and in the long flatbed one.
    m_bPlatform10Group = false;
    if (device->platformType == 10)
        for (const char* model :
             {"KS0855AD", "KS0775AD", "KS0770AD", "KS0765AD", "KS0730AD", "KS0763AD"})
            m_bPlatform10Group = m_bPlatform10Group || NameHas(m_modelName, model);
    return 0;
}

unsigned int CTScanner_M::Close()
{
    // The base closes first, since the spool file and the page buffer are used by the job's
    // threads. Both are released even when the base reports an error, and that error is what the
    // caller gets.
    const unsigned int ret = CTScanner::Close();
    RemoveBackFile();
    FreeImageBuffer();
    return ret;
}

// ---------------------------------------------------------------- parameters

void CTScanner_M::ChooseResolution(int resX, int scanSrc)
{
#if VX_SCANLIB_FULL
    // The feeder has no 1200 dpi of its own, so 1200 is native on the flatbed only. A native
    // resolution is passed through without scaling.
    const bool native = resX == 75 || resX == 150 || resX == 300 || resX == 600 ||
                        (resX == 1200 && scanSrc == SCANSRC_FLATBED);
    m_bImageScale = !native;
    // Examples of the choice: 100 becomes 150 and 200 becomes 300 from either source, while a
    // feeder page asked for at 400 or at 1200 is scanned at 600.
    if (native)
        m_nResMFP = resX;
    else if (resX < 150)
        m_nResMFP = 150;
    else if (resX < 300)
        m_nResMFP = 300;
    else if (scanSrc != SCANSRC_FLATBED)
        m_nResMFP = 600;
    else
        m_nResMFP = resX < 600 ? 1200 : 600;
    // The page size moves to the device's resolution in 64-bit products. A request of 1700 x 2200
    // at 200 dpi gives 2550 x 3300 at 300 dpi, and the width is then rounded up to a multiple of
    // 4, so 2552 x 3300.
    if (m_bImageScale) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter: not support resution(%d)", resX);
        const std::uint64_t w = std::uint64_t(m_nResMFP) * m_param.Width / std::max(resX, 1);
        m_inWidth = static_cast<unsigned int>((w + 3) / 4 * 4);
        m_inLength =
            static_cast<unsigned int>(std::uint64_t(m_nResMFP) * m_inLength / std::max(resX, 1));
    }
    // These are set for native resolutions too, where they simply equal the padded width and the
    // length computed by SetScanParameter.
    m_iWidthMFP = m_inWidth;
    m_iHeightMFP = m_inLength;
    LldLog(m_log,
           "CTScanner_A3::SetScanParameter: m_bImageScale=%d, m_nResMFP=%d, m_inWidth=%d, "
           "m_inLength=%d\n",
           m_bImageScale ? 1 : 0, m_nResMFP, static_cast<int>(m_inWidth),
           static_cast<int>(m_inLength));
#else
    // The second build always asks the device for the resolution requested.
    (void)resX;
    (void)scanSrc;
#endif
}

void CTScanner_M::SetMWindow(int resX, std::uint32_t startX, std::uint32_t startY, int scanSrc)
{
    // The window is in hundredths of an inch. The start is given in pixels of the requested
    // resolution and so divides by res, while m_inWidth and m_inLength are in device pixels and
    // divide by R. Mixing the two would shift or stretch the window whenever scaling is on.
    const std::int64_t res = std::max(resX, 1);
    const std::int64_t R = ImageScaleOn() ? ResMFP() : res;
    const std::int64_t left = std::int64_t(startX) * 100 / res;
    const std::int64_t top = std::int64_t(startY) * 100 / res;
    // The start is rounded down and the extent up, so the window never comes out narrower than the
    // pixels asked for. A width of 2552 at 300 dpi is 850.67 hundredths and becomes 851, to which
    // left is added.
    const std::int64_t right = (std::int64_t(m_inWidth) * 100 + R - 1) / R + left;
    const std::int64_t bottom = (std::int64_t(m_inLength) * 100 + R - 1) / R + top;
    const bool feeder = scanSrc >= 1 && scanSrc <= 3;
    // 1169 hundredths is the height of an A4 page; the long flatbed reaches 1400, which is 14
    // inches.
    const int flatbedHeight = m_bLongFlatbed ? 1400 : 1169;
    SetWindow(left, top, right, bottom, feeder ? 850 : 853, feeder ? 1500 : flatbedHeight,
              scanSrc == 1 ? 850 : 853, scanSrc == 1 ? 1500 : flatbedHeight);
    LldLog(m_log, "CTScanner_M::SetScanParameter:  top  (%d), left(%d), right  (%d), bottom(%d)\n",
           static_cast<int>(m_settings.scan_window.top),
           static_cast<int>(m_settings.scan_window.left),
           static_cast<int>(m_settings.scan_window.right),
           static_cast<int>(m_settings.scan_window.bottom));
}

namespace {
std::uint32_t SourceBitsM(int scanSrc, std::uint32_t previous)
{
    // The manual duplex value is the flatbed and feeder bits together, and automatic choice has no
    // bit at all. An unknown source leaves the previous bits in place. BeforeSettings tests for
    // these same values.
    switch (scanSrc) {
    case SCANSRC_FLATBED:
        return 0x100;
    case SCANSRC_ADF:
        return 0x200;
    case SCANSRC_ADF_DUPLEX:
        return 0x400;
    case SCANSRC_ADF_MANUAL_DUPLEX:
        return 0x300;
    case SCANSRC_AUTO:
        return 0;
    default:
        return previous;
    }
}
} // namespace

std::uint64_t CTScanner_M::PageLimitBytes() const
{
    // This is the size of the page handed to the host, not of the one the device scans. The
    // product needs 64 bits: lines of 122400 bytes by 52800 rows make 6462720000. It has a meaning
    // only once SetScanParameter has set the sizes.
    return std::uint64_t(m_iLineBytesOut) * m_outLenght;
}

unsigned int CTScanner_M::SetScanParameter(tagScanParameter* param)
{
    if (param == nullptr)
        return lld::ERROR_ParameterInvalid;
    LldLog(m_log, "CTScanner_M::SetScanParameter: src=%d, mode=%d, res=%d, size=%ux%u\n",
           param->scanSrc, param->colorMode, param->resX, param->Width, param->Height);
    if (!CorrectParameters(*param))
        return 0;
    tagScanParameter& p = *param;
    m_param = p;
    // At least 1, because the resolution is used as a divisor further on.
    const int resX = std::max<int>(p.resX, 1);
    m_nRes = resX;
    m_colorMode = p.colorMode;
    m_nScanSrc = p.scanSrc;
    m_outWidth = p.Width;
    m_outLenght = p.Height;

    // Black and white from the feeder with a paper size: the device scans
    // the paper (sizes in 1/100 mm; products in 64 bits, rounded down).
    std::uint64_t w = p.Width, h = p.Height;
    // The paper size replaces the requested one only when the lookup returns 0. A4 is 21000 x
    // 29700, so at 300 dpi it gives 21000 * 300 / 2540 = 2480 pixels by 3507 rows.
    int pw = 0, ph = 0;
    if (p.colorMode == LLD_COLOR_BW && p.scanSrc != SCANSRC_FLATBED && p.PaperSize != 0 &&
        m_imageEffect.GetPaperSize2(static_cast<int>(p.PaperSize), pw, ph) == 0) {
        w = std::uint64_t(pw) * resX / 2540;
        h = std::uint64_t(ph) * resX / 2540;
    }
    // The width goes up to the next multiple of 4 and the length is at least 96 rows, however
    // small the request. ChooseResolution may still change both.
    m_inWidth = static_cast<unsigned int>((w + 3) / 4 * 4);
    m_inLength = static_cast<unsigned int>(std::max<std::uint64_t>(h, 96));
    // This has to come before the resolution setting, the window and the line sizes, which all
    // read what it decides.
    ChooseResolution(resX, p.scanSrc);

    // Only the source bits are exchanged; the other flags stay as they were.
    m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) |
                       SourceBitsM(p.scanSrc, m_settings.flags & shwire::kFlagSourceMask);
    m_bManualSource = p.scanSrc == SCANSRC_ADF_MANUAL_DUPLEX;
    // Black and white is asked of the device as the same colour type as gray.
    m_settings.ColorType = p.colorMode == LLD_COLOR_BW || p.colorMode == LLD_COLOR_GRAY ? 0 : 1;
    m_settings.Resolution = static_cast<std::uint32_t>(ImageScaleOn() ? ResMFP() : resX);
    SetMWindow(resX, p.startX, p.startY, p.scanSrc);
    // The sizes must be final here. The pool size and the page buffer below are computed from the
    // line bytes that hold after this call.
    SetLineSizesAndPools(p.colorMode, p.scanSrc, true);
    // Room for one chunk record a line.
    m_DataPoolFormMFP.SetDataSize(
        static_cast<unsigned long>(std::uint64_t(m_inLength) * (m_iLineBytesIn + 36)));
    // A flatbed scan with ImageMerge set is marked like a feeder scan in both pools.
    const char feederFlag = p.scanSrc != SCANSRC_FLATBED || p.ImageMerge ? 1 : 0;
    m_DataPoolToTwain.SetScanSource(feederFlag);
    m_DataPoolFormMFP.SetScanSource(feederFlag);
    // An oversized page is only logged here and the call still returns 0; StartScan makes the same
    // test and refuses the job. Exactly 1200 dpi is not tested, and a page of exactly the limit
    // passes.
    if (resX > 1200 && PageLimitBytes() > kMaxPageBytes)
        LldLog(m_log,
               "CTScanner_M::SetScanParameter: unsupport scan size(%llu > %llu) when dpi=%d\n",
               static_cast<unsigned long long>(PageLimitBytes()),
               static_cast<unsigned long long>(kMaxPageBytes), resX);
    // The page buffer, made now so that a machine short of memory says so
    // before the job. A page to be refused at StartScan gets none.
    else if (!m_pImageBuffer) {
        // The base size is the device page with room for 32 more rows and 164 more bytes in each
        // line.
        std::uint64_t bytes = (std::uint64_t(m_inLength) + 32) * (m_iLineBytesIn + 164);
#if VX_SCANLIB_FULL
        // Below 1200 dpi the scaled page must fit in this buffer as well, so the larger of the two
        // sizes is taken. From 1200 dpi on, scaling works in slices, so the buffer has to hold the
        // unscaled device page instead, at three bytes a pixel or one.
        if (m_bImageScale && resX < 1200)
            bytes = std::max(bytes, (std::uint64_t(m_outLenght) + 4) * (m_iLineBytesOut + 164));
        else if (m_bImageScale)
            bytes = std::max(
                bytes, (std::uint64_t(m_iHeightMFP) + 4) *
                           (std::uint64_t(m_iWidthMFP) * (m_nBitsPerPixel == 24 ? 3 : 1) + 164));
#endif
        // Nothing needs to be kept from an earlier page, hence the 0. On failure the settings made
        // above stay changed although an error is returned.
        if (!GrowImageBuffer(bytes, 0)) {
            LldLog(m_log, "CTScanner_M::SetScanParameter:m_pImageBuffer(%llu) == NULL\n",
                   static_cast<unsigned long long>(bytes));
            LldLog(m_log, "CTScanner_M::SetScanParameter: mERROR_NoEnoughMemory and Abort Scan\n");
            return lld::ERROR_NoEnoughMemory;
        }
    }
    // m_param was copied from p near the top, so this hands the caller any depth that a step in
    // between has put there.
    p.bitDepth = m_param.bitDepth;
    ApplyAdjustments(p);
    return 0;
}

// This form takes a rectangle in pixels and ignores the unnamed arguments. It leaves m_param alone
// and makes no page buffer, which StartScan then does. The width is not rounded to a multiple of
// 4.
unsigned int CTScanner_M::SetScanParameter(int resX, int, int colorMode, unsigned int startX,
                                           unsigned int startY, unsigned int endX,
                                           unsigned int endY, int, int scanSrc)
{
    // An end at or before the start gives 0 rather than an unsigned difference that wraps to a
    // huge size.
    m_outWidth = endX > startX ? endX - startX : 0;
    m_outLenght = endY > startY ? endY - startY : 0;
    m_inWidth = m_outWidth;
    m_inLength = std::max<unsigned int>(m_outLenght, 96);
    m_nRes = std::max(resX, 1);
    m_colorMode = colorMode;
    m_nScanSrc = scanSrc;
#if VX_SCANLIB_FULL
    // Cleared because an earlier call of the other form may have left scaling on, and the window
    // and device resolution would then use the old m_nResMFP.
    m_bImageScale = false;
#endif
    m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) |
                       SourceBitsM(scanSrc, m_settings.flags & shwire::kFlagSourceMask);
    m_bManualSource = scanSrc == SCANSRC_ADF_MANUAL_DUPLEX;
    m_settings.ColorType = colorMode == LLD_COLOR_BW || colorMode == LLD_COLOR_GRAY ? 0 : 1;
    m_settings.Resolution = static_cast<std::uint32_t>(m_nRes);
    SetMWindow(m_nRes, startX, startY, scanSrc);
    SetLineSizesAndPools(colorMode, scanSrc, false);
    return 0;
}

unsigned int CTScanner_M::GetDeviceAbility(tagScannerAbility* ability)
{
    LldLog(m_log, "CTScanner_M::GetDeviceAbility\n");
    if (ability == nullptr)
        return lld::ERROR_NULL_Point;
    // This name is only a fallback for an engine that has not learned one; a successful lookup
    // below replaces it.
    std::string name = m_modelName.empty() ? std::string("KT0505DN") : m_modelName;
    // A network device names itself in answer to an SLP query; the answer
    // becomes the engine's model name.
    if (!m_bUSB && !m_address.empty()) {
        tagDevice query{};
        std::snprintf(query.address, sizeof query.address, "%s", m_address.c_str());
        query.platformType = m_platformType;
        query.connType = LLD_CONN_NET;
        CNetworkStream net(m_network);
        // When no answer comes, the name from Open or the fallback stays in use. The group flags
        // set in Open are not worked out again from a new name.
        if (net.GetDeviceName(&query)) {
            m_modelName.assign(query.modelName, strnlen(query.modelName, sizeof query.modelName));
            name = m_modelName;
            LldLog(m_log, "CTScanner_M::GetDeviceAbility: ModelName=%s(%s)\n", name.c_str(),
                   m_address.c_str());
        }
    } else if (m_bUSB) {
        // A USB device is named by its vendor and product id in the table of
        // supported models.
        vx::search::SearchDeps sd;
        sd.log = m_log;
        sd.clock = m_clock;
        vx::search::searchMFP search(std::move(sd));
        char found[64] = {};
        if (search.getUSBDeviceName(m_vid, m_pid, found, sizeof found)) {
            m_modelName.assign(found, strnlen(found, sizeof found));
            name = m_modelName;
            LldLog(m_log, "CTScanner_M::GetDeviceAbility: ModelName=%s(%04X:%04X)\n", name.c_str(),
                   static_cast<unsigned>(m_vid), static_cast<unsigned>(m_pid));
        }
    }
    // Layout as CTScanner's record.
    std::memset(ability, 0, sizeof *ability);
    // The name takes at most 31 bytes, so byte 31 remains zero from the memset and ends the
    // string.
    unsigned char* b = ability->bytes;
    std::memcpy(b, name.data(), std::min<std::size_t>(name.size(), 31));
    // These are the defaults. The platform branches below override single entries, so a model that
    // none of them names reports the values as they stand here.
    std::uint8_t capability = 3;
    std::uint16_t values[9] = {1200, 600, 405, 149, 0, 10500, 3300, 14800, 3300};
    std::uint32_t areas[4] = {21590, 29700, 21590, 35560};
    std::uint16_t third = 775;
    if (m_platformType == 1 || m_platformType == 16) {
        // The simplex list is consulted first and wins if a name should match both lists.
        const bool simplex =
            NameHas(name, "KS9755D") || NameHas(name, "KS9753D") || NameHas(name, "KS9765D");
        bool duplex = false;
        for (const char* m : {"KS9855AD", "KS9853ADW", "KS9865AD", "KN286", "KN2855FD"})
            duplex = duplex || NameHas(name, m);
        if (simplex) {
            capability = 1;
        } else if (duplex) {
            capability = 7;
            values[4] = 21;
        }
        if (m_platformType == 16 && vx::kScanLibFull)
            third = 917; // the second build leaves the full build's value out
    } else if (m_platformType == 10) {
        // Index 4 is set for the whole platform here and may be replaced by the group's value
        // further down, so the order of the two matters.
        capability = 7;
        values[4] = 21;
        if (m_bLongFlatbed)
            areas[1] = 35560;
        // The second build leaves the full build's values of this group out.
        if (m_bPlatform10Group && vx::kScanLibFull) {
            values[2] = 927;
            values[3] = 159;
            values[4] = 31;
        }
    }
    b[32] = capability;
    b[33] = m_platformType;
    vx::PutLE32(b + 34, 1);
    vx::PutLE16(b + 38, third);
    // The nine values fill bytes 48 to 65 and the four areas bytes 84 to 99, little-endian on any
    // host. Bytes that are not written stay zero.
    for (int i = 0; i < 9; ++i)
        vx::PutLE16(b + 48 + 2 * i, values[i]);
    for (int i = 0; i < 4; ++i)
        vx::PutLE32(b + 84 + 4 * i, areas[i]);
    return 0;
}

unsigned int CTScanner_M::StartScan()
{
    // The refusal comes before the base starts the job. In any state other than open both checks
    // are skipped and the base alone decides.
    if (m_state.load() == State_Open && m_nRes > 1200 && PageLimitBytes() > kMaxPageBytes) {
        LldLog(m_log,
               "CTScanner_M::SetScanParameter: unsupport scan size(%llu > %llu) when dpi=%d\n",
               static_cast<unsigned long long>(PageLimitBytes()),
               static_cast<unsigned long long>(kMaxPageBytes), m_nRes);
        m_state = State_Stop;
        m_nLastError = lld::ERROR_NoEnoughMemory;
        return lld::ERROR_NoEnoughMemory;
    }
    // There is no buffer when the rectangle form of SetScanParameter was used, or when an earlier
    // job freed it at its end.
    if (m_state.load() == State_Open && !m_pImageBuffer) {
        const std::uint64_t bytes = (std::uint64_t(m_inLength) + 32) * (m_iLineBytesIn + 164);
        if (!GrowImageBuffer(bytes, 0)) {
            LldLog(m_log, "CTScanner_M::StartScan:m_pImageBuffer(%llu) == NULL\n",
                   static_cast<unsigned long long>(bytes));
            LldLog(m_log, "CTScanner_M::StartScan: mERROR_NoEnoughMemory and Abort Scan\n");
            m_state = State_Stop;
            m_nLastError = lld::ERROR_NoEnoughMemory;
            return lld::ERROR_NoEnoughMemory;
        }
    }
    return CTScanner::StartScan();
}

// ---------------------------------------------------------------- scan thread

unsigned int CTScanner_M::BeforeSettings()
{
    // Both belong to a single job; a leftover page number would mark front pages of the next job
    // as back sides.
    m_backFromPage = 0;
    m_waitState = 0;
    const std::uint32_t bits = m_settings.flags & shwire::kFlagSourceMask;
    // Flatbed and automatic source need no paper in the feeder, so the device is not asked.
    if (bits != 0x200 && bits != 0x300 && bits != 0x400)
        return 0;
    std::uint32_t status = 0;
    const unsigned int ret = cmdGetADFPaperStatus(&status);
    LldLog(m_log, "CTScanner_M::Scan:cmdGetADFPaperStatus dwADFStatus is %d\n",
           static_cast<int>(status));
    if (ret != 0)
        return ret;
    // Only status 2 lets the job go on; any other answer ends it as having no documents.
    return status == 2 ? 0u : unsigned(lld::ScanDrv_STATUS_NO_DOCS);
}

unsigned int CTScanner_M::cmdSetScanSetting(SCAN_JOB_SETTINGS* settings)
{
    // OnStartPage, OnEndPage and cmdReadImageData all branch on this flag, so it must be set
    // before the first page arrives.
    m_bAutoDuplex = (settings->flags & shwire::kFlagDuplex) != 0;
    LldLog(m_log, m_bAutoDuplex.load() ? "m_bAutoDuplex = true\n" : "m_bAutoDuplex = false\n");
    // Saved before the rewrite below, because the back page's information reports the resolution
    // that was asked for.
    m_requestedRes = static_cast<int>(settings->Resolution);
    const std::uint32_t asked = settings->Resolution;
    // The caller's structure is changed in place. A request for 200 goes to the device as 300.
    settings->Resolution = DeviceResolutionFor(asked);
    m_resRewritten = settings->Resolution != asked;
    if (m_resRewritten)
        LldLog(m_log, "pSettings->Resolution == %u\n", settings->Resolution);
    return CTScanner::cmdSetScanSetting(settings);
}

std::uint32_t CTScanner_M::DeviceResolutionFor(std::uint32_t resolution)
{
    // In the full build ChooseResolution has already settled on 75, 150, 300, 600 or 1200 for the
    // structure form, so this changes something only for the rectangle form and in the second
    // build.
    switch (resolution) {
    case 400:
        return 600;
    case 200:
        return 300;
    case 100:
        return 150;
    default:
        return resolution;
    }
}

int CTScanner_M::DeviceRes() const
{
    return static_cast<int>(
        DeviceResolutionFor(static_cast<std::uint32_t>(ImageScaleOn() ? ResMFP() : m_nRes)));
}

void CTScanner_M::AfterStartJobSent()
{
    m_longWait = false;
    if ((m_settings.flags & shwire::kFlagSourceMask) != shwire::kFlagFlatbed ||
        m_settings.ColorType != 1 || m_settings.Resolution != 1200)
        return;
    // A colour flatbed scan at 1200 dpi takes long to reach a window far
    // down the glass: the first packet may come late.
    const std::uint32_t top = m_settings.scan_window.top;
    // The top is in hundredths of an inch, so waits lengthen from just past 8, 10 and 12 inches. A
    // top of 1100 gives 150 seconds; up to 800 the timeout is left untouched.
    const int seconds = top >= 1201 ? 180 : top >= 1001 ? 150 : top >= 801 ? 120 : 90;
    if (seconds != 90) {
        SetTimeout(seconds);
        m_longWait = true;
    }
}

bool CTScanner_M::OnStartJobPacket(const SCAN_JOB_SETTINGS& a)
{
    LldLog(m_log, "scan window: top %d, left %d, bottom %d, right %d\n",
           static_cast<int>(a.scan_window.top), static_cast<int>(a.scan_window.left),
           static_cast<int>(a.scan_window.bottom), static_cast<int>(a.scan_window.right));
    LldLog(m_log, "data type %d, scan type %d\n", static_cast<int>(a.DataType),
           static_cast<int>(a.ColorType));
    // The counters number the page files, so each job starts its names again from 0.
    m_frontCounter = 0;
    if (m_bAutoDuplex.load())
        m_backCounter = 0;
    // The real data type is known only now, so the pool size from SetScanParameter is replaced for
    // raw data. For X,R,G,B at 2552 x 3300 it is 3300 * (10208 + 36) = 33805200 bytes. JPEG keeps
    // the earlier size.
    if (a.DataType != shwire::kDataTypeJpeg) {
        // X,R,G,B lines take four bytes a pixel on the wire.
        const std::uint64_t line =
            a.DataType == 1 ? std::uint64_t(m_inWidth) * 4 : std::uint64_t(m_iLineBytesIn);
        const std::uint64_t total = std::uint64_t(m_inLength) * (line + 36);
        m_DataPoolFormMFP.SetDataSize(static_cast<unsigned long>(total));
        LldLog(m_log, "CTScanner_M::cmdStartScan:m_inLength=%d, m_iLineBytesIn=%d, total=%llu\n",
               static_cast<int>(m_inLength), static_cast<int>(m_iLineBytesIn),
               static_cast<unsigned long long>(total));
    }
    return true;
}

void CTScanner_M::RemoveBackFile()
{
    // The stream is closed before its name is unlinked. With no file open and no name set this
    // does nothing, so it can be called from any exit path and more than once.
    m_JpegFileB.reset();
    if (!m_strFileNameB.empty())
        ::unlink(m_strFileNameB.c_str());
    m_strFileNameB.clear();
}

bool CTScanner_M::OnStartPage(unsigned int* result)
{
    // The first page has arrived, so the longer wait set in AfterStartJobSent has served its
    // purpose and the usual 90 seconds return.
    if (m_longWait) {
        SetTimeout(90);
        m_longWait = false;
    }
    // Rows are added up packet by packet, so they have to start from zero on each sheet.
    m_frontWidth = m_frontRows = 0;
    m_backWidth = m_backRows = m_backDepth = 0;
    m_backSeen = false;
    CTScanner::OnStartPage(result);
    if (!m_bAutoDuplex.load())
        return true;
    // Removes whatever the previous sheet left before a file with the next number is made.
    RemoveBackFile();
    m_strFileNameB = PageFileName("ScanData_", m_backCounter++, false, "B");
    LldLog(m_log, "strFileNameB is :%s\n", m_strFileNameB.c_str());
    // O_EXCL makes the call fail if the name already exists, so the file is always a new one,
    // readable and writable by its owner only.
    const int fd =
        ::open(m_strFileNameB.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb+") : nullptr;
    if (f == nullptr) {
        // errno is saved first, since the close and unlink below may overwrite it. The descriptor
        // is closed by hand because a failed fdopen does not take it over.
        const int e = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(m_strFileNameB.c_str());
        }
        m_strFileNameB.clear();
        LldLog(m_log, "m_JpegFileB.Open() false\n");
        LldLog(m_log, "CTScanner_M::cmdStartScan:m_JpegFileB.Open(erron=%d, reason=%s) false\n", e,
               std::strerror(e));
        // The back sides cannot be kept: the job fails rather than losing them.
        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
        *result = 12;
        return false;
    }
    m_JpegFileB.reset(f);
    return true;
}

unsigned int CTScanner_M::ReplayBackSide()
{
    // The stream was written until now; C requires a flush or a seek before reading from it. The
    // seek also goes back to the first record.
    std::FILE* f = m_JpegFileB.get();
    if (f == nullptr || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0)
        return lld::ERROR_NoEnoughSpace;
    std::vector<unsigned char> buf;
    long offset = 0;
    // The file is a run of records, each followed by its bytes. Ending exactly between two records
    // is the normal finish; a short record or short data is an error.
    for (;;) {
        ScanHeaderChunk rec;
        const std::size_t n = std::fread(&rec, 1, sizeof rec, f);
        if (n == 0)
            return 0;
        if (n != sizeof rec)
            return lld::ERROR_NoEnoughSpace;
        // The count was checked when the packet came; a record that does not
        // fit a packet of this job is not one the engine wrote.
        if (rec.bytes > PacketLimit())
            return lld::ERROR_Protocol;
        // The buffer only grows, so it is reused for all packets of the page.
        if (buf.size() < rec.bytes)
            buf.resize(rec.bytes);
        if (std::fread(buf.data(), 1, rec.bytes, f) != rec.bytes)
            return lld::ERROR_NoEnoughSpace;
        LldLog(m_log, "CTScanner_M::cmdStartScan(): m_DataPoolFormMFP.Put(B), readOffset=%ld\n",
               offset);
        // The record goes into the pool ahead of its bytes, because its byte count tells where the
        // next record begins. A record without data is put alone.
        unsigned int written = 0;
        m_DataPoolFormMFP.Put(&rec, sizeof rec, &written);
        if (rec.bytes > 0)
            m_DataPoolFormMFP.Put(buf.data(), rec.bytes, &written);
        offset += static_cast<long>(sizeof rec + rec.bytes);
    }
}

bool CTScanner_M::OnEndPage(unsigned int* result)
{
    if (!m_bAutoDuplex.load())
        return CTScanner::OnEndPage(result);
    // Ends the front page in the pool. The back side can only follow once this is done.
    m_DataPoolFormMFP.EndData();
    if (!m_backSeen) {
        RemoveBackFile(); // the device sent no back side for this sheet
        return true;
    }
    // The back side follows its front as a page of its own.
    m_clock->SleepMs(10);
    LldLog(m_log, "e_EndPage:m_DataPoolFormMFP.ResetPool()\n");
    if (!m_DataPoolFormMFP.ResetPool()) {
        RemoveBackFile();
        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
        *result = lld::ERROR_NoEnoughSpace;
        return false;
    }
    // The back side counts as a page too. The manual duplex code takes this count to find the
    // first back page.
    ++m_startPages;
    LldLog(m_log, "CTScanner_M::cmdStartScan(): m_DataPoolFormMFP.SetImageInfo(DADF_B)\n");
    TagPageInfo info{};
    // Raw pages need their geometry from the packets: a colour line of 2552 pixels is 2552 * 3 =
    // 7656 bytes at 24 bits a pixel. For JPEG only the type is given.
    if (m_backDataType == shwire::kDataTypeJpeg) {
        m_DataPoolFormMFP.SetDataType(1);
        info.datatype = 1;
    } else {
        m_DataPoolFormMFP.SetDataType(0);
        info.bpp = static_cast<std::uint8_t>(m_backDepth * 8);
        info.res = static_cast<std::uint16_t>(m_requestedRes);
        info.lineBytes = m_backWidth * m_backDepth;
        info.w = m_backWidth;
        info.h = m_backRows;
    }
    info.isDADFBackSide = 1;
    m_DataPoolFormMFP.SetImageInfo(&info);
    // The spool file is removed and the page in the pool is ended whatever the replay returned;
    // the error is examined only afterwards.
    const unsigned int ret = ReplayBackSide();
    RemoveBackFile();
    m_DataPoolFormMFP.EndData();
    if (ret != 0) {
        SetLastErrorIfNone(ret);
        *result = ret;
        return false;
    }
    return true;
}

void CTScanner_M::Notify(EscanNotification kind)
{
    if (m_ScanCallBackFun != nullptr)
        m_ScanCallBackFun(m_pCallBackUser, kind, 0, nullptr);
}

bool CTScanner_M::OnOtherPacket(const SCAN_HEADER& header, unsigned int* result)
{
    // Anything but the two wait packets is left to the base class.
    if (header.message != shwire::e_StartMannalDuplexWait &&
        header.message != shwire::e_EndMannalDuplexWait)
        return CTScanner::OnOtherPacket(header, result);
    // The payload has to be taken off the stream even though it is not used, or the next header
    // would be read from the middle of it.
    const unsigned int ret = DiscardPayload(header.dataLength);
    if (ret != 0) {
        SetLastErrorIfNone(ret);
        *result = ret;
        return false;
    }
    if (header.message == shwire::e_StartMannalDuplexWait) {
        // Only a state of 0 begins a wait, so a repeated start packet does not tell the host
        // twice. The state moves to 2 once the callback has returned.
        if (m_waitState.load() == 0) {
            m_waitState = 1;
            if (m_ScanCallBackFun != nullptr) {
                m_clock->SleepMs(1500);
                LldLog(m_log, "Scan parser: calling HandleStartMannalDuplexWait\n");
                Notify(MANUAL_DUPLEX_WAIT_START);
                m_waitState = 2;
            }
        }
        return true;
    }
    // An end packet counts only after the host was told of the start. With three pages begun so
    // far, the first back page becomes number 4; later waits in the same job do not move it.
    if (m_waitState.load() == 2) {
        // The pages from the next one on are the back sides.
        if (m_backFromPage.load() == 0)
            m_backFromPage = m_startPages.load() + 1;
        if (m_ScanCallBackFun != nullptr) {
            // State 3 holds while the callback runs, so ManualDuplexWaitAnswer no longer reports a
            // wait to the host.
            m_waitState = 3;
            LldLog(m_log, "Scan parser: calling HandleEndMannalDuplexWait\n");
            Notify(MANUAL_DUPLEX_WAIT_END);
            m_waitState = 0;
        }
    }
    return true;
}

void CTScanner_M::OnParserEnd()
{
    // If the job ends in the middle of a wait, a host that was told of the start still gets the
    // matching end.
    if (m_waitState.load() == 2 && m_ScanCallBackFun != nullptr)
        Notify(MANUAL_DUPLEX_WAIT_END);
    m_waitState = 0;
    RemoveBackFile();
}

unsigned int CTScanner_M::cmdReadImageData(const SCAN_HEADER& header)
{
    SCAN_DATA_HEADER d;
    unsigned int ret = ReadImageDataHeader(header, &d);
    if (ret != 0)
        return ret;
    const std::uint32_t count = header.dataLength - shwire::kDataHeaderBytes;
    // A packet with nothing after its data header adds no rows and clears the last error, unless a
    // cancel has been sent, in which case the error stays.
    if (count == 0) {
        if (!m_bCancelSent.load()) {
            m_nLastError = 0;
            LldLog(m_log, "ReadImageData: set m_nLastError = ERROR_None\n");
        }
        LldLog(m_log, "ReadImageData: No Murin, ...Do nothing\n");
        return 0;
    }
    // Raw lines: the byte count must be the rows the header names.
    if (d.DataType != shwire::kDataTypeJpeg &&
        std::uint64_t(d.NumberOfRows) * d.PixelsPerRowPadded * WireDepth(d.DataType) != count) {
        LldLog(m_log, "ReadImageData: %u bytes for %u rows of %u pixels\n", count, d.NumberOfRows,
               d.PixelsPerRowPadded);
        SetLastErrorIfNone(lld::ERROR_Protocol);
        return lld::ERROR_Protocol;
    }
    // The side is taken from param1 only in automatic duplex; in any other job all packets count
    // as front.
    const bool back = m_bAutoDuplex.load() && header.param1 == 1;
    // Back packets can arrive while the front is still coming in, so they must not replace the
    // front page's information.
    if (!back)
        StorePageInfoFromPacket(d);
    unsigned char* bytes = nullptr;
    if ((ret = ReadImageBytes(count, &bytes)) != 0)
        return ret;
    if (back) {
        LldLog(m_log, "ReadImageDatafwrite data into evenImageFile\n");
        // The record is written just as ReplayBackSide reads it back, with the byte count ahead of
        // the data. A failed write ends the packet with an error, since the replay could not find
        // its way past a gap.
        ScanHeaderChunk rec;
        rec.DataType = d.DataType;
        rec.NumberOfRows = d.NumberOfRows;
        rec.PixelsPerRowPadded = d.PixelsPerRowPadded;
        rec.RowNumber = d.RowNumber;
        rec.BytesPerPixelPerColor = d.BytesPerPixelPerColor;
        rec.bytes = count;
        if (!m_JpegFileB || std::fwrite(&rec, sizeof rec, 1, m_JpegFileB.get()) != 1 ||
            std::fwrite(bytes, 1, count, m_JpegFileB.get()) != count) {
            SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
            return lld::ERROR_NoEnoughSpace;
        }
        // Width, depth and type are those of the latest packet, while the rows add up to the
        // height that OnEndPage reports.
        m_backWidth = d.PixelsPerRowPadded;
        m_backDepth = shwire::IsColourDataType(d.DataType) ? 3 : 1;
        m_backRows += d.NumberOfRows;
        m_backDataType = d.DataType;
        m_backSeen = true;
        return 0;
    }
    m_frontWidth = d.PixelsPerRowPadded;
    m_frontRows += d.NumberOfRows;
    if (!PutChunk(d, bytes, count))
        LldLog(m_log, "ReadImageData: the pool took less than the packet\n");
    return 0;
}

std::uint64_t CTScanner_M::PacketLimit() const
{
    // Raw X,R,G,B lines are the widest a packet can carry.
    const std::uint64_t line =
        std::max<std::uint64_t>(m_iLineBytesIn, std::uint64_t(m_inWidth) * 4);
    // One whole page plus 64 KiB. At 2552 x 3300 with four bytes a pixel this is 33686400 + 65536
    // = 33751936 bytes. A length of 0 counts as one row. ReplayBackSide holds its records to the
    // same limit.
    return line * std::max(m_inLength, 1u) + 65536;
}

unsigned int CTScanner_M::ManualDuplexWaitAnswer()
{
    // The state is read once, as the scan thread may change it between the two comparisons. The
    // wait is reported only for panel scans, and only after the host has read everything that came
    // before it.
    const int state = m_waitState.load();
    if (m_param.PanelScanFlag == 1 && (state == 1 || state == 2) && ReadsDoneAll())
        return lld::ERROR_ManualDuplexWait;
    return 0;
}
