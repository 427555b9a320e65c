// Records and result codes that cross the lld function interface of the
// low-level scanner driver. The byte layouts are fixed (the scan manager and
// the engines fill them by offset); every multi-byte field is a host-order
// (little-endian on every supported machine) integer. The static_asserts below
// pin each layout.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the lld interface, the engines' m_nLastError, the transport
// streams and the page pools. They live in their own namespace because the
// image effect chain names some of the same values in the global namespace.
namespace lld {
enum Code : unsigned char
{
    OK = 0,
    ScanDrv_STATUS_UNCONNECT = 1, // no open device, cannot connect, connection lost
    ERROR_DeviceIO = 2,           // short transfer, unwritable command, general device error
    ERROR_Protocol = 3,           // reply with wrong cookie/direction/message, unmapped status
    ERROR_ParameterInvalid = 4,   // parameter missing/out of range, engine in the wrong state
    ScanDrv_STATUS_DEVICE_BUSY = 5,
    ScanDrv_STATUS_NO_DOCS = 6, // no paper in the feeder
    ERROR_PaperJam = 7,
    ERROR_CoverOpen = 8,
    ERROR_NoEnoughSpace = 13,
    ERROR_NoEnoughMemory = 14,   // also: the platform type has no engine
    ERROR_JobEndedByDevice = 15, // also: cancelled at the device
    ERROR_Abortscanjob = 16,     // cancelled by the host
    ERROR_NULL_Point = 20,
    ERROR_MisPick = 22,          // a feeder scan ended without any page data
    ERROR_EndOfData = 23,        // more data asked for than the pool holds, no page end
    ERROR_ManualDuplexWait = 25, // the device waits for the stack to be turned over
    ERROR_ManualDuplexWaitEnd = 26,
    ERROR_Unsupported = 31,
    END_OF_PAGE = 241,      // from an engine; lld_read_scan turns it into a flag
    END_OF_JOB = 242,       // from an engine; lld_read_scan turns it into flags
    ERROR_IMAGE_INFO = 243, // the read returned a 128-byte TagPageInfo
    NOT_READY = 255,        // nothing ready yet; read again
};
} // namespace lld

// Connection types of tagDevice.
enum : std::uint8_t
{
    LLD_CONN_USB = 1,
    LLD_CONN_NET = 2
};

// The description of one device (608 bytes). The caller zeroes it, then fills
// it. Text fields are NUL-terminated within their size.
struct tagDevice
{
    char modelName[64];        // model name
    char address[256];         // IPv4/IPv6 text; USB: "usb=<location id, decimal>", a
                               // serial number, or "" for the first device with the ids
    std::uint16_t vendorId;    // USB vendor id, 0 for network devices
    std::uint16_t productId;   // USB product id, 0 for network devices
    std::uint8_t connType;     // LLD_CONN_USB or LLD_CONN_NET
    std::uint8_t searchOption; // option byte of the search's matching table row
    std::uint8_t platformType; // selects the protocol engine
    std::uint8_t reserved1[2];
    char networkName[19]; // "printer-name=" of a network search reply
    char macAddress[20];  // "x-mac-addr=" of a network search reply
    std::uint8_t reserved2[240];
};
static_assert(sizeof(tagDevice) == 608);
static_assert(offsetof(tagDevice, address) == 64 && offsetof(tagDevice, vendorId) == 320);
static_assert(offsetof(tagDevice, productId) == 322 && offsetof(tagDevice, connType) == 324);
static_assert(offsetof(tagDevice, searchOption) == 325 && offsetof(tagDevice, platformType) == 326);
static_assert(offsetof(tagDevice, networkName) == 329 && offsetof(tagDevice, macAddress) == 348);
static_assert(offsetof(tagDevice, reserved2) == 368);

// Scan sources (tagScanParameter::scanSrc).
enum : std::uint8_t
{
    SCANSRC_FLATBED = 0,
    SCANSRC_ADF = 1,
    SCANSRC_ADF_DUPLEX = 2,
    SCANSRC_ADF_MANUAL_DUPLEX = 3,
    SCANSRC_AUTO = 4
};
// Colour modes (tagScanParameter::colorMode, TagPageInfo::colorKind).
enum : std::uint8_t
{
    LLD_COLOR_BW = 0,
    LLD_COLOR_GRAY = 2,
    LLD_COLOR_RGB = 4,
    LLD_COLOR_AUTO = 8
};

