/*
 * Answers the host's capability and image layout requests. DS_Control_Capability checks the state
 * and the message, then Get, Set or Reset acts on the one capability named in the request. Answers
 * are packed by the Setup functions into a newly allocated container whose handle goes into the
 * request; values from the host are unpacked by GetOneValue and GetEnumeration, which check sizes
 * first. The values themselves live in process-wide settings, so a change made here is what later
 * requests see. Failures are reported through FailWith with a condition code.
 */
#include "mac_Scanner/twain/capability.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "mac_Scanner/twain/commonutilities.h"
#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/varnixscannermanager.h"

namespace {

// Atomic so that it can be exchanged while other threads allocate; MakeHandle loads it on every
// call.
std::atomic<HandleMaker> g_handleMaker{&NewHandle};

// Where the items start: after ItemType (padded), NumItems, and for an
// enumeration CurrentIndex and DefaultIndex.
constexpr std::size_t kEnumerationItems = offsetof(TW_ENUMERATION, ItemList);
constexpr std::size_t kArrayItems = offsetof(TW_ARRAY, ItemList);

// getResolutionItemList holds default indexes that count into these two lists: 300 is item 2 of
// the first and item 1 of the second. Inserting a value before 300 means changing them too.
constexpr int kLowResolutionList[] = {75, 150, 300, 600, 1200};
constexpr int kA3ResolutionList[] = {200, 300, 600};
constexpr int kDefaultResolution = 300;

// Each type stands at the position equal to its own value (0, 1, 2), which is why
// kDefaultPixelType can also serve as an index into this list.
constexpr TW_UINT16 kPixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
constexpr TW_UINT16 kDefaultPixelType = TWPT_RGB;
// Get passes literal indexes into this list, 0 for native and 1 for memory, so the order must
// stay.
constexpr TW_UINT16 kXferMechs[] = {TWSX_NATIVE, TWSX_MEMORY};

constexpr TW_UINT16 kSupportedCaps[] = {CAP_SUPPORTEDCAPS,
                                        ICAP_XFERMECH,
                                        ICAP_PIXELFLAVOR,
                                        ICAP_PLANARCHUNKY,
                                        ICAP_COMPRESSION,
                                        ICAP_PHYSICALWIDTH,
                                        ICAP_PHYSICALHEIGHT,
                                        ICAP_MINIMUMHEIGHT,
                                        ICAP_MINIMUMWIDTH,
                                        ICAP_UNITS,
                                        CAP_DEVICEONLINE,
                                        ICAP_AUTOBRIGHT,
                                        ICAP_BRIGHTNESS,
                                        ICAP_CONTRAST,
                                        ICAP_HIGHLIGHT,
                                        ICAP_ORIENTATION,
                                        ICAP_SHADOW,
                                        ICAP_XSCALING,
                                        ICAP_YSCALING,
                                        ICAP_PIXELTYPE,
                                        ICAP_BITDEPTH,
                                        ICAP_BITDEPTHREDUCTION,
                                        ICAP_BITORDER,
                                        ICAP_HALFTONES,
                                        ICAP_THRESHOLD,
                                        ICAP_FRAMES,
                                        ICAP_MAXFRAMES,
                                        ICAP_SUPPORTEDSIZES,
                                        ICAP_XNATIVERESOLUTION,
                                        ICAP_YNATIVERESOLUTION,
                                        ICAP_XRESOLUTION,
                                        ICAP_YRESOLUTION,
                                        CAP_XFERCOUNT,
                                        ICAP_IMAGEFILEFORMAT,
                                        ICAP_UNDEFINEDIMAGESIZE,
                                        CAP_INDICATORS,
                                        CAP_UICONTROLLABLE};
// The shorter list, answered instead of kSupportedCaps when the main identifier is
// "ImageCaptureApp".
constexpr TW_UINT16 kImageCaptureCaps[] = {
    CAP_SUPPORTEDCAPS,   CAP_XFERCOUNT,          ICAP_COMPRESSION,       ICAP_PHYSICALWIDTH,
    ICAP_PHYSICALHEIGHT, ICAP_PIXELTYPE,         ICAP_PLANARCHUNKY,      ICAP_UNITS,
    ICAP_XFERMECH,       ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION,
    ICAP_YRESOLUTION,    CAP_INDICATORS};

constexpr float kPhysicalWidth = 8.5f;
constexpr float kPhysicalHeight = 11.69f;
constexpr float kMinimumSide = 1.0f;
// Frame limits in inches.
constexpr float kA3MaxRight = 11.69f;
constexpr float kA3MaxBottom = 17.0f;
constexpr float kMaxRight = 8.5f;
constexpr float kFeederMaxBottom = 14.0f;
constexpr float kFlatbedMaxBottom = 11.69f;
// Bytes, not items: room for 32 items of 8 bits or 16 items of 16 bits. GetEnumeration refuses a
// longer list instead of cutting it.
constexpr std::size_t kXferMechBuffer = 32;

Handle MakeHandle(std::size_t bytes) { return g_handleMaker.load()(Size(bytes)); }

// Copies the two 16-bit halves as they lie in memory, since the host reads Item back as a
// TW_FIX32. On a little-endian machine 300.0 (Whole 300, Frac 0) gives 300, not 300 * 65536.
TW_UINT32 Fix32Bits(TW_FIX32 value)
{
    TW_UINT32 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TW_FIX32 Fix32FromBits(TW_UINT32 bits)
{
    TW_FIX32 value{};
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An answer built by a Setup function: success, or no memory for it.
TW_UINT16 Answer(int setup) { return setup == 0 ? TWRC_SUCCESS : FailWith(TWCC_LOWMEMORY); }

TW_UINT16 OneValue(TW_CAPABILITY* cap, TW_UINT16 type, TW_UINT32 value)
{
    return Answer(SetupOneValue(cap, type, value));
}

TW_UINT16 OneFix32(TW_CAPABILITY* cap, float value)
{
    return OneValue(cap, TWTY_FIX32, Fix32Bits(FloatToFIX32(value)));
}

TW_UINT16 BadCap() { return FailWith(TWCC_BADCAP); }

// The item of the host's one value; nothing for any other container.
std::optional<TW_UINT32> OneValueItem(const TW_CAPABILITY* cap)
{
    // The item type is read and dropped; callers interpret the 32 bits by the capability they
    // handle.
    TW_UINT16 type = 0;
    TW_UINT32 value = 0;
    if (!GetOneValue(cap, &type, &value))
        return std::nullopt;
    return value;
}

bool DeviceIsA3() { return vendor_support_a3(g_PSM.currentDeviceInfo()); }

VXQD7176_ScanImgSetting& Settings() { return VXQD7176_ScanImgSetting::currentScanImgSetting(); }

int CurrentResolution() { return getResolution(Settings().resolution()); }

// Keeps three places in step: the two global resolutions and the scan setting. The setting stores
// a one-byte index, as a value such as 300 would not fit. Callers pass a listed resolution, either
// from SnapResolution or the default.
void SetResolution(int dpi)
{
    g_xResolution.store(float(dpi));
    g_yResolution.store(float(dpi));
    Settings().setResolution(std::uint8_t(getResolutionIndex(dpi)));
}

TW_UINT16 ResolutionEnumeration(TW_CAPABILITY* cap, bool currentIsDefault)
{
    const ResolutionList list = getResolutionItemList(DeviceIsA3(), CurrentResolution());
    std::vector<TW_UINT32> items;
    for (int dpi : list.values)
        items.push_back(Fix32Bits(FloatToFIX32(float(dpi))));
    // MSG_RESET asks for the default as the current item; MSG_GET shows the position of the
    // resolution in use.
    const int current = currentIsDefault ? list.defaultIndex : list.currentIndex;
    return Answer(SetupEnumeration(cap, TWTY_FIX32, TW_UINT32(items.size()), TW_INT16(current),
                                   TW_INT16(list.defaultIndex), items.data()));
}

TW_UINT16 PixelTypeEnumeration(TW_CAPABILITY* cap)
{
    const std::uint8_t mode = Settings().colorMode();
    // The position found is the current index, so gray gives 1. A colour mode outside the list is
    // shown as the default, colour, at index 2.
    const auto* at = std::find(std::begin(kPixelTypes), std::end(kPixelTypes), mode);
    const int current =
        at == std::end(kPixelTypes) ? int(kDefaultPixelType) : int(at - kPixelTypes);
    return Answer(SetupEnumeration(cap, TWTY_UINT16, TW_UINT32(std::size(kPixelTypes)),
                                   TW_INT16(current), TW_INT16(kDefaultPixelType), kPixelTypes));
}

// MSG_SET of ICAP_XFERMECH: the candidate from a one value or from the
// current (else default) item of an enumeration of 8- or 16-bit items.
TW_UINT16 SetXferMech(const TW_CAPABILITY* cap)
{
    DS_LogText("ICAP_XFERMECH set\n");
    TW_UINT32 candidate = 0;
    TW_UINT16 type = 0;
    if (const auto one = OneValueItem(cap)) {
        candidate = *one;
        DS_LogText("TempValue=%d\n", int(candidate));
    } else if (cap->ConType == TWON_ENUMERATION) {
        std::uint8_t items[kXferMechBuffer] = {};
        TW_UINT32 count = 0, current = 0, fallback = 0;
        if (!GetEnumeration(cap, &type, &count, &current, &fallback, items, sizeof items)) {
            DS_LogText("TempValue=%d\n", 0);
            return FailWith(TWCC_BADVALUE);
        }
        const int size = GetItemSize(type);
        // This also stops item types without a known size. Their item bytes count as 0, so
        // GetEnumeration accepts them with any count, and indexing by that count would run past
        // the buffer. With 1 or 2 bytes an index below count stays inside it.
        if (size != 1 && size != 2) {
            DS_LogText("TempValue=%d\n", int(candidate));
            return FailWith(TWCC_BADVALUE);
        }
        const bool signedBytes = type == TWTY_INT8;
        // Widens an item to 32 bits for the comparison below. A signed byte keeps its sign, so -1
        // becomes 0xFFFFFFFF and matches no mechanism; 16-bit items are copied because the byte
        // buffer need not be aligned for them.
        const auto item = [&](TW_UINT32 index) -> TW_UINT32 {
            if (size == 1)
                return signedBytes ? TW_UINT32(std::int8_t(items[index])) : items[index];
            std::uint16_t v = 0;
            std::memcpy(&v, items + std::size_t(index) * 2, 2);
            return v;
        };
        // The indexes come from the host and may point beyond its own list.
        if (current >= count)
            return FailWith(TWCC_BADVALUE);
        candidate = item(current);
        // A host may leave an unsupported mechanism as current. With the items file and memory,
        // current 0 and default 1, file is passed over and memory is taken. The default index is
        // checked only when it is needed.
        if (candidate != TWSX_NATIVE && candidate != TWSX_MEMORY) {
            if (fallback >= count)
                return FailWith(TWCC_BADVALUE);
            candidate = item(fallback);
        }
        DS_LogText("TempValue=%d\n", int(candidate));
    } else {
        DS_LogText("TempValue=%d\n", 0);
    }
    // Covers a one value and the default item alike; nothing is stored unless this passes.
    if (candidate != TWSX_NATIVE && candidate != TWSX_MEMORY)
        return FailWith(TWCC_BADVALUE);
    xferMech.store(TW_INT16(candidate));
    return TWRC_SUCCESS;
}

// MSG_SET of ICAP_XRESOLUTION or ICAP_YRESOLUTION, both set: the value
// becomes the listed one nearest to it, so what GETCURRENT answers, what the
// job scans at and what the image information says agree; a value moved to
// the list is answered TWRC_CHECKSTATUS.
TW_UINT16 SetResolutionCap(const TW_CAPABILITY* cap)
{
    const auto bits = OneValueItem(cap);
    const float asked = bits ? FIX32ToFloat(Fix32FromBits(*bits)) : 1200.0f;
    // On a device without A3, 240 is 90 away from 150 and 60 away from 300, so it becomes 300 and
    // the host is told with TWRC_CHECKSTATUS.
    const int dpi = SnapResolution(DeviceIsA3(), asked);
    SetResolution(dpi);
    // An exact comparison is enough, because the listed whole numbers are represented exactly both
    // as TW_FIX32 and as float.
    return float(dpi) == asked ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

// MSG_SET of a capability that only takes 0 (CAP_XFERCOUNT, ICAP_COMPRESSION).
TW_UINT16 SetZeroOnly(const TW_CAPABILITY* cap)
{
    // A container other than a one value is refused just like a non-zero value.
    const auto value = OneValueItem(cap);
    return value && *value == 0 ? TWRC_SUCCESS : FailWith(TWCC_BADVALUE);
}

// Answers all three inquiry messages. Capabilities with a fixed value give the same answer to
// each; those with a choice give a list for MSG_GET and one value for the other two; a few accept
// MSG_GET alone.
TW_UINT16 Get(TW_UINT16 msg, TW_CAPABILITY* cap)
{
    const bool current = msg == MSG_GETCURRENT;
    const bool getDefault = msg == MSG_GETDEFAULT;
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
        if (getDefault)
            return OneValue(cap, TWTY_UINT16, 0);
        return OneValue(cap, TWTY_UINT16, gCurrentState.load() == STATE6 ? 1 : 0);
    case ICAP_COMPRESSION:
        return OneValue(cap, TWTY_UINT16, TWCP_NONE);
    case ICAP_PIXELTYPE:
        if (current)
            return OneValue(cap, TWTY_UINT16, Settings().colorMode());
        if (getDefault)
            return OneValue(cap, TWTY_UINT16, kDefaultPixelType);
        return PixelTypeEnumeration(cap);
    case ICAP_UNITS:
        return OneValue(cap, TWTY_UINT16, TWUN_INCHES);
    case ICAP_XFERMECH: {
        if (current)
            return OneValue(cap, TWTY_UINT16, TW_UINT16(xferMech.load()));
        if (getDefault)
            return OneValue(cap, TWTY_UINT16, TWSX_MEMORY);
        // The index refers to kXferMechs. Whatever is not native counts as memory, which is also
        // the default.
        const TW_INT16 index = xferMech.load() == TWSX_NATIVE ? 0 : 1;
        return Answer(SetupEnumeration(cap, TWTY_UINT16, 2, index, 1, kXferMechs));
    }
    case CAP_SUPPORTEDCAPS:
        // The list has no current or default item, so only MSG_GET is accepted.
        if (current || getDefault)
            return BadCap();
        if (isMainIdentifierEqualTo("ImageCaptureApp"))
            return Answer(SetupArray(cap, TWTY_UINT16, TW_UINT32(std::size(kImageCaptureCaps)),
                                     kImageCaptureCaps));
        return Answer(
            SetupArray(cap, TWTY_UINT16, TW_UINT32(std::size(kSupportedCaps)), kSupportedCaps));
    case CAP_INDICATORS:
        return OneValue(cap, TWTY_BOOL, getDefault ? 1 : (g_bIndicator.load() ? 1 : 0));
    case CAP_UICONTROLLABLE:
        return current || getDefault ? BadCap() : OneValue(cap, TWTY_BOOL, 1);
    case ICAP_PHYSICALWIDTH:
        return OneFix32(cap, kPhysicalWidth);
    case ICAP_PHYSICALHEIGHT:
        return OneFix32(cap, kPhysicalHeight);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        // Both axes read the same setting, so they cannot answer different values.
        if (current)
            return OneFix32(cap, float(CurrentResolution()));
        if (getDefault)
            return OneFix32(cap, float(kDefaultResolution));
        return ResolutionEnumeration(cap, false);
    case ICAP_BITORDER:
        return OneValue(cap, TWTY_UINT16, TWBO_MSBFIRST);
    case ICAP_PIXELFLAVOR:
        return OneValue(cap, TWTY_UINT16, TWPF_CHOCOLATE);
    case ICAP_PLANARCHUNKY:
        return OneValue(cap, TWTY_UINT16, TWPC_CHUNKY);
    case ICAP_BITDEPTH: {
        if (current || getDefault)
            return BadCap();
        // Passing the address of a local is fine, since SetupEnumeration copies the item before it
        // returns.
        const TW_UINT16 depth = Settings().colorMode() == TWPT_BW ? 1 : 8;
        return Answer(SetupEnumeration(cap, TWTY_UINT16, 1, 0, 0, &depth));
    }
    case ICAP_MINIMUMHEIGHT:
    case ICAP_MINIMUMWIDTH:
        return OneFix32(cap, kMinimumSide);
    default:
        return BadCap();
    }
}

// Stores the host's value at once in the shared settings; a later MSG_GETCURRENT reads it from
// there.
TW_UINT16 Set(TW_CAPABILITY* cap)
{
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
    case ICAP_COMPRESSION:
        return SetZeroOnly(cap);
    case ICAP_PIXELTYPE: {
        const auto value = OneValueItem(cap);
        if (!value)
            return TWRC_SUCCESS; // only a one value is read
        // Limited before it is narrowed to a byte: 256 would otherwise turn into 0, black and
        // white. Anything above colour becomes colour, so the stored mode stays within
        // kPixelTypes.
        const TW_UINT32 type = std::min<TW_UINT32>(*value, TWPT_RGB);
        DS_LogText("MSG_SET PIXELTYPE (%d)", int(type));
        Settings().setColorMode(std::uint8_t(type));
        return TWRC_SUCCESS;
    }
    case ICAP_XFERMECH:
        return SetXferMech(cap);
    case CAP_INDICATORS: {
        const auto value = OneValueItem(cap);
        if (!value)
            return FailWith(TWCC_BADVALUE);
        g_bIndicator.store(*value != 0);
        return TWRC_SUCCESS;
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        return SetResolutionCap(cap);
    default:
        return BadCap();
    }
}

// MSG_RESET: the default becomes the current value and is answered.
TW_UINT16 Reset(TW_CAPABILITY* cap)
{
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
    case ICAP_COMPRESSION:
    case ICAP_UNITS:
    case ICAP_PIXELFLAVOR:
        // Nothing is stored for these. 0 is the default transfer count that Get answers, and it is
        // also the value of TWCP_NONE, TWUN_INCHES and TWPF_CHOCOLATE.
        return OneValue(cap, TWTY_UINT16, 0);
    case ICAP_PIXELTYPE:
        Settings().setColorMode(std::uint8_t(kDefaultPixelType));
        return OneValue(cap, TWTY_UINT16, kDefaultPixelType);
    case ICAP_XFERMECH:
        xferMech.store(TWSX_MEMORY);
        return OneValue(cap, TWTY_UINT16, TWSX_MEMORY);
    case CAP_INDICATORS:
        g_bIndicator.store(true);
        return OneValue(cap, TWTY_BOOL, 1);
    case ICAP_PHYSICALWIDTH:
        return OneFix32(cap, kPhysicalWidth);
    case ICAP_PHYSICALHEIGHT:
        return OneFix32(cap, kPhysicalHeight);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        // Stored before the answer is built, so the settings already hold 300 when the host
        // receives the list with 300 as its current item.
        SetResolution(kDefaultResolution);
        return ResolutionEnumeration(cap, true);
    case ICAP_BITORDER:
        return OneValue(cap, TWTY_UINT16, TWBO_MSBFIRST);
    case ICAP_MINIMUMHEIGHT:
    case ICAP_MINIMUMWIDTH:
        return OneFix32(cap, kMinimumSide);
    default:
        return BadCap();
    }
}

} // namespace

// The item type is the index: TWTY_UINT16 is 4 and gives 2 bytes. A result of 0 means no usable
// size, for the entry that is 0 and for types past the end of the table. Callers that multiply by
// it get no item bytes whatever the count, so they must not index items on the strength of the
// count alone.
int GetItemSize(TW_UINT16 itemType)
{
    static constexpr int kSizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 0, 32, 64, 128, 256};
    return itemType < std::size(kSizes) ? kSizes[itemType] : 0;
}

