// The prefilter's job: arguments, the job's PDF, the copy to standard
// output, and the choice between booklet, blank-page removal and pass-through.
#pragma once

#include "platform/base/log.h"
#include "print/pdfprefilter/cancel.h"
#include "print/pdfprefilter/tempfile.h"

#include <string>

namespace vx::prefilter {

// Opens the job's PDF: the file argument (argv[6]) when argc is 7, else a
// copy of `stdinFd` in a work file owned by `*stdinCopy`. On success returns
// 0 with the file's path in `*name` and an open descriptor in `*fd` (the
// caller closes it); -1 with the reason logged.
int getPrintFile(int argc, const char* const* argv, int stdinFd, TempFile* stdinCopy,
                 std::string* name, int* fd, const LogFn& log, CancelFlag cancel = nullptr);

// Copies `inFd` to `outFd` to its end, retrying short writes; false (logged)
// when a read or write fails or the job was canceled.
bool copyToStdout(int inFd, int outFd, const LogFn& log, CancelFlag cancel = nullptr);

// The whole program after main's setup: returns the exit status.
int RunPrefilter(int argc, const char* const* argv, int stdinFd, int stdoutFd, const LogFn& log,
                 CancelFlag cancel = nullptr);

} // namespace vx::prefilter
