// The USB vendor ids under which the series' printers and scanners enumerate.
// The maker ships devices under two ids (an older and a newer assignment);
// both are searched. One place for every subsystem that filters by vendor.
#pragma once

#include <array>
#include <cstdint>

namespace vx::usb {

inline constexpr std::uint16_t kMakerVendorId = 0x3A5D;
inline constexpr std::uint16_t kMakerVendorIdOld = 0x3A5C;
inline constexpr std::array<std::uint16_t, 2> kMakerVendorIds = {kMakerVendorId, kMakerVendorIdOld};

} // namespace vx::usb
