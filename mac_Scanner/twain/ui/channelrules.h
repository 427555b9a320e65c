// What the curve and histogram views draw for a channel, free of any display.
// Channels: 0 the master ("RGB"), 1 red, 2 green, 3 blue; each view holds one
// path per channel, indexed the same way.
#pragma once

#include "mac_Scanner/twain/ui/buttonstyle.h"

#include <vector>

namespace vx::twain {

struct ChannelStroke
{
    int path; // 0 gray/master, 1 red, 2 green, 3 blue
    Rgba colour;
};

// The curve view's strokes in drawing order: the master alone in black, or
// the other two colour curves first and the edited one last, on top.
std::vector<ChannelStroke> curveStrokes(int channel);

// The histogram view's one stroke (none for a channel outside 0 to 3).
std::vector<ChannelStroke> histogramStrokes(int channel);

// The frame of both views and the gray swatch: the system gray.
constexpr Rgba kSystemGray{128, 128, 128, 255};

} // namespace vx::twain
