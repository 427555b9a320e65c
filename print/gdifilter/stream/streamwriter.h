// The one way out for the printer data stream. Every byte goes through
// SendDataToFile, which sends it to the printer (job.outFd) when the send
// switch is on, mirrors it into the temporary data file, and feeds page-level
// data into the collate and manual-duplex caches of the current job.
#pragma once

#include <cstddef>

#include "print/gdifilter/stream/jobstate.h"

namespace gdi {

// 1 when every write it made succeeded, 0 when one failed, when nothing was
// written (send switch off and no cache to fill) or when data is null (then
// "SendDataToFile() :: NULL == pData" goes in front of the error text).
// Sets the writer-busy flag at its start and end; never clears it.
int SendDataToFile(JobState& job, const void* data, std::size_t length, int writeClass);

// Two zero bytes as page-level data, except for the small-office group, for
// which it writes nothing. 1 on success; 0 with a failure text on failure.
int Insert00(JobState& job);

} // namespace gdi