// Returns 0, or -1 when no memory is available; Answer turns that into the host's return code. On
// failure ConType is already set but hContainer is null.
int SetupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 value)
{
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = MakeHandle(sizeof(TW_ONEVALUE));
    if (!cap->hContainer)
        return -1;
    TW_ONEVALUE one{};
    one.ItemType = itemType;
    one.Item = value;
    // A Handle points to the pointer of its block, so one dereference gives the data.
    std::memcpy(*cap->hContainer, &one, sizeof one);
    return 0;
}

// Lays out the fixed fields up to ItemList and the items right behind them. Five TW_FIX32
// resolutions, for instance, take 20 bytes starting at kEnumerationItems. The items are copied, so
// the caller's array may go away afterwards.
int SetupEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, TW_INT16 currentIndex,
                     TW_INT16 defaultIndex, const void* items)
{
    const std::size_t itemBytes = std::size_t(count) * std::size_t(GetItemSize(itemType));
    cap->ConType = TWON_ENUMERATION;
    cap->hContainer = MakeHandle(itemBytes + sizeof(TW_ENUMERATION));
    if (!cap->hContainer)
        return -1;
    // ItemList already counts a first item inside sizeof(TW_ENUMERATION), so the block is a little
    // longer than its content; clearing it leaves no stray bytes for the host.
    std::memset(*cap->hContainer, 0, itemBytes + sizeof(TW_ENUMERATION));
    TW_ENUMERATION head{};
    head.ItemType = itemType;
    head.NumItems = count;
    head.CurrentIndex = TW_UINT32(TW_INT32(currentIndex));
    head.DefaultIndex = TW_UINT32(TW_INT32(defaultIndex));
    // Stops at ItemList; copying the whole structure would also write its placeholder item.
    std::memcpy(*cap->hContainer, &head, kEnumerationItems);
    if (itemBytes)
        std::memcpy(*cap->hContainer + kEnumerationItems, items, itemBytes);
    return 0;
}

