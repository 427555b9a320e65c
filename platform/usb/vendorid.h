// The maker's USB vendor id. Every subsystem that matches the series' devices
// by USB ids (the scanner library's device table, the USB watcher, the
// simulated devices of the tests) compares against this one value; product
// ids are compared only when the vendor id equals it.
#pragma once

#include <cstdint>

namespace vx::usb {

constexpr std::uint16_t kMakerVendorId = 0x0BAD;

} // namespace vx::usb
