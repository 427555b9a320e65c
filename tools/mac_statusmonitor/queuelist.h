// The local CUPS queues with the four attributes the monitor needs
// (CUPS-Get-Printers on the default server).
#pragma once

#include "platform/base/log.h"

#include <optional>
#include <string>
#include <vector>

namespace vx::statusmonitor {

struct QueueEntry
{
    std::string deviceUri;    // "device-uri"
    std::string makeAndModel; // "printer-make-and-model"
    std::string info;         // "printer-info"
    std::string name;         // "printer-name"
};

// One entry per queue in the server's order; an empty list when the server
// sent no reply object; nullopt when the request failed or the server has no
// queues. A value CUPS did not give, or one that is not UTF-8, is "".
std::optional<std::vector<QueueEntry>> GetSystemPrinterList(const LogFn& log);

// The UTF-8 reading of a C text: "" for null, empty or invalid UTF-8.
std::string IPPStringFromCString(const char* text);

} // namespace vx::statusmonitor
