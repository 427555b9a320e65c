/*
 * Maps a channel number to the paths to stroke and their colours: curves list the selected channel
 * last, histograms give one path in a tint of its own. Unknown channels yield an empty list.
 */
#include "mac_Scanner/twain/ui/channelrules.h"

namespace vx::twain {

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Adding 0.5 makes the truncating cast round to nearest; v must lie in 0 to 1, where 1.0 gives
// 255.5 and so 255.
std::uint8_t Unit(double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); }

} // namespace

std::vector<ChannelStroke> curveStrokes(int channel)
{
    switch (channel) {
    case 0:
        return {{0, kBlack}};
    case 1:
        return {{2, kGreen}, {3, kBlue}, {1, kRed}};
    case 2:
        return {{3, kBlue}, {1, kRed}, {2, kGreen}};
    case 3:
        return {{2, kGreen}, {1, kRed}, {3, kBlue}};
    default:
        return {};
    }
}

std::vector<ChannelStroke> histogramStrokes(int channel)
{
    switch (channel) {
    case 0:
        return {{0, {Unit(0.333), Unit(0.522), Unit(1.0), 255}}};
    case 1:
        return {{1, {Unit(1.0), Unit(0.451), Unit(0.451), 255}}};
    case 2:
        return {{2, {Unit(0.243), Unit(0.843), Unit(0.553), 255}}};
    case 3:
        return {{3, {Unit(0.267), Unit(0.78), Unit(1.0), 255}}};
    default:
        return {};
    }
}

} // namespace vx::twain