// The scan settings (1108 bytes). The caller zeroes and fills it and passes it
// to lld_set_scan_param; engines may correct fields of the caller's block.
// Window values are pixels at resX; edge-erase values are 1/100 mm.
struct tagScanParameter
{
    std::uint8_t scanSrc;      // SCANSRC_*; the A3 engine also knows 5 and 6
    std::uint8_t colorMode;    // LLD_COLOR_*; other non-zero values act as colour
    std::uint8_t bitDepth;     // written by the engine: 1, 8 or 24
    std::uint8_t ScanDataType; // 0/2 decoded raw lines, 1 raw from device, >2 JPEG pages (A3)
    std::uint16_t resX;        // dots per inch
    std::uint16_t resY;
    std::uint32_t PaperSize; // paper code of the image effect chain, 0 none/custom
    std::uint32_t startX;
    std::uint32_t startY;
    std::uint32_t Width;
    std::uint32_t Height;
    std::int8_t Contrast[4];   // all, red, green, blue: -100..100
    std::int8_t Brightness[4]; // all, red, green, blue: -100..100
    std::uint8_t Threshold;
    std::uint8_t Gamma; // gamma x 10; 0 counts as 10
    std::uint8_t FillHole;
    std::uint8_t reserved39;
    std::uint8_t AutoSize; // 0 off, 1 crop to the document, 2 ID card (flatbed)
    std::uint8_t AutoDeskew;
    std::uint8_t ColorCorrection;
    std::uint8_t Halftone;
    std::uint8_t ColorCurse[4]; // curve presets: all, red, green, blue
    std::uint8_t Descreen;
    std::uint8_t Denoise;
    std::uint8_t Fade;
    std::uint8_t DetectionBlankPage;
    std::uint16_t EdgeEraseLeft;
    std::uint16_t EdgeEraseTop;
    std::uint16_t EdgeEraseRight;
    std::uint16_t EdgeEraseBottom;
    std::uint8_t MixedSize;
    std::uint8_t NoiseSize;
    std::uint8_t reserved62;
    std::uint8_t ImageMerge;
    std::uint8_t SideBySide;
    std::uint8_t PanelScanFlag;
    std::uint8_t ImageOpposite;
    std::uint8_t AlignTo32; // black and white: AlignTo32 of the page's ImageInfo
    std::uint8_t RemoveBackGround;
    std::uint8_t BackgroundColor[3]; // colour (byte 0 lowest) or channel selectors
    std::uint8_t reserved72;
    std::uint8_t PageFlipMode;
    std::uint16_t ImageScaleRate; // percent, 100 unscaled
    std::uint8_t DocumentOrientation;
    std::uint8_t ImageRotateVal;
    std::uint8_t reserved78[4];
    std::uint8_t ColorFilter;
    std::uint8_t reserved83[1025];
};
static_assert(sizeof(tagScanParameter) == 1108);
static_assert(offsetof(tagScanParameter, resX) == 4 && offsetof(tagScanParameter, PaperSize) == 8);
static_assert(offsetof(tagScanParameter, Height) == 24 &&
              offsetof(tagScanParameter, Contrast) == 28);
static_assert(offsetof(tagScanParameter, Threshold) == 36 &&
              offsetof(tagScanParameter, AutoSize) == 40);
static_assert(offsetof(tagScanParameter, ColorCurse) == 44 &&
              offsetof(tagScanParameter, Descreen) == 48);
static_assert(offsetof(tagScanParameter, EdgeEraseLeft) == 52);
static_assert(offsetof(tagScanParameter, EdgeEraseBottom) == 58 &&
              offsetof(tagScanParameter, MixedSize) == 60);
static_assert(offsetof(tagScanParameter, ImageMerge) == 63 &&
              offsetof(tagScanParameter, AlignTo32) == 67);
static_assert(offsetof(tagScanParameter, RemoveBackGround) == 68);
static_assert(offsetof(tagScanParameter, PageFlipMode) == 73);
static_assert(offsetof(tagScanParameter, ImageScaleRate) == 74);
static_assert(offsetof(tagScanParameter, ImageRotateVal) == 77);
static_assert(offsetof(tagScanParameter, ColorFilter) == 82);

