// The job record of one prefilter run and how the job options fill it.
#pragma once

#include "platform/base/log.h"

#include <string>
#include <string_view>

namespace vx::prefilter {

struct JobRecord
{
    bool booklet = false;          // "VXBookletOption"
    bool bookletPageOrder = false; // "VXBookletPageOrder": right-to-left booklet
    bool bookletCover = false;     // "VXBookletCoverPage": a cover sheet is made
    bool printOnOutsideFrontCover = false;
    bool printOnInsideFrontCover = false;
    bool printOnOutsideBackCover = false;
    bool printOnInsideBackCover = false;
    int copies = 1;         // divisor of the per-copy booklet arithmetic; always 1
    int jobImpressions = 0; // "job-impressions": pages CUPS counted for the job
    int numberUp = 1;       // "number-up": pages per sheet side
    std::string page_size;  // the PPD's marked PageSize choice, for the log only
    int blankSuppress = 0;  // "VXFilterBlankSuppress": 1 removes blank pages
};

// True for "yes", "on" and "true" in any case.
bool isOnValue(std::string_view value);
// 1 for "yes"/"on"/"true", 0 for "no"/"off"/"false" (any case), -1 otherwise.
int parseSwitchValue(std::string_view value);

// Fills `doc` from the CUPS options text and the PPD at `ppdPath` (may be
// null or unreadable: then only the PageSize log line is missing).
void parseOptions(const char* options, const char* ppdPath, JobRecord* doc, const LogFn& log);

} // namespace vx::prefilter
