// The launch arguments that pass from the USB watcher to the panel-scan
// program: the USB product id, vendor id and location id of the device to
// serve, three texts in lower-case hexadecimal without prefix or leading
// zeros, after the program's path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct DeviceLaunchArguments
{
    std::uint32_t pid = 0;
    std::uint32_t vid = 0;
    std::uint32_t locationID = 0;
};

// The three texts for a device ("%x" each).
inline std::vector<std::string> FormatLaunchArguments(const DeviceLaunchArguments& device)
{
    std::vector<std::string> args;
    for (std::uint32_t v : {device.pid, device.vid, device.locationID}) {
        char text[12];
        std::snprintf(text, sizeof text, "%x", unsigned(v));
        args.emplace_back(text);
    }
    return args;
}

// The ids of a program's argv: with exactly three or four arguments after
// the path the first three are read as hexadecimal ("0x" allowed, as "%x"
// reads it; a text that is not a number, or does not fit 32 bits, reads
// as 0); with any other count all three are 0.
inline DeviceLaunchArguments ParseLaunchArguments(int argc, const char* const* argv)
{
    DeviceLaunchArguments device;
    if (argc != 4 && argc != 5)
        return device;
    std::uint32_t* fields[] = {&device.pid, &device.vid, &device.locationID};
    for (int i = 0; i < 3; ++i) {
        const char* text = argv[i + 1];
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 16);
        const bool number = end != text && *end == '\0' && text[0] != '-';
        *fields[i] = number && v <= 0xFFFFFFFFull ? std::uint32_t(v) : 0;
    }
    return device;
}
