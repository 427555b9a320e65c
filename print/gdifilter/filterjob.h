// The job driver of the print filter: runs one CUPS job from the filter's
// arguments ("job-id user title copies options [file]") and environment (PPD,
// PRINTER, FINAL_CONTENT_TYPE), renders every page of the PDF document,
// halftones it and writes the printer data stream to standard output, with
// CUPS log lines on standard error.
#pragma once

namespace gdi {

// The whole job; returns the exit status (0 when at least one page was
// started, 1 on a usage error, an unopenable input, an unloadable document, a
// failed cache, a printer that refuses the data, or when no page was started).
// Installs the SIGTERM (cancel) and SIGALRM (keep-alive) handlers; call once
// per process.
int RunFilterJob(int argc, char** argv);

} // namespace gdi
