// The panel event of a USB scanner: a scan started at the device's panel
// arrives as one 7-byte packet on the interrupt IN pipe:
//
//   byte 0   'V' (0x56)
//   byte 1   resolution        byte 4   file type
//   byte 2   colour type       byte 5   source
//   byte 3   paper type        byte 6   merge scan
//
// Waiting for it is ended from another thread with CUSBStream::AbortInterrupt,
// which is never lost: a watcher that checks its stop flag, then calls
// ReadPanelEvent, returns at once when the abort came between the two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mac_Scanner/swlld/core/lldtypes.h"

class CUSBStream;

constexpr std::uint8_t kPanelPacketTag = 'V';
constexpr std::size_t kPanelPacketSize = 7;

// Fills the record from one interrupt packet. A panel event (at least 7 bytes,
// 'V' first) gives valid 1, the tag and the six bytes in packet order; any
// other packet only sets valid to 0.
void DecodePanelPacket(const std::uint8_t* packet, std::size_t length,
                       tagPanelScanButtonInfo* info);

// Waits without a time-out for one interrupt packet (up to 8 bytes) and
// decodes it into info. Returns the stream's code: 0 when a packet arrived,
// 1 when the device is gone or not open, 2 when the read was aborted or
// failed; info is untouched unless 0 is returned. 20 for a null record.
unsigned int ReadPanelEvent(CUSBStream& stream, tagPanelScanButtonInfo* info);
