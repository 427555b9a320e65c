// libFuzzer target for the texts the status monitor and the framework take
// from outside: status records (from the printer through the module or the
// second scheme), the series' .strings tables and special-status table, and
// a device's IEEE 1284 id, USB URI and make-and-model. The first byte picks
// the reader.
#include "platform/roziz/textrules.h"
#include "tools/mac_statusmonitor/printerwatcher.h"
#include "tools/mac_statusmonitor/stringstable.h"
#include "tools/mac_statusmonitor/vxapp.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0:
        if (auto r = vx::statusmonitor::ParseStatusRecord(text))
            (void)r->statusList.size();
        break;
    case 1:
        (void)vx::statusmonitor::ParseStrings(text);
        break;
    case 2:
        (void)vx::statusmonitor::ParseSpecialStatus(text);
        break;
    case 3:
        (void)vx::roziz::Parse1284DeviceId(text);
        (void)vx::roziz::ExtractPrinterType(text);
        break;
    default: {
        vx::roziz::UsbUri uri;
        if (vx::roziz::ParseUsbUri(text, &uri))
            (void)vx::roziz::MakeUsbUri(uri.maker, uri.model, uri.serial);
        (void)vx::roziz::DeletePrefixesSuffixes(text, {"dnssd://"}, {"._"});
        break;
    }
    }
    return 0;
}
