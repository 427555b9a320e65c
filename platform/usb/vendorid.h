// The maker's USB vendor id: the one place every subsystem takes it from. The
// scanner library's device table, the scan manager, the USB watcher, the
// printer framework's USB search and the simulated printers and scanners of
// the tests all compare against it; product ids are compared only when the
// vendor id equals it. Printers and scanners enumerate under the same id; they
// are told apart by product id and interface class, never by vendor id.
//
// The install's udev rule takes its default from this line
// (package/CMakeLists.txt reads kMakerVendorId below): keep the form
// `kMakerVendorId = 0xHHHH;`.
//
// 0x0BAD is a placeholder, not an assigned id: it must be set to the maker's
// real identifier before shipping.
#pragma once

#include <cstdint>

namespace vx::usb {

inline constexpr std::uint16_t kMakerVendorId = 0x0BAD;

} // namespace vx::usb
