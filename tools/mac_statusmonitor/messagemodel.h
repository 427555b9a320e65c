// One status message as the status window shows it: the rules fill it on the
// watcher's thread and hand it over; it is not changed after the hand-over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx::statusmonitor {

// The maker's web address, where the buy button leads unless a message
// names another.
inline constexpr const char* kDefaultBuyURL = "https://www.varnix.com/";

struct VXMessageModel
{
    std::string printerName;     // the queue's printer-info
    std::string printerIconPath; // picture of the model
    std::string buyButtonTitle;
    std::optional<std::string> buyURL;                             // kDefaultBuyURL while unset
    std::int64_t cyan = -1, magenta = -1, yellow = -1, black = -1; // percent; -1: no such colour
    std::string errorTitle;
    std::string errorHelpMessage;
    std::string errorAnimatesPath; // the GIF animation

    std::string BuyURL() const { return buyURL ? *buyURL : kDefaultBuyURL; }
};

} // namespace vx::statusmonitor
