// libFuzzer target: the A3 wire records as they arrive from a device (the
// 12-byte reply header, the 32-byte data packet header, the 128-byte job
// settings block). Decoding never reads past its record, and a decoded record
// encodes back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mac_Scanner/swlld/a3/a3settings.h"
#include "mac_Scanner/swlld/core/a3wire.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool SameSettings(const SCAN_JOB_SETTINGS_A3& a, const SCAN_JOB_SETTINGS_A3& b)
{
    return a.DataType == b.DataType && a.top == b.top && a.left == b.left && a.bottom == b.bottom &&
           a.right == b.right && a.BitsPerPixel == b.BitsPerPixel && a.Resolution == b.Resolution &&
           a.ScanType == b.ScanType && a.MediaType == b.MediaType && a.Source == b.Source &&
           a.DocumentType == b.DocumentType && a.CardScanMode == b.CardScanMode &&
           a.ImageMerge == b.ImageMerge && a.CompressMode == b.CompressMode &&
           a.MixedSize == b.MixedSize && a.SideBySide == b.SideBySide;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each record is decoded from an exact-size copy, so a read past its end
    // is caught by the address sanitizer.
    if (size >= a3wire::kHeaderBytes) {
        std::vector<unsigned char> rec(data, data + a3wire::kHeaderBytes);
        const a3wire::SCAN_HEADER_A3 h = a3wire::DecodeHeader(rec.data());
        unsigned char again[a3wire::kHeaderBytes];
        a3wire::EncodeHeader(h, again);
        Check(std::memcmp(again, rec.data(), sizeof again) == 0);
        (void)a3wire::DevStatusToLLDErr(h.message);
    }
    if (size >= a3wire::kDataHeaderBytes) {
        std::vector<unsigned char> rec(data, data + a3wire::kDataHeaderBytes);
        const a3wire::SCAN_DATA_HEADER_A3 d = a3wire::DecodeDataHeader(rec.data());
        (void)a3wire::DevStatusToLLDErr(d.status);
    }
    if (size >= 128) {
        std::vector<unsigned char> block(data + size - 128, data + size);
        const SCAN_JOB_SETTINGS_A3 s = SCAN_JOB_SETTINGS_A3::Decode(block.data());
        std::vector<unsigned char> out(128);
        s.Encode(out.data(), block.data());
        Check(SameSettings(SCAN_JOB_SETTINGS_A3::Decode(out.data()), s));
        (void)a3settings::IndexToDpi(s.Resolution);
    }
    return 0;
}
