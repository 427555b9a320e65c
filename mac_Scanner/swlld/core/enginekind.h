// Which protocol engine serves a device, by the platform type of its
// tagDevice record.
#pragma once

enum class EngineKind
{
    None,       // no engine for this platform type
    M,          // CTScanner_M: types 1, 9, 10, 12, 16
    A3,         // CTScanner_A3: types 11, 13, 14, 15
    ScanHeader, // CTScanner: type 7
};

EngineKind EngineKindFor(unsigned char platformType);
