// The vendor ids a USB search filters by, as a list: the maker's one id
// (platform/usb/vendorid.h). Kept for callers that walk a list; new code
// takes kMakerVendorId directly.
#pragma once

#include <array>
#include <cstdint>

#include "platform/usb/vendorid.h"

namespace vx::usb {

inline constexpr std::array<std::uint16_t, 1> kMakerVendorIds = {kMakerVendorId};

} // namespace vx::usb
