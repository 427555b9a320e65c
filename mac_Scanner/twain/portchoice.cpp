/*
 * Keeps one connection choice for the process behind a single mutex. Each setter stores cut texts
 * under the lock, and the reader gets a copy taken under it, so no reference to the shared strings
 * leaves the lock.
 */
#include "mac_Scanner/twain/portchoice.h"

#include <mutex>

namespace {

std::mutex g_portMutex; // guards g_port
PortChoice g_port;

// The limit counts bytes; a shorter text passes whole.
std::string Cut(std::string_view text) { return std::string(text.substr(0, kPortTextMax)); }

} // namespace

PortChoice CurrentPortChoice()
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    return g_port;
}

void SetPortChoice(std::int32_t portType, std::string_view portIP, std::string_view bonjourIP)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    g_port.g_portType = portType;
    g_port.g_portIP = Cut(portIP);
    g_port.g_portBonjourIP = Cut(bonjourIP);
}

void SetPortType(std::int32_t portType)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    g_port.g_portType = portType;
}

void SetPortAddresses(std::string_view portIP, std::string_view bonjourIP)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    g_port.g_portIP = Cut(portIP);
    g_port.g_portBonjourIP = Cut(bonjourIP);
}
