#include "mac_Scanner/swlld/enginefactory.h"

static EngineMaker g_engineMaker = nullptr;

// The A3 engine lives in its own library (swlld_a3); a program that links it
// gets it here, any other program gets no engine for those types.
extern "C" IScanner* vx_make_a3_engine(unsigned char platformType) __attribute__((weak));

void SetEngineMaker(EngineMaker maker) { g_engineMaker = maker; }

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

IScanner* MakeEngine(unsigned char platformType)
{
    if (g_engineMaker != nullptr)
        return g_engineMaker(platformType);
    switch (EngineKindFor(platformType)) {
    case EngineKind::A3:
        if (vx_make_a3_engine != nullptr)
            return vx_make_a3_engine(platformType);
        break;
    case EngineKind::M:          // not in this build yet
    case EngineKind::ScanHeader: // not in this build yet
    case EngineKind::None:
        break;
    }
    return nullptr;
}
