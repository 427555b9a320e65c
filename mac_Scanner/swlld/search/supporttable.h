// The scanners the device search knows: one row per model with its USB ids,
// the protocol family (platform type) and whether it answers network probes.
// The search matches USB devices by vendor and product id and network replies
// by the model name they report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/usb/vendorid.h"

namespace vx::search {

// The maker's USB vendor identifier (the one value every subsystem matches
// devices by): every row carries it.
constexpr std::uint32_t kMakerUsbVendorId = vx::usb::kMakerVendorId;

// Every platform type: a search for it runs every kind of probe.
constexpr unsigned char kPlatformAll = 255;

// One row, 76 bytes as the table has always been laid out.
struct SupportRow
{
    char name[64];           // NUL-terminated model name as the devices report it
    std::uint32_t vendorId;  // USB vendor id
    std::uint32_t productId; // USB product id
    std::uint8_t platformType;
    std::uint8_t option;  // option mask, copied into tagDevice::searchOption
    std::uint8_t network; // 1: the model answers network probes
    std::uint8_t reserved;
};
static_assert(sizeof(SupportRow) == 76);

// The rows, ended by a row whose name is empty.
const SupportRow* SupportRows();

// Searches never walk further than this many rows.
constexpr std::size_t kMaxSupportRows = 1000;

// Platform types 2, 4, 5 and 6 (the L family) are found with a DNS query to
// UDP port 5353; every other type with an SLP query to UDP port 427.
constexpr bool IsLFamily(unsigned char platformType)
{
    return platformType == 2 || platformType == 4 || platformType == 5 || platformType == 6;
}

} // namespace vx::search
