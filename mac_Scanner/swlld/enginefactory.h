// Which protocol engine serves a device, by the platform type of its
// tagDevice record.
#pragma once

#include "mac_Scanner/swlld/iscanner.h"

enum class EngineKind
{
    None,       // no engine for this platform type
    M,          // CTScanner_M: types 1, 9, 10, 12, 16
    A3,         // CTScanner_A3: types 11, 13, 14, 15
    ScanHeader, // CTScanner: type 7
};

EngineKind EngineKindFor(unsigned char platformType);

// A new, unopened engine for the platform type, owned by the caller; nullptr
// when the type has no engine, or when its engine is not part of this build.
IScanner* MakeEngine(unsigned char platformType);

// Replaces MakeEngine's choice (tests drive the lld functions with a fake
// engine this way); nullptr restores the built-in choice. Not thread-safe:
// set it before any lld_open_device runs.
using EngineMaker = IScanner* (*)(unsigned char platformType);
void SetEngineMaker(EngineMaker maker);