// Same layout as an enumeration but without the two indexes, so the items start earlier, at
// kArrayItems.
int SetupArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items)
{
    const std::size_t itemBytes = std::size_t(count) * std::size_t(GetItemSize(itemType));
    cap->ConType = TWON_ARRAY;
    cap->hContainer = MakeHandle(itemBytes + sizeof(TW_ARRAY));
    if (!cap->hContainer)
        return -1;
    std::memset(*cap->hContainer, 0, itemBytes + sizeof(TW_ARRAY));
    TW_ARRAY head{};
    head.ItemType = itemType;
    head.NumItems = count;
    std::memcpy(*cap->hContainer, &head, kArrayItems);
    if (itemBytes)
        std::memcpy(*cap->hContainer + kArrayItems, items, itemBytes);
    return 0;
}

bool GetOneValue(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* value)
{
    // The tests run in this order so that each pointer is known to be set before it is followed,
    // and the block is known to be large enough before it is read. On failure the outputs are left
    // untouched.
    if (cap->ConType != TWON_ONEVALUE || !cap->hContainer || !*cap->hContainer ||
        GetHandleSize(cap->hContainer) < Size(sizeof(TW_ONEVALUE)))
        return false;
    TW_ONEVALUE one{};
    std::memcpy(&one, *cap->hContainer, sizeof one);
    *itemType = one.ItemType;
    *value = one.Item;
    return true;
}

