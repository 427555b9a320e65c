// The device search behind the lld functions: lld_find_devices and
// lld_get_devices_list run over one search object of the library, and a
// network stream that lost its device looks for it by MAC address with a
// search object of its own. A program gets both by linking swlld_search.
#pragma once

#include "mac_Scanner/swlld/search/searchmfp.h"

namespace vx::search {

// What every search of the lld functions and of the streams is made with
// from now on (interfaces, probe target, clock, times). The log is always
// the lld log. Call it before searching, not while a search runs.
void SetLldSearchDeps(const SearchDeps& deps);
void ResetLldSearchDeps();

} // namespace vx::search
