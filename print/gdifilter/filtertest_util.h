// Test helpers of the job driver: PDFs written in code and the gdifilter
// program run as a subprocess, as CUPS runs it.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "print/gdifilter/testpdfwriter.h"

extern char** environ;

namespace gdi::test {

struct PdfPageDesc
{
    int width = 595, height = 842; // points
    std::string content;           // page content stream
};

// A black square in the page's top-left corner: tells every turn apart.
inline std::string CornerMark(int height, int size = 100)
{
    return "0 g 20 " + std::to_string(height - 20 - size) + " " + std::to_string(size) + " " +
           std::to_string(size) + " re f\n";
}

// A minimal PDF with one content stream per page.
// `padding`: bytes of comment after the header, to make a big file.
inline std::string MakePdf(const std::vector<PdfPageDesc>& pages, std::size_t padding = 0)
{
    std::vector<std::string> objects;
    std::string kids;
    const int n = int(pages.size());
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < n; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const PdfPageDesc& p = pages[std::size_t(i)];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) +
                          " " + std::to_string(p.height) + "] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R /Resources << >> >>");
        objects.push_back(PdfStream(p.content));
    }
    std::string header = "%PDF-1.4\n";
    if (padding > 0)
        header += "%" + std::string(padding, 'x') + "\n";
    return BuildPdf(objects, header);
}

inline std::vector<PdfPageDesc> MarkedPages(int count, int width = 595, int height = 842)
{
    std::vector<PdfPageDesc> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back({width, height, CornerMark(height)});
    return pages;
}

inline bool WriteFile(const std::string& path, const std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Calls fn(name, path, isFolder) for each entry of a folder (not "." and "..");
// entries that vanish meanwhile are skipped.
inline void
ForEachEntry(const std::string& dir,
             const std::function<void(const std::string&, const std::string&, bool)>& fn)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st
        {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        fn(name, path, S_ISDIR(st.st_mode));
    }
    ::closedir(d);
}

// Every file below a folder (relative paths), folders themselves not listed.
inline void ListFiles(const std::string& dir, const std::string& prefix,
                      std::vector<std::string>* out)
{
    ForEachEntry(dir, [&](const std::string& name, const std::string& path, bool folder) {
        if (folder)
            ListFiles(path, prefix + name + "/", out);
        else
            out->push_back(prefix + name);
    });
}

inline void RemoveTree(const std::string& dir)
{
    ForEachEntry(dir, [](const std::string&, const std::string& path, bool folder) {
        if (folder)
            RemoveTree(path);
        else
            ::unlink(path.c_str());
    });
    ::rmdir(dir.c_str());
}

// A program beside the running test program.
inline std::string BesideTest(const std::string& relative)
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string();
    return dir.substr(0, dir.rfind('/') + 1) + relative;
}

struct RunResult
{
    int status = -1; // exit status, or 128 + signal
    std::string out; // standard output: the printer data
    std::string err; // standard error: the CUPS log
};

// Runs a program with arguments and extra environment ("NAME=value"), feeding
// `input` on standard input (then closing it, unless keepInputOpen: then the
// pipe stays open until the program ends, as a stalled sender leaves it). `onErr` sees the log as
// it grows and may send the child a signal (it gets the pid); it is called after every read.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& input = {},
                            const std::function<void(pid_t, const std::string&)>& onErr = {},
                            const char* stdoutPath = nullptr, bool keepInputOpen = false)
{
    RunResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&fa, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<std::string> argStore = {program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.push_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return r;
    }
    std::size_t written = 0;
    int inFd = inPipe[1];
    int heldInput = -1; // all input written, the pipe kept open (keepInputOpen)
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    std::vector<char> buf(65536);
    ::signal(SIGPIPE, SIG_IGN);
    while (outOpen || errOpen) {
        pollfd fds[3];
        int nfds = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) {
            iOut = nfds;
            fds[nfds++] = {outPipe[0], POLLIN, 0};
        }
        if (errOpen) {
            iErr = nfds;
            fds[nfds++] = {errPipe[0], POLLIN, 0};
        }
        if (inFd >= 0) {
            iIn = nfds;
            fds[nfds++] = {inFd, POLLOUT, 0};
        }
        if (::poll(fds, nfds, -1) < 0 && errno != EINTR)
            break;
        if (iIn >= 0 && fds[iIn].revents) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += std::size_t(n);
            if (n < 0 || written == input.size()) {
                if (!keepInputOpen)
                    ::close(inFd);
                heldInput = keepInputOpen ? inFd : -1;
                inFd = -1;
            }
        }
        if (iOut >= 0 && fds[iOut].revents) {
            const ssize_t n = ::read(outPipe[0], buf.data(), buf.size());
            if (n > 0)
                r.out.append(buf.data(), std::size_t(n));
            else
                outOpen = false;
        }
        if (iErr >= 0 && fds[iErr].revents) {
            const ssize_t n = ::read(errPipe[0], buf.data(), buf.size());
            if (n > 0) {
                r.err.append(buf.data(), std::size_t(n));
                if (onErr)
                    onErr(pid, r.err);
            } else {
                errOpen = false;
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    if (heldInput >= 0)
        ::close(heldInput);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace gdi::test