bool GetEnumeration(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                    TW_UINT32* currentIndex, TW_UINT32* defaultIndex, void* buffer,
                    std::size_t bufferSize)
{
    if (cap->ConType != TWON_ENUMERATION || !cap->hContainer || !*cap->hContainer)
        return false;
    const Size have = GetHandleSize(cap->hContainer);
    // The fixed fields must be there before NumItems can be read and used for the next check.
    if (have < Size(kEnumerationItems))
        return false;
    TW_ENUMERATION head{};
    std::memcpy(&head, *cap->hContainer, kEnumerationItems);
    // Computed in 64 bits: 0x80000000 items of 2 bytes would wrap to 0 in 32 bits and pass the
    // check below.
    const std::uint64_t itemBytes = std::uint64_t(head.NumItems) * GetItemSize(head.ItemType);
    // The items must fit the caller's buffer and must really be present in the host's block,
    // whatever NumItems claims.
    if (itemBytes > bufferSize || kEnumerationItems + itemBytes > std::uint64_t(have))
        return false;
    *itemType = head.ItemType;
    *count = head.NumItems;
    *currentIndex = head.CurrentIndex;
    *defaultIndex = head.DefaultIndex;
    // An empty list succeeds without touching the buffer. The indexes are handed over unchecked,
    // so the caller has to compare them with the count.
    if (itemBytes)
        std::memcpy(buffer, *cap->hContainer + kEnumerationItems, std::size_t(itemBytes));
    return true;
}

