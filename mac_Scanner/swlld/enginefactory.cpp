#include "mac_Scanner/swlld/enginefactory.h"

static EngineMaker g_engineMaker = nullptr;

void SetEngineMaker(EngineMaker maker)
{
    g_engineMaker = maker;
}

EngineKind EngineKindFor(unsigned char platformType)
{
    switch (platformType) {
    case 1: case 9: case 10: case 12: case 16:
        return EngineKind::M;
    case 11: case 13: case 14: case 15:
        return EngineKind::A3;
    case 7:
        return EngineKind::ScanHeader;
    default:
        return EngineKind::None;  // 0, 2 to 6, 8, 17 and above
    }
}

IScanner* MakeEngine(unsigned char platformType)
{
    if (g_engineMaker != nullptr)
        return g_engineMaker(platformType);
    switch (EngineKindFor(platformType)) {
    case EngineKind::A3:          // not in this build yet
    case EngineKind::M:           // not in this build yet
    case EngineKind::ScanHeader:  // not in this build yet
    case EngineKind::None:
        break;
    }
    return nullptr;
}
