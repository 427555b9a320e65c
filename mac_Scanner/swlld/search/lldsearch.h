// The device search behind the lld functions: lld_find_devices and
// lld_get_devices_list run over one search object of the library, and a
// network stream that lost its device looks for it by MAC address with a
// search object of its own.
#pragma once

#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/search/searchmfp.h"

namespace vx::search {

// What every search of the lld functions and of the streams is made with
// from now on (interfaces, probe target, clock, times, log; without a log,
// the system log). Call it before searching, not while a search runs.
void SetLldSearchDeps(const SearchDeps& deps);
void ResetLldSearchDeps();

// The search behind lld_find_devices and lld_get_devices_list.
const LldDeviceSearch* BuiltInLldSearch();

// A network-only search of its own, for a stream that looks for its moved
// device: up to `max` found records of the platform type; the count.
int BuiltInNetSearch(unsigned char platformType, tagDevice* found, int max);

} // namespace vx::search
