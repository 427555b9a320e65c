/*
 * Keeps one maker per engine kind and finds it through the platform type's kind, so several
 * platform types can share a maker.
 */
#include "mac_Scanner/swlld/enginefactory.h"

#include "mac_Scanner/swlld/a3/tscanner_a3.h"
#include "mac_Scanner/swlld/header/tscanner.h"
#include "mac_Scanner/swlld/header/tscanner_m.h"

void EngineRegistry::Add(EngineKind kind, EngineMaker maker)
{
    // Replacing in place keeps kinds unique, so the first match in Make is the only one.
    for (auto& entry : m_makers)
        if (entry.first == kind) {
            entry.second = std::move(maker);
            return;
        }
    m_makers.emplace_back(kind, std::move(maker));
}

IScanner* EngineRegistry::Make(unsigned char platformType, const EngineDeps& deps) const
{
    const EngineKind kind = EngineKindFor(platformType);
    // An empty maker is passed over, since calling an empty std::function throws.
    for (const auto& entry : m_makers)
        if (entry.first == kind && entry.second)
            return entry.second(platformType, deps);
    return nullptr;
}

const EngineRegistry& BuiltInEngines()
{
    // Built once, never changed afterwards: shared read-only by every host.
    static const EngineRegistry registry = [] {
        // Threads that make the first call together wait for this one initialisation.
        EngineRegistry r;
        r.Add(EngineKind::A3, &MakeA3Engine);
        r.Add(EngineKind::ScanHeader, &MakeScanHeaderEngine);
        r.Add(EngineKind::M, &MakeMEngine);
        return r;
    }();
    return registry;
}
