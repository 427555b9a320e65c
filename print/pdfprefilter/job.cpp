/*
 * Runs one print job from its arguments to the PDF on the output descriptor. RunPrefilter parses
 * the options, then hands a booklet job over whole, passes standard input straight through, or
 * opens the file argument, optionally writes a copy without blank pages, and sends the result. The
 * helpers report details at Debug level and return a failure, which RunPrefilter turns into an
 * Error message and exit status 1. The cancel flag is passed down every road, so long copies can
 * stop early.
 */
#include "print/pdfprefilter/job.h"

#include "platform/io/uniquefd.h"
#include "print/pdfprefilter/blankpages.h"
#include "print/pdfprefilter/booklet.h"
#include "print/pdfprefilter/cancel.h"
#include "print/pdfprefilter/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vx::prefilter {

namespace {

constexpr std::size_t kCopyBlock = 8192; // bytes per read

// Like vx::WriteAll, but an interrupted write gives up once the job is
// canceled, so a cancel is not held up by a reader that stopped reading.
bool WriteAll(int fd, const char* data, std::size_t size, CancelFlag cancel)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // After a cancel, EINTR falls through to the failure return instead of being retried.
            if (errno == EINTR && !Canceled(cancel))
                continue;
            return false;
        }
        // No progress and no error: looping again might never end.
        if (n == 0)
            return false;
        // A pipe may accept only part of the block. If 4096 of 8192 bytes went out, the next round
        // sends the remaining 4096.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int getPrintFile(int argc, const char* const* argv, int stdinFd, TempFile* stdinCopy,
                 std::string* name, int* fd, const LogFn& log, CancelFlag cancel)
{
    // The job is read from `path`: its name and an open descriptor go back.
    auto openPrintFile = [&](const std::string& path) {
        // Close-on-exec keeps the descriptor from leaking into a child filter.
        const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) {
            log(LogLevel::Debug, "Unable to open print file.");
            return -1;
        }
        *name = path;
        *fd = f;
        return 0;
    };
    // With a file argument neither stdinFd nor *stdinCopy is touched.
    if (argc == 7)
        return openPrintFile(argv[6]);
    *stdinCopy = TempFile::Create("vx.job.");
    if (!stdinCopy->ok()) {
        log(LogLevel::Debug, "Unable to create print file.");
        return -1;
    }
    std::vector<char> buf(kCopyBlock);
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(stdinFd, buf.data(), buf.size());
        // Once canceled, an interrupted read is not retried but reported below as a read failure.
        if (n < 0 && errno == EINTR && !Canceled(cancel))
            continue;
        if (n < 0) {
            log(LogLevel::Debug, std::string("Unable to read the job: ") + std::strerror(errno));
            return -1;
        }
        if (n == 0)
            break;
        if (!WriteAll(stdinCopy->fd(), buf.data(), static_cast<std::size_t>(n), cancel)) {
            log(LogLevel::Debug,
                std::string("Unable to write print file: ") + std::strerror(errno));
            return -1;
        }
        total += n;
    }
    log(LogLevel::Debug, "Print FIle " + stdinCopy->path() + " size is " + std::to_string(total));
    // The work file's own descriptor now stands at the end of the data; opening the path again
    // gives the caller one that starts at the first byte.
    return openPrintFile(stdinCopy->path());
}

bool copyToStdout(int inFd, int outFd, const LogFn& log, CancelFlag cancel)
{
    std::vector<char> buf(kCopyBlock);
    for (;;) {
        // Polled once per block, so a cancel during a long copy takes effect before the next read.
        if (Canceled(cancel))
            return false;
        const ssize_t n = ::read(inFd, buf.data(), buf.size());
        // Going back to the top tests the cancel flag again, so an interrupted read needs no test
        // of its own here.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            log(LogLevel::Debug, std::string("read file error! ") + std::strerror(errno));
            return false;
        }
        // An empty input ends here at once and counts as success with nothing written.
        if (n == 0)
            return true;
        // A short or failed write would silently drop part of the document.
        if (!WriteAll(outFd, buf.data(), static_cast<std::size_t>(n), cancel)) {
            log(LogLevel::Debug, "write file error! ");
            return false;
        }
    }
}

