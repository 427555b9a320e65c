// The registry of protocol engines: which engine serves a platform type, and
// how it is made. lld_open_device uses the library's own registry
// (BuiltInEngines); a host or a test hands lld_open_device_with another one.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "mac_Scanner/swlld/core/enginedeps.h"
#include "mac_Scanner/swlld/core/enginekind.h"
#include "mac_Scanner/swlld/core/iscanner.h"

// Makes a new, unopened engine for the platform type with what it is given,
// owned by the caller; nullptr when it cannot.
using EngineMaker = std::function<IScanner*(unsigned char platformType, const EngineDeps& deps)>;

class EngineRegistry
{
public:
    // The maker of the engines of one kind (replaces an earlier one).
    void Add(EngineKind kind, EngineMaker maker);
    // A new engine for the platform type, or nullptr when no engine of its
    // kind is registered.
    IScanner* Make(unsigned char platformType, const EngineDeps& deps) const;

private:
    std::vector<std::pair<EngineKind, EngineMaker>> m_makers;
};

// The engines of this library: the A3 engine (types 11, 13, 14 and 15) and
// the scan-header engines (type 7; types 1, 9, 10, 12 and 16).
const EngineRegistry& BuiltInEngines();
