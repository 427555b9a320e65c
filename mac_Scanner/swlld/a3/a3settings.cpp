/*
 * Converts A3 job settings between named fields and their little-endian block, and works out
 * values that go into it. DeviceResolution turns a requested dpi into the one to scan at, and
 * DpiToIndex and IndexToDpi translate between a dpi and its index. SetWindow limits the edges
 * before they land in the 16-bit fields that Encode writes. No state is kept between calls, so the
 * one order that matters is to fill the fields before Encode.
 */
#include "mac_Scanner/swlld/a3/a3settings.h"

#include <algorithm>
#include <cstring>

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "platform/base/endian.h"

void SCAN_JOB_SETTINGS_A3::Encode(unsigned char out[128], const unsigned char* base) const
{
    if (base != nullptr)
        std::memcpy(out, base, 128);
    else
        std::memset(out, 0, 128);
    vx::PutLE32(out + 0, DataType);
    const std::int16_t window[4] = {top, left, bottom, right};
    // Both copies of the window carry the same edges, top at offsets 4 and 12, right at 10 and 18;
    // Decode reads back the first.
    for (int i = 0; i < 4; ++i) {
        vx::PutLE16(out + 4 + 2 * i, static_cast<std::uint16_t>(window[i]));
        vx::PutLE16(out + 12 + 2 * i, static_cast<std::uint16_t>(window[i])); // second window
    }
    out[28] = BitsPerPixel;
    out[29] = Resolution;
    out[30] = ScanType;
    out[40] = MediaType;
    out[41] = Source;
    out[44] = DocumentType;
    out[50] = CardScanMode;
    out[53] = ImageMerge;
    out[58] = CompressMode;
    out[59] = MixedSize;
    out[60] = SideBySide;
}

SCAN_JOB_SETTINGS_A3 SCAN_JOB_SETTINGS_A3::Decode(const unsigned char in[128])
{
    SCAN_JOB_SETTINGS_A3 s;
    s.DataType = vx::GetLE32(in);
    s.top = static_cast<std::int16_t>(vx::GetLE16(in + 4));
    s.left = static_cast<std::int16_t>(vx::GetLE16(in + 6));
    s.bottom = static_cast<std::int16_t>(vx::GetLE16(in + 8));
    s.right = static_cast<std::int16_t>(vx::GetLE16(in + 10));
    s.BitsPerPixel = in[28];
    s.Resolution = in[29];
    s.ScanType = in[30];
    s.MediaType = in[40];
    s.Source = in[41];
    s.DocumentType = in[44];
    s.CardScanMode = in[50];
    s.ImageMerge = in[53];
    s.CompressMode = in[58];
    s.MixedSize = in[59];
    s.SideBySide = in[60];
    return s;
}

namespace a3settings {

bool IsSupportedDpi(int r)
{
    return r == 75 || r == 150 || r == 200 || r == 300 || r == 600 || r == 1200;
}

int DeviceResolution(unsigned char type, int r, int scanSrc)
{
    switch (type) {
    // Type 11 returns for every r, so 1200 becomes 600 even on the flatbed. Types 13 and 14 change
    // one value each and leave the rest to the rule after the switch.
    case 11:
        if (r == 75 || r == 150)
            return 300;
        if (r == 1200)
            return 600;
        return r;
    case 13:
        if (r == 75)
            return 150;
        break;
    case 14:
        if (r == 200)
            return 300;
        break;
    default:
        break;
    }
    if (r == 1200)
        return scanSrc == SCANSRC_FLATBED ? 1200 : 600;
    return r;
}

void SetWindow(SCAN_JOB_SETTINGS_A3& s, long long left, long long top, long long right,
               long long bottom)
{
    auto clamp16 = [](long long v) {
        // Clamping comes before the cast, which would otherwise wrap: 40000 becomes 32767 instead
        // of -25536, and -5 becomes 0.
        return static_cast<std::int16_t>(std::clamp<long long>(v, 0, 32767));
    };
    s.left = clamp16(left);
    s.top = clamp16(top);
    s.right = clamp16(right);
    s.bottom = clamp16(bottom);
}

int IndexToDpi(int index)
{
    static const int kDpi[6] = {75, 150, 200, 300, 600, 1200};
    return index >= 0 && index < 6 ? kDpi[index] : 300;
}

int DpiToIndex(int dpi)
{
    switch (dpi) {
    case 1200:
        return 5;
    case 600:
        return 4;
    case 300:
        return 3;
    case 200:
        return 2;
    case 150:
        return 1;
    default:
        // An unlisted dpi such as 240 gives 0, which IndexToDpi reads back as 75.
        return 0;
    }
}

} // namespace a3settings
