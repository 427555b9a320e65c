// The records of the SCAN_HEADER scanner protocol. On the wire every field is
// a 32-bit word, most significant byte first; the engine keeps the records
// in host order and converts them right before a write and right after a
// read (the *Ton / *Toh pairs).
//
//   SCAN_HEADER        32 bytes, head of every command, reply and job packet
//   SCAN_JOB_SETTINGS 100 bytes (25 words), after messages 6, 7 and packet 9
//   SCAN_DATA_HEADER   24 bytes (6 words), after the header of packet 5
#pragma once

#include <cstddef>
#include <cstdint>

namespace shwire {

constexpr std::uint32_t kCookie = 0x41535001; // bytes 41 53 50 01
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kSettingsBytes = 100;
constexpr std::size_t kDataHeaderBytes = 24;

// Message numbers (the header's second word). 0..15 are host requests (a
// reply repeats the number); the others are job packets from the device.
enum SCAN_MESSAGE_TYPE : std::uint32_t
{
    e_LockScanResource = 0,
    e_UnlockScanResource = 1,
    e_StartScanJob = 2,
    e_CancelScanJob = 3, // header only, no reply
    e_AbortScanJob = 4,  // packet: status = abort reason
    e_ScanImageData = 5, // packet: SCAN_DATA_HEADER + image bytes
    e_GetScanJobSettings = 6,
    e_SetScanJobSettings = 7,
    e_SetDefaultScanJobSettings = 8,
    e_StartJob = 9, // packet: the 100-byte settings as applied
    e_StartSheet = 10,
    e_StartPage = 11,
    e_EndJob = 12,
    e_EndSheet = 13,
    e_EndPage = 14,
    e_GetADFPaperStatus = 15, // reply param1 non-zero: paper present
    e_NewScanPage = 24,
    e_StartMannalDuplexWait = 27,
    e_EndMannalDuplexWait = 28,
};

struct SCAN_HEADER
{
    std::uint32_t cookie = kCookie;
    std::uint32_t message = 0;
    std::uint32_t param1 = 0; // feeder reply: paper; image packet: side (0 front, 1 back)
    std::uint32_t param2 = 0;
    std::uint32_t status = 0;     // reply: device status; abort packet: reason
    std::uint32_t dataLength = 0; // bytes after the header
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};

struct XY_SCALE_TYPE
{
    std::uint32_t xNumerator = 0, xDenominator = 0, yNumerator = 0, yDenominator = 0;
};

// Edges in 1/100 inch.
struct SCAN_DIMENSIONS
{
    std::uint32_t top = 0, left = 0, bottom = 0, right = 0;
};

// Source bits of SCAN_JOB_SETTINGS::flags.
enum : std::uint32_t
{
    kFlagFlatbed = 0x100,
    kFlagFeeder = 0x200,
    kFlagDuplex = 0x400,
    kFlagSourceMask = 0x700,
};

struct SCAN_JOB_SETTINGS
{
    std::uint32_t Gamma = 0;
    std::uint32_t Brightness = 0;
    std::uint32_t Contrast = 0;
    std::uint32_t Resolution = 0; // dots per inch
    XY_SCALE_TYPE XYScale;
    std::uint32_t Sharp = 0;
    std::uint32_t Smooth = 0;
    std::uint32_t BitsPerPixel = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t reserved3 = 0; // remote scan; the host always sends 0
    std::uint32_t flags = 0;     // source bits
    std::uint32_t DataType = 0;  // 15 JPEG
    SCAN_DIMENSIONS scan_window;
    SCAN_DIMENSIONS ScannableArea;
    std::uint32_t ColorType = 0; // 1 colour, 0 gray or black and white
};

struct SCAN_DATA_HEADER
{
    std::uint32_t DataType = 0; // 15 JPEG; raw: 0, 1, 10, 11, 12, 14 colour, else gray
    std::uint32_t RowNumber = 0;
    std::uint32_t NumberOfRows = 0;
    std::uint32_t BytesPerPixelPerColor = 0;
    std::uint32_t PixelsPerRow = 0;
    std::uint32_t PixelsPerRowPadded = 0;
};

static_assert(sizeof(SCAN_HEADER) == kHeaderBytes);
static_assert(sizeof(SCAN_JOB_SETTINGS) == kSettingsBytes);
static_assert(sizeof(SCAN_DATA_HEADER) == kDataHeaderBytes);

constexpr std::uint32_t kDataTypeJpeg = 15;

// Whether a raw DataType carries 24-bit colour (else 8-bit gray).
bool IsColourDataType(std::uint32_t dataType);

void ScanHeaderTon(const SCAN_HEADER& h, unsigned char out[kHeaderBytes]);
SCAN_HEADER ScanHeaderToh(const unsigned char in[kHeaderBytes]);
void ScanJobSettingsTon(const SCAN_JOB_SETTINGS& s, unsigned char out[kSettingsBytes]);
SCAN_JOB_SETTINGS ScanJobSettingsToh(const unsigned char in[kSettingsBytes]);
void ScanDataHeaderTon(const SCAN_DATA_HEADER& d, unsigned char out[kDataHeaderBytes]);
SCAN_DATA_HEADER ScanDataHeaderToh(const unsigned char in[kDataHeaderBytes]);
// The four-word groups on their own (16 bytes each).
void XyScaleTypeTon(const XY_SCALE_TYPE& x, unsigned char out[16]);
XY_SCALE_TYPE XyScaleTypeToh(const unsigned char in[16]);
void ScanDimensionsTon(const SCAN_DIMENSIONS& d, unsigned char out[16]);
SCAN_DIMENSIONS ScanDimensionsToh(const unsigned char in[16]);

} // namespace shwire
