// What a protocol engine is given when it is made: its clock, its log and the
// maker of its transport stream. Nothing an engine depends on is process-wide,
// so one host can drive several devices, each with its own.
#pragma once

#include <cstddef>
#include <functional>

#include "mac_Scanner/swlld/core/itstream.h"
#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"

// Makes the transport stream for a device record, owned by the caller;
// nullptr when none can be made.
using StreamMaker = std::function<ITStream*(const tagDevice& device)>;

struct EngineDeps
{
    // The engine's waits (the relock rule, the stale-marker pause, the
    // manual-duplex notice pause); nullptr: vx::SystemClock(). The clock
    // must outlive the engine.
    vx::Clock* clock = nullptr;
    // Where the engine, its streams and its pools write their lines; empty:
    // nowhere.
    vx::LogFn log;
    // The transport stream; empty: a CNetworkStream (with `network` below)
    // or a CUSBStream by the record's connection type.
    StreamMaker makeStream;
    // Settings of every network stream the engine makes itself (its own
    // transport and the model-name query).
    CNetworkStream::Options network;
    // Largest output piece of the page scaling (ImageScaleRate), in bytes;
    // 0: 104,857,600.
    std::size_t scalePieceBytes = 0;
    // Largest page buffer an engine may hold, in bytes (tests use it to
    // stand for a machine out of memory); 0: no limit of our own.
    std::size_t pageBufferLimit = 0;
};
