// Running other programs without a shell. A program is named by an argv
// vector (argv[0] a path, or a name looked up in PATH), so no text handed to
// it -- a queue name, a network name, a path -- can become a second command,
// a redirection or a glob. Its standard output is captured whole; standard
// input and standard error stay those of the caller.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vx::process {

struct RunOptions
{
    std::string workingDir;     // "" keeps the caller's
    bool captureStderr = false; // true: standard error joins the captured output
    bool nullStdin = true;      // true: the child reads /dev/null, never the caller's terminal
    // When not empty: the child's standard input is a pipe that carries these
    // bytes and then ends (the way to hand a program a secret: never on its
    // command line nor in its environment, where other users can read them).
    std::string stdinData = {};
};

struct RunResult
{
    // The exit status (0..255) when the program ran to its end; -signal when
    // a signal ended it; -1000 when it could not be started (spawnError says why).
    int status = -1000;
    int spawnError = 0; // errno of the failed start, 0 when it started
    std::string output; // everything the program wrote to its standard output

    bool Started() const { return spawnError == 0; }
    bool Succeeded() const { return spawnError == 0 && status == 0; }
};

// Starts argv[0] with posix_spawnp, reads its output to the end (any size: the
// pipe is drained while the child runs), waits for it and answers the result.
// Blocks the calling thread for the program's whole run.
RunResult RunArgv(const std::vector<std::string>& argv, const RunOptions& options = {});

// True when the bytes are valid UTF-8 (callers that must answer "nothing" for
// undecodable output test this).
bool IsValidUtf8(const std::string& bytes);

} // namespace vx::process
