#include "mac_Scanner/swlld/usb/usbpanel.h"

#include <cstring>

#include "mac_Scanner/swlld/usb/usbstream.h"

void DecodePanelPacket(const std::uint8_t* packet, std::size_t length, tagPanelScanButtonInfo* info)
{
    // A short packet that starts with 'V' is no event: its missing bytes
    // would start a scan with settings the user never chose.
    if (!packet || length < kPanelPacketSize || packet[0] != kPanelPacketTag) {
        info->valid = 0;
        return;
    }
    info->valid = 1;
    info->tag = packet[0];
    info->resolution = packet[1];
    info->colorType = packet[2];
    info->paperType = packet[3];
    info->fileType = packet[4];
    info->source = packet[5];
    info->mergeScan = packet[6];
}

unsigned int ReadPanelEvent(CUSBStream& stream, tagPanelScanButtonInfo* info)
{
    if (!info)
        return lld::ERROR_NULL_Point;
    std::uint8_t packet[8] = {};
    unsigned int length = sizeof packet;
    const unsigned int ret = stream.ReadInterrupt(packet, &length);
    if (ret != lld::OK)
        return ret;
    DecodePanelPacket(packet, length, info);
    return lld::OK;
}
