/*
 * Turns the protocol's records into their big-endian wire bytes and back, and tells colour data
 * types from the rest. The named functions are typed fronts for two templates that see a record as
 * a row of 32-bit words, so the order of a struct's fields is their order on the wire. Nothing is
 * checked here: a wrong cookie or status passes through for the caller to judge.
 */
#include "mac_Scanner/swlld/header/scanheaderwire.h"

#include <cstring>

#include "platform/base/endian.h"

namespace shwire {
namespace {

// Every record is a plain run of 32-bit words (the static_asserts in the
// header pin that there is no padding), so one pair of loops converts them.
template <class T> void WordsTon(const T& rec, unsigned char* out)
{
    // The copy through a word array lets out sit at any address, aligned or not. Message 5, the
    // second word, lands in bytes 4 to 7 as 00 00 00 05.
    std::uint32_t words[sizeof(T) / 4];
    std::memcpy(words, &rec, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        vx::PutBE32(out + 4 * i, words[i]);
}

template <class T> T WordsToh(const unsigned char* in)
{
    std::uint32_t words[sizeof(T) / 4];
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        words[i] = vx::GetBE32(in + 4 * i);
    T rec;
    std::memcpy(&rec, words, sizeof(T));
    return rec;
}

} // namespace

// JPEG (15) also gives false, so false means gray only once JPEG is ruled out.
bool IsColourDataType(std::uint32_t dataType)
{
    switch (dataType) {
    case 0:
    case 1:
    case 10:
    case 11:
    case 12:
    case 14:
        return true;
    default:
        return false;
    }
}

void ScanHeaderTon(const SCAN_HEADER& h, unsigned char out[kHeaderBytes]) { WordsTon(h, out); }
SCAN_HEADER ScanHeaderToh(const unsigned char in[kHeaderBytes])
{
    return WordsToh<SCAN_HEADER>(in);
}
void ScanJobSettingsTon(const SCAN_JOB_SETTINGS& s, unsigned char out[kSettingsBytes])
{
    WordsTon(s, out);
}
SCAN_JOB_SETTINGS ScanJobSettingsToh(const unsigned char in[kSettingsBytes])
{
    return WordsToh<SCAN_JOB_SETTINGS>(in);
}
void ScanDataHeaderTon(const SCAN_DATA_HEADER& d, unsigned char out[kDataHeaderBytes])
{
    WordsTon(d, out);
}
SCAN_DATA_HEADER ScanDataHeaderToh(const unsigned char in[kDataHeaderBytes])
{
    return WordsToh<SCAN_DATA_HEADER>(in);
}
void XyScaleTypeTon(const XY_SCALE_TYPE& x, unsigned char out[16]) { WordsTon(x, out); }
XY_SCALE_TYPE XyScaleTypeToh(const unsigned char in[16]) { return WordsToh<XY_SCALE_TYPE>(in); }
void ScanDimensionsTon(const SCAN_DIMENSIONS& d, unsigned char out[16]) { WordsTon(d, out); }
SCAN_DIMENSIONS ScanDimensionsToh(const unsigned char in[16])
{
    return WordsToh<SCAN_DIMENSIONS>(in);
}

} // namespace shwire
