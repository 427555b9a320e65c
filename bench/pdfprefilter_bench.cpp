// Blank-page removal on a 300-page document and booklet imposition of a
// 64-page document, each beside a plain pdftopdf pass over the same input.
#include "platform/pdf/testpdf.h"
#include "print/pdfprefilter/blankpages.h"
#include "print/pdfprefilter/booklet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A private folder for the documents and the work files (TMPDIR).
const std::string& BenchDir()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vxprefilter_bench.XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        const std::string s = d ? d : "/tmp";
        ::setenv("TMPDIR", s.c_str(), 1);
        // Removed at exit; the command is kept in a plain array because the
        // string itself is destroyed before atexit handlers registered here run.
        static char removeCommand[64];
        if (d && std::snprintf(removeCommand, sizeof removeCommand, "rm -rf '%s'", d) <
                     static_cast<int>(sizeof removeCommand))
            std::atexit([] { std::system(removeCommand); });
        return s;
    }();
    return dir;
}

// Letter pages with a title line and a mark; every fourth page blank.
std::string MakeDocument(int pages, bool withBlanks)
{
    const std::string path = BenchDir() + "/doc" + std::to_string(pages) + ".pdf";
    std::vector<vx::pdf::TestPage> list;
    for (int i = 1; i <= pages; ++i) {
        vx::pdf::TestPage p;
        if (!withBlanks || i % 4 != 0) {
            p.label = "Page " + std::to_string(i) + " of the benchmark document";
            p.markOpacity = 1.0;
        }
        list.push_back(p);
    }
    vx::pdf::WriteTestPdf(path, list);
    return path;
}

void PdfToPdfPass(const std::string& in, const std::string& options)
{
    std::string filter = vx::prefilter::pdfToPdfPath();
    std::vector<std::string> args = {filter, "1", "bench", "bench", "1", options};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (::posix_spawn(&pid, filter.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
}

const vx::LogFn kQuiet = [](vx::LogLevel, std::string_view) {};

void BM_BlankRemoval(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const std::string in = MakeDocument(pages, true);
    const std::string out = BenchDir() + "/noblank.pdf";
    for (auto _ : state) {
        if (!vx::prefilter::removeBlankPages(in, out, kQuiet))
            state.SkipWithError("blank-page removal failed");
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel("pages");
}
BENCHMARK(BM_BlankRemoval)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfToPdfPlainPass(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const std::string in = MakeDocument(pages, state.range(0) == 300);
    for (auto _ : state)
        PdfToPdfPass(in, "");
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel("pages");
}
BENCHMARK(BM_PdfToPdfPlainPass)->Arg(300)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Booklet(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const std::string in = MakeDocument(pages, false);
    const char* argv[] = {"pdfprefilter",       "1",       "bench", "bench", "1",
                          "VXBookletOption=on", in.c_str()};
    vx::prefilter::JobRecord doc;
    doc.booklet = true;
    const int devNull = ::open("/dev/null", O_WRONLY);
    // The PDF-to-PDF filter's chatter on standard error would bury the table.
    const int savedErr = ::dup(2);
    ::dup2(devNull, 2);
    for (auto _ : state) {
        if (vx::prefilter::runBooklet(7, argv, doc, 0, devNull, kQuiet) < 0)
            state.SkipWithError("booklet failed");
    }
    ::dup2(savedErr, 2);
    ::close(savedErr);
    ::close(devNull);
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel("pages");
}
BENCHMARK(BM_Booklet)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
