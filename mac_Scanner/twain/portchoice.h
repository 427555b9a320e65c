// How the data source reaches the scanner, chosen in the port window and
// kept for the host process (it starts as USB): g_portType 0 USB, 1 a
// network scanner found by browsing, 2 one named by hand; g_portIP what the
// user chose (the browsed address or the text typed); g_portBonjourIP the
// address that answered, possibly with a "%" and a scope suffix, which is the
// address the device lookup puts into the device URI. Each text holds at
// most 127 characters. The three change together under one lock, so the
// scan thread never reads a type with another choice's address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum PortType : std::int32_t
{
    kPortUsb = 0,
    kPortBrowsed = 1,
    kPortTyped = 2,
};

struct PortChoice
{
    std::int32_t g_portType = kPortUsb;
    std::string g_portIP;
    std::string g_portBonjourIP;

    bool network() const { return g_portType != kPortUsb; }
};

constexpr std::size_t kPortTextMax = 127;

PortChoice CurrentPortChoice();
// Stores a whole choice (the texts cut to 127 characters).
void SetPortChoice(std::int32_t portType, std::string_view portIP, std::string_view bonjourIP);
// The port window's steps: the type alone, or the two addresses alone.
void SetPortType(std::int32_t portType);
void SetPortAddresses(std::string_view portIP, std::string_view bonjourIP);
