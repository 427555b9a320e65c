// The A3 job settings: the 128-byte settings block of messages 6 and 7, and
// the rules that map the host's request onto it (supported resolutions, the
// resolution the device scans at, the resolution index, the window fields).
// Pure functions and values, no device and no engine state.
#pragma once

#include <cstdint>

// The 128-byte job settings block (messages 6 and 7), kept in host order.
// Encode writes the named fields over `base` (the device's block for platform
// type 13, zeros otherwise); every byte not named stays as in base.
struct SCAN_JOB_SETTINGS_A3
{
    std::uint32_t DataType = 0;                            // 14 JPEG, 0 raw
    std::int16_t top = 0, left = 0, bottom = 0, right = 0; // pixels at the scan resolution
    std::uint8_t BitsPerPixel = 0;                         // 8 or 24
    std::uint8_t Resolution = 0; // index: 0 75, 1 150, 2 200, 3 300, 4 600, 5 1200 dpi
    std::uint8_t ScanType = 0;   // 1 gray/bw, 2 colour
    std::uint8_t MediaType = 0;  // paper code
    std::uint8_t Source = 0;     // 0 auto, 1 flatbed, 2 feeder, 3 manual duplex, 4/6 duplex
    std::uint8_t DocumentType = 0;
    std::uint8_t CardScanMode = 0;
    std::uint8_t ImageMerge = 0;
    std::uint8_t CompressMode = 0; // 1 JPEG
    std::uint8_t MixedSize = 0;
    std::uint8_t SideBySide = 0;
    std::uint8_t ManualDuplex = 0; // kept, never sent

    void Encode(unsigned char out[128], const unsigned char* base) const;
    static SCAN_JOB_SETTINGS_A3 Decode(const unsigned char in[128]);
};

namespace a3settings {

// DataType of the job settings (and of a data packet) for JPEG pages; 0 is raw.
constexpr std::uint32_t kDataTypeJpeg = 14;

// 75, 150, 200, 300, 600 and 1200 dpi.
bool IsSupportedDpi(int dpi);
// The resolution the device scans at for a requested one, by platform type
// and source (the page is then scaled to the request).
int DeviceResolution(unsigned char platformType, int dpi, int scanSrc);
// The settings block's resolution index and back: 0 75, 1 150, 2 200, 3 300,
// 4 600, 5 1200 (an unknown dpi gives 0, an unknown index 300).
int DpiToIndex(int dpi);
int IndexToDpi(int index);
// The scan window into the block, each edge held to its 16-bit field (0..32767).
void SetWindow(SCAN_JOB_SETTINGS_A3& s, long long left, long long top, long long right,
               long long bottom);
// Widths are sent in multiples of four pixels.
inline unsigned int RoundUp4(unsigned int v) { return (v + 3u) & ~3u; }

} // namespace a3settings
