// The job caches of the print filter and what the job driver does with them
// at the end of a job: the collate replay, the two manual-duplex replays, the
// blank page that completes a duplex sheet and the tray patch of a one-page
// manual-duplex job; also the job's temporary files.
//
// Every cache and the temporary data file is made in the user's temporary
// folder (vx::paths, so VX_ROOT moves it) and unlinked as soon as it is open:
// the descriptor is all the job uses, and nothing is left behind however the
// process ends. Only the copy of standard input has a name while the job runs,
// because the PDF library opens it by path; RemoveInputCopy removes it.
#pragma once

#include <cstddef>
#include <string>

#include "print/gdifilter/stream/gdicommand.h"
#include "print/gdifilter/stream/jobstate.h"

namespace gdi {

// Attempts per chunk in a replay before the job gives up on the printer.
inline constexpr int kReplayWriteAttempts = 3;

// An unnamed temporary file open for reading and writing; -1 when it cannot be
// made (the reason is logged).
int CreateJobTempFile(const JobState& job, const char* tag);

// Copies all of `inFd` (standard input) into a new temporary file without a
// name (nothing stays behind however the process ends) and returns its
// descriptor, which the caller closes; *path names it ("/proc/self/fd/N")
// while the descriptor is open. On a read or write error (a full disk) the
// file is dropped, *path is left empty and -1 is returned, so the job fails
// instead of printing part of a document.
int CopyInputToTempFile(const JobState& job, int inFd, std::string* path);

// Sends one blank page with the geometry, paper and tray of `page` (the job's
// last page). Small-office group with manual-duplex support: counts as a page
// and goes to the printer. 1 on success, 0 after a failure text.
int InsertBlankPage(JobState& job, const GDI_START_PAGE_PARAM& page, int platform);

// Sets the tray byte of the first page specification found in the first 1024
// bytes of a cache file to `tray`'s low byte. 1 when patched; 0 when the file
// cannot be read or written or holds no complete page specification there.
int PatchCachedTray(const JobState& job, int cacheFd, int tray);

// The replays. Each returns true when it ran to its end or stopped for cancel;
// false when the printer kept refusing a chunk (after kReplayWriteAttempts
// tries) or a cache could not be read; the job then ends with an error.
//
// Copies 2..copies from the collate cache; closes the cache afterwards.
bool CollateReplay(JobState& job, int copies);
// The two halves of a manual-duplex job in the order the model group needs:
// `copiesN` passes, `lastPage` the last page's parameters (for blank pages).
bool ManualDuplexReplay(JobState& job, int copiesN, const GDI_START_PAGE_PARAM& lastPage);

// Closes a descriptor of the job (if open) and marks it not open.
void CloseJobFd(int* fd);

} // namespace gdi
