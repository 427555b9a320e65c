/*
 * Maps the platform type byte of a device record to an engine kind; an unlisted value gives None,
 * not an error.
 */
#include "mac_Scanner/swlld/core/enginekind.h"

EngineKind EngineKindFor(unsigned char platformType)
{
    switch (platformType) {
    case 1:
    case 9:
    case 10:
    case 12:
    case 16:
        return EngineKind::M;
    case 11:
    case 13:
    case 14:
    case 15:
        return EngineKind::A3;
    case 7:
        return EngineKind::ScanHeader;
    default:
        return EngineKind::None; // 0, 2 to 6, 8, 17 and above
    }
}
