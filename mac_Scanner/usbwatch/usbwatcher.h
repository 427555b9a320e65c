// The USB watcher: watches USB devices arrive (and the ones present when it
// starts) and starts one panel-scan process for every scanner of the device
// table, with the device's product id, vendor id and location id as its
// launch arguments. It keeps no record of what it started: a device attached
// again gets a new process, and a process for a device that is served
// already ends by itself.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/usb/usb.h"

struct UsbWatcherDeps
{
    vx::LogFn log;
    vx::usb::Bus* bus = nullptr; // CurrentBus() when null
    // The panel-scan program (its install path).
    std::string program;
    // Starts program with the arguments as a process of its own: 0 or an
    // errno (vx::workspace::LaunchApplication when empty).
    std::function<int(const std::string& program, const std::vector<std::string>& args)> launch;
};

class UsbWatcher
{
public:
    explicit UsbWatcher(UsbWatcherDeps deps);
    ~UsbWatcher(); // stopListeningUSBDevices
    UsbWatcher(const UsbWatcher&) = delete;
    UsbWatcher& operator=(const UsbWatcher&) = delete;

    // Watches arrivals; the devices present now are handled before it
    // returns. False when the bus cannot be watched.
    bool startListeningUSBDevices();
    void stopListeningUSBDevices();

    // One arrival (on the bus's thread, or the caller's for the devices
    // present at the start).
    void DeviceAttach(const vx::usb::DeviceId& device);

private:
    UsbWatcherDeps m_deps;
    vx::usb::Bus& m_bus;
    std::mutex m_mutex; // one arrival at a time
    int m_watchId = -1;
};
