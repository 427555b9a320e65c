// The module's two 256-entry tone tables: one for colour samples, one for
// gray samples, made from fixed base curves of the series and a gamma. A
// sample s becomes table[s].
#pragma once

#include <cstdint>

// Fills both tables for gamma g (> 0); g = 1 gives the base curves. A gamma
// of 0 or below, or not a number, is taken as 1.
void GetGammaTable(double g, std::uint8_t gammaTable[256], std::uint8_t gammaTableGray[256]);

// The base curves the tables start from.
int ColorBaseCurve(int i);
int GrayBaseCurve(int i);