int RunPrefilter(int argc, const char* const* argv, int stdinFd, int stdoutFd, const LogFn& log,
                 CancelFlag cancel)
{
    // argc includes the program name: 6 means five arguments with the job on standard input, 7
    // adds the file. The check must come first, as argv[5] and argv[6] are used below.
    if (argc != 6 && argc != 7) {
        // cupsd shows only ERROR: lines to the user.
        log(LogLevel::Error, std::string("Usage: ") +
                                 (argc > 0 && argv[0] ? argv[0] : "pdfprefilter") +
                                 " job-id user title copies options [file]");
        return 1;
    }
    JobRecord doc;
    // PPD may be unset, in which case a null pointer is passed on.
    parseOptions(argv[5], std::getenv("PPD"), &doc, log);

    // A booklet combined with another number-up value takes the ordinary road below. This choice
    // precedes any read, because runBooklet gets the untouched stdinFd and fetches the job itself.
    if (doc.booklet && doc.numberUp == 1) {
        if (runBooklet(argc, argv, doc, stdinFd, stdoutFd, log, cancel) >= 0)
            return 0;
        log(LogLevel::Error,
            Canceled(cancel) ? "The job was canceled." : "Unable to make the booklet.");
        return 1;
    }

    if (argc == 6) {
        // The job on standard input goes through unchanged, without blank-page removal.
        if (copyToStdout(stdinFd, stdoutFd, log, cancel))
            return 0;
        log(LogLevel::Error, "Unable to pass the document on.");
        return 1;
    }

    // Stays empty: argc is 7 from here on, so getPrintFile opens the file argument and makes no
    // copy.
    TempFile unused;
    std::string name;
    int jobFd = -1;
    if (getPrintFile(argc, argv, stdinFd, &unused, &name, &jobFd, log, cancel) != 0) {
        log(LogLevel::Error, std::string("Unable to open the job's file ") + argv[6] + ".");
        return 1; // a failed job, as every other failure is
    }
    // getPrintFile leaves closing to its caller; the wrapper does it on every return below.
    vx::UniqueFd job(jobFd);

    // Declared outside the if so that the work file is still owned while it is copied to the
    // output at the end.
    TempFile blankFree;
    std::string sendPath = name;
    if (doc.blankSuppress == 1) {
        blankFree = TempFile::Create("vx.blank.");
        if (!blankFree.ok()) {
            log(LogLevel::Debug, "Unable to create print file.");
            log(LogLevel::Error, std::string("Unable to create a temporary file in ") + WorkDir() +
                                     ": " + std::strerror(errno));
            return 1;
        }
        // Only the path matters from here: removeBlankPages is given the name, and the result is
        // opened afresh for sending.
        blankFree.CloseFd();
        if (!removeBlankPages(name, blankFree.path(), log, cancel)) {
            log(LogLevel::Error, Canceled(cancel)
                                     ? "The job was canceled."
                                     : "Unable to remove blank pages: the document cannot "
                                       "be read or written.");
            return 1;
        }
        sendPath = blankFree.path();
    }

    // Opens either the job's own file or its blank-free copy, reading from the start.
    vx::UniqueFd send(::open(sendPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (send.get() < 0) {
        log(LogLevel::Debug, "Could not open the input file!");
        log(LogLevel::Error, "Unable to open " + sendPath + ": " + std::strerror(errno));
        return 1;
    }
    // The first output on this road, so a failure in blank-page removal leaves standard output
    // empty rather than holding half a document.
    if (!copyToStdout(send.get(), stdoutFd, log, cancel)) {
        log(LogLevel::Error,
            Canceled(cancel) ? "The job was canceled." : "Unable to pass the document on.");
        return 1;
    }
    return 0;
}

} // namespace vx::prefilter