TW_FIX32 FloatToFIX32(float value)
{
    // Scales to 1/65536 units and rounds by adding a half. 8.5 gives 557056, or 0x88000, which
    // splits into Whole 8 and Frac 0x8000. Double is used because a float cannot hold all the
    // digits. The value has to stay below 32768, the range of Whole.
    const auto n = std::int32_t(double(value) * 65536.0 + 0.5);
    TW_FIX32 fix{};
    fix.Whole = TW_INT16(std::uint32_t(n) >> 16);
    fix.Frac = TW_UINT16(std::uint32_t(n) & 0xFFFFu);
    return fix;
}

// Whole carries the sign and Frac is added upwards: -0.5 is Whole -1 with Frac 32768.
float FIX32ToFloat(TW_FIX32 value) { return float(value.Whole) + float(value.Frac) / 65536.0f; }

ResolutionList getResolutionItemList(bool a3, int currentResolution)
{
    ResolutionList list;
    if (a3) {
        list.values.assign(std::begin(kA3ResolutionList), std::end(kA3ResolutionList));
        list.defaultIndex = 1;
    } else {
        list.values.assign(std::begin(kLowResolutionList), std::end(kLowResolutionList));
        list.defaultIndex = 2;
    }
    const auto at = std::find(list.values.begin(), list.values.end(), currentResolution);
    // A resolution missing from the list selects the default item: 75 on an A3 device gives index
    // 1, which is 300.
    list.currentIndex = at == list.values.end() ? list.defaultIndex : int(at - list.values.begin());
    return list;
}

