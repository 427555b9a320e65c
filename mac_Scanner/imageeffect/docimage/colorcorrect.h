// Colour correction of R, G, B pages through one of three stored colour
// tables (33 x 33 x 33 nodes each) with integer tetrahedral interpolation.
#pragma once

#include <cstdint>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

// Nodes a side of a colour table, and the grid: node (i, j, k), indexed by
// byte 0, 1, 2 of a pixel, sits at ((i x 33 + j) x 33 + k) and holds three
// output values (bytes 0, 1, 2), each 0..255.
constexpr int kColorGrid = 33;
struct ColorTable
{
    std::int32_t node[kColorGrid * kColorGrid * kColorGrid][3];
};

// The stored table of a mode: 0 softened primaries, 1 neutral, 2 more contrast
// and saturation; nullptr for another mode. Built once, never changed.
const ColorTable* ColorTableForMode(int mode);

// Corrects the page in place. Mode 0, 1 or 2 selects the table for this and
// later calls; another mode keeps the table the last call selected (the neutral
// table before any). Returns 0, -2 (channels not 3), -5 (size check), -6 (null
// data or record), -7 (no line buffer).
int colorCorrection(unsigned char* data, IMG_INFO* info, int mode);
