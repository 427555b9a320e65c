/*
 * Turns USB arrivals into launches of the panel-scan program. Starting registers a callback with
 * the bus, which hands attachments to DeviceAttach and drops removals; DeviceAttach filters by the
 * device table, formats the ids and launches. The watch id ties start and stop together, negative
 * meaning that no watch is active.
 */
#include "mac_Scanner/usbwatch/usbwatcher.h"

#include <cstring>

#include "mac_Scanner/panelscan/launchargs.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "platform/workspace/workspace.h"

UsbWatcher::UsbWatcher(UsbWatcherDeps deps)
    : m_deps(std::move(deps)), m_bus(m_deps.bus ? *m_deps.bus : vx::usb::CurrentBus())
{
    if (!m_deps.launch)
        m_deps.launch = vx::workspace::LaunchApplication;
}

// The bus callback holds this object's address, so the watch has to end before the members go.
UsbWatcher::~UsbWatcher() { stopListeningUSBDevices(); }

bool UsbWatcher::startListeningUSBDevices()
{
    vx::LogF(m_deps.log, vx::LogLevel::Info, "%s", "startListeningUSBDevices");
    // Devices already present reach DeviceAttach inside this call, before m_watchId is assigned,
    // so DeviceAttach must not depend on the id.
    m_watchId = m_bus.Watch([this](const vx::usb::DeviceId& device, bool attached) {
        if (attached)
            DeviceAttach(device);
    });
    if (m_watchId < 0) {
        vx::Log(m_deps.log, vx::LogLevel::Error, "USB devices cannot be watched");
        return false;
    }
    return true;
}

void UsbWatcher::stopListeningUSBDevices()
{
    // Makes a repeated stop, or one after a failed start, do nothing.
    if (m_watchId < 0)
        return;
    vx::LogF(m_deps.log, vx::LogLevel::Info, "%s", "stopListeningUSBDevices");
    m_bus.Unwatch(m_watchId);
    m_watchId = -1;
}

void UsbWatcher::DeviceAttach(const vx::usb::DeviceId& device)
{
    // Held through the launch, so a slow launch delays the next arrival.
    std::lock_guard<std::mutex> lock(m_mutex);
    vx::LogF(m_deps.log, vx::LogLevel::Info, "%s", "DeviceAttach");
    // Product id goes first here and in the launch arguments.
    if (!isSupportVidPid(device.productId, device.vendorId))
        return;
    const std::vector<std::string> args =
        FormatLaunchArguments({device.productId, device.vendorId, device.locationId});
    std::string list = "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        list += (i ? ", " : "") + args[i];
    list += ")";
    vx::Log(m_deps.log, vx::LogLevel::Info, "argumentsArray:" + list);
    const int rc = m_deps.launch(m_deps.program, args);
    vx::Log(m_deps.log, vx::LogLevel::Info,
            "monitor a  panelscanner in" + vx::EscapeForLog(m_deps.program));
    // The error text comes from the returned code, not from errno, which the logging in between
    // could change.
    if (rc != 0)
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "cannot start " + vx::EscapeForLog(m_deps.program) + ": " + std::strerror(rc));
}
