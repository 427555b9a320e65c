#include "mac_Scanner/swlld/search/lldsearch.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/scanlld.h"

namespace vx::search {

namespace {

// The lld functions take no handle, so the search they run over lives here:
// one object, its calls made one at a time under this lock (two threads
// calling lld_find_devices then wait for each other instead of sharing it).
struct LldState
{
    std::mutex mutex; // the search object, for a whole search
    std::optional<searchMFP> search;
    std::mutex depsMutex; // deps alone: a stream's search reads them while the lld search runs
    SearchDeps deps;
};

SearchDeps CurrentDeps(LldState& s)
{
    std::lock_guard<std::mutex> lock(s.depsMutex);
    return s.deps;
}

LldState& State()
{
    static LldState state;
    return state;
}

// The searches of the lld functions log where their deps say, else to the
// system log as the lld functions do.
SearchDeps WithLldLog(SearchDeps deps)
{
    if (!deps.log)
        deps.log = LldSystemLog();
    return deps;
}

searchMFP& LldSearch(LldState& s)
{
    if (!s.search)
        s.search.emplace(WithLldLog(CurrentDeps(s)));
    return *s.search;
}

int Find(int platformType, bool usb, bool network)
{
    LldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    searchMFP& search = LldSearch(s);
    search.init(static_cast<unsigned char>(platformType), usb, network);
    int count = 0;
    const int ret = search.SearchMFP(&count);
    return ret != 0 ? -ret : count;
}

int List(tagDevice* out, unsigned char maxCount)
{
    LldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    unsigned char count = maxCount;
    const int ret = LldSearch(s).getDevicesList(out, &count);
    return ret != 0 ? -ret : count;
}

constexpr LldDeviceSearch kLldSearch = {&Find, &List};

} // namespace

void SetLldSearchDeps(const SearchDeps& deps)
{
    LldState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    {
        std::lock_guard<std::mutex> depsLock(s.depsMutex);
        s.deps = deps;
    }
    s.search.reset();
}

void ResetLldSearchDeps() { SetLldSearchDeps(SearchDeps{}); }

const LldDeviceSearch* BuiltInLldSearch() { return &kLldSearch; }

int BuiltInNetSearch(unsigned char platformType, tagDevice* found, int max)
{
    searchMFP search(WithLldLog(CurrentDeps(State())));
    search.init(platformType, false, true);
    int count = 0;
    search.SearchMFP(&count);
    unsigned char n = static_cast<unsigned char>(std::clamp(max, 0, 255));
    if (found == nullptr || search.getDevicesList(found, &n) != 0)
        return 0;
    return n;
}

} // namespace vx::search
