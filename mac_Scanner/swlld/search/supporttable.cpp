#include "mac_Scanner/swlld/search/supporttable.h"

namespace vx::search {

namespace {

// Options: bit 0 flatbed, bit 1 document feeder (the two-sided feeder models).
constexpr std::uint8_t kFlatbed = 1, kFlatbedAndFeeder = 3;

// The series' scanners: the names and product ids of the scan manager's
// device table; every one speaks the A3 protocol (platform type 11) and is
// networked.
constexpr SupportRow kRows[] = {
    {"KS785N Series", kMakerUsbVendorId, 0x6300, 11, kFlatbed, 1, 0},
    {"KS785ADN Series", kMakerUsbVendorId, 0x6301, 11, kFlatbedAndFeeder, 1, 0},
    {"KS875ADN Series", kMakerUsbVendorId, 0x6302, 11, kFlatbedAndFeeder, 1, 0},
    {"KS785ADW Series", kMakerUsbVendorId, 0x6308, 11, kFlatbedAndFeeder, 1, 0},
    {"KS875ADW Series", kMakerUsbVendorId, 0x6309, 11, kFlatbedAndFeeder, 1, 0},
    {"KS785-N Series", kMakerUsbVendorId, 0x6314, 11, kFlatbed, 1, 0},
    {"KS785-ADN Series", kMakerUsbVendorId, 0x6315, 11, kFlatbedAndFeeder, 1, 0},
    {"KS875-ADN Series", kMakerUsbVendorId, 0x6316, 11, kFlatbedAndFeeder, 1, 0},
    {"", 0, 0, 0, 0, 0, 0},
};

} // namespace

const SupportRow* SupportRows() { return kRows; }

} // namespace vx::search