int SnapResolution(bool a3, float dpi)
{
    // Only the values are needed here, so the current resolution passed is a dummy 0.
    const ResolutionList list = getResolutionItemList(a3, 0);
    int best = list.values.front();
    for (int value : list.values) {
        // Strictly less, so a tie keeps the earlier, lower value: 225 lies 75 from both 150 and
        // 300 and becomes 150. Requests outside the list end at its first or last value.
        if (std::fabs(float(value) - dpi) < std::fabs(float(best) - dpi))
            best = value;
    }
    return best;
}

TW_UINT16 DS_Control_Capability(TW_UINT16 msg, TW_CAPABILITY* cap)
{
    const TW_INT16 state = gCurrentState.load();
    const bool changes = msg == MSG_SET || msg == MSG_RESET;
    // Changes are accepted in state 4 alone, while inquiries are refused only in state 3. A
    // MSG_SET in state 5 is therefore a sequence error although MSG_GET still works there. The
    // state is checked first, so it decides the error even when the pointer is null or the message
    // unknown.
    if (changes ? state != STATE4 : state == STATE3)
        return FailWith(TWCC_SEQERROR);
    if (!cap)
        return FailWith(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
        return Get(msg, cap);
    case MSG_SET:
        return Set(cap);
    case MSG_RESET:
        return Reset(cap);
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DS_Image_ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout)
{
    // Here the message is checked before the state, so an unsupported one is a protocol error in
    // every state.
    if (msg != MSG_GET && msg != MSG_GETDEFAULT && msg != MSG_SET && msg != MSG_RESET)
        return FailWith(TWCC_BADPROTOCOL);
    const TW_INT16 state = gCurrentState.load();
    const bool changes = msg == MSG_SET || msg == MSG_RESET;
    // Inquiries are limited to states 4 to 6, a narrower range than for capabilities.
    if (changes ? state != STATE4 : (state < STATE4 || state > STATE6))
        return FailWith(TWCC_SEQERROR);
    if (!layout)
        return FailWith(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GET:
        *layout = CurrentImageLayout();
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
        *layout = GetDefaultImageLayout();
        return TWRC_SUCCESS;
    case MSG_RESET:
        *layout = GetDefaultImageLayout();
        SetCurrentImageLayout(*layout);
        return TWRC_SUCCESS;
    default:
        // Only MSG_SET gets past the switch.
        break;
    }
    DS_LogText("g_Units = %d\n", 0);
    // Works on a copy: the host's other fields are stored as given, the frame is replaced by the
    // limited one, and the host's structure is not written. MSG_GET shows the frame that was
    // stored.
    TW_IMAGELAYOUT current = *layout;
    current.Frame = LimitImageFrame(layout->Frame, DeviceIsA3(), Settings().scanSource());
    DS_LogText("pImageLayout.Left=%.2f\n", double(FIX32ToFloat(current.Frame.Left)));
    DS_LogText("pImageLayout.Top=%.2f\n", double(FIX32ToFloat(current.Frame.Top)));
    DS_LogText("pImageLayout.Right=%.2f\n", double(FIX32ToFloat(current.Frame.Right)));
    DS_LogText("pImageLayout.Bottom=%.2f\n", double(FIX32ToFloat(current.Frame.Bottom)));
    SetCurrentImageLayout(current);
    return TWRC_SUCCESS;
}

// Limits each side in one direction: left and top are raised to 0, right and bottom lowered to the
// device's maximum. A bottom of 17 inches stays on an A3 device, becomes 14 with scan source 1 and
// 11.69 with any other source.
TW_FRAME LimitImageFrame(const TW_FRAME& frame, bool a3, int scanSource)
{
    const float left = std::max(FIX32ToFloat(frame.Left), 0.0f);
    const float top = std::max(FIX32ToFloat(frame.Top), 0.0f);
    float right = FIX32ToFloat(frame.Right);
    float bottom = FIX32ToFloat(frame.Bottom);
    // An A3 device has one limit for all its sources, so scanSource matters only in the other
    // branch.
    if (a3) {
        right = std::min(right, kA3MaxRight);
        bottom = std::min(bottom, kA3MaxBottom);
    } else {
        right = std::min(right, kMaxRight);
        bottom = std::min(bottom, scanSource == 1 ? kFeederMaxBottom : kFlatbedMaxBottom);
    }
    TW_FRAME limited{};
    limited.Left = FloatToFIX32(left);
    limited.Top = FloatToFIX32(top);
    limited.Right = FloatToFIX32(right);
    limited.Bottom = FloatToFIX32(bottom);
    return limited;
}

void SetHandleMakerForTesting(HandleMaker maker)
{
    // A null maker brings back NewHandle, so MakeHandle never calls through a null pointer.
    g_handleMaker.store(maker ? maker : &NewHandle);
}