// The description of one page (128 bytes); lld_read_scan returns it with
// ERROR_IMAGE_INFO before the page's data.
struct TagPageInfo
{
    std::uint8_t datatype;  // 0 raw lines, 1 one JPEG stream (sizes may then be 0)
    std::uint8_t colorKind; // 0, 2 or 4
    std::uint8_t bpp;       // 1, 8 or 24
    std::uint8_t reserved3[15];
    std::uint16_t res; // dots per inch
    std::uint32_t lineBytes;
    std::uint32_t w; // pixels a line
    std::uint32_t h; // lines
    std::uint8_t reserved32[5];
    std::uint8_t isBlankPage;
    std::uint8_t isDADFBackSide; // 1: back side of a two-sided sheet
    std::uint8_t isAutoSrcADF;   // 1 flatbed, 2 feeder
    std::uint8_t reserved40[88];
};
static_assert(sizeof(TagPageInfo) == 128);
static_assert(offsetof(TagPageInfo, res) == 18 && offsetof(TagPageInfo, lineBytes) == 20);
static_assert(offsetof(TagPageInfo, w) == 24 && offsetof(TagPageInfo, h) == 28);
static_assert(offsetof(TagPageInfo, isBlankPage) == 37 &&
              offsetof(TagPageInfo, isAutoSrcADF) == 39);

// One panel event (8 bytes), filled by IScanner::ReadUsbInterrupt.
struct tagPanelScanButtonInfo
{
    std::uint8_t valid;      // 1: the interrupt packet was a panel event
    std::uint8_t tag;        // 'V'
    std::uint8_t resolution; // the six bytes after 'V', in packet order
    std::uint8_t colorType;
    std::uint8_t paperType;
    std::uint8_t fileType;
    std::uint8_t source;
    std::uint8_t mergeScan;
};
static_assert(sizeof(tagPanelScanButtonInfo) == 8);

#pragma pack(push, 1)
// Device clock (7 bytes, no padding).
struct tagDeviceTime
{
    std::uint16_t year;
    std::uint8_t month; // 1..12
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};
#pragma pack(pop)
static_assert(sizeof(tagDeviceTime) == 7);

// The block of lld_imgdata_process.
enum : std::uint32_t
{
    IMGDATA_THRESHOLD = 0x2,
    IMGDATA_GAMMA = 0x4,
    IMGDATA_BRIGHTNESS = 0x8,
    IMGDATA_CONTRAST = 0x10,
    IMGDATA_HALFTONE = 0x20,
    IMGDATA_CURVE = 0x40,
    IMGDATA_DESCREEN = 0x80,
    IMGDATA_FADE = 0x200
};
struct tagImgDataParam
{
    std::uint32_t flags;     // IMGDATA_*
    std::uint32_t lineBytes; // 0: width x bits / 8
    std::uint32_t width;     // pixels a line
    std::uint8_t unused12[4];
    std::uint32_t lines;
    std::uint32_t startLine; // first line of the block within its page
    std::uint8_t unused24[8];
    std::uint16_t resolution;  // dots per inch
    std::uint16_t gamma;       // gamma x 10 (0 or flag clear: 10)
    std::uint8_t colorModeIn;  // 0 bw (1 bit), 2 gray (8 bits), other colour (24 bits)
    std::uint8_t colorModeOut; // the type argument of ColorAdjustAll
    std::uint8_t isBGR;
    std::uint8_t threshold;
    std::int8_t contrast[4]; // all, red, green, blue
    std::int8_t brightness[4];
    std::uint8_t curve[4];
    std::uint8_t descreen;
    std::uint8_t unused53;
    std::uint8_t fade;
};
static_assert(offsetof(tagImgDataParam, lines) == 16 &&
              offsetof(tagImgDataParam, resolution) == 32);
static_assert(offsetof(tagImgDataParam, colorModeIn) == 36 &&
              offsetof(tagImgDataParam, contrast) == 40);
static_assert(offsetof(tagImgDataParam, curve) == 48 && offsetof(tagImgDataParam, fade) == 54);

// The device ability record that the engines fill by offset (the engines own
// its meaning); no program of the package reads it.
struct tagScannerAbility
{
    std::uint8_t bytes[128];
};

// Kinds of engine notification.
enum EscanNotification
{
    MANUAL_DUPLEX_WAIT_START = 0,
    MANUAL_DUPLEX_WAIT_END = 1
};
// (user pointer, kind, value, data) -> unsigned; the engines pass value 0 and data null.
typedef unsigned int (*ScanCallBackFun)(void* user, EscanNotification kind, unsigned int value,
                                        void* data);
