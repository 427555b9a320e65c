// twainhost: a small TWAIN application on the command line. It lists the
// TWAIN data sources the source manager finds, and scans with one of them
// into PNG or TIFF files, one per page. See usage() for the options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/twainhost/scan.h"

namespace {

// The caller picks the stream: standard output when help was asked for, standard error when the
// arguments were wrong.
void Usage(std::FILE* out)
{
    std::fputs(
        "usage: twainhost --list [--sources FOLDER]\n"
        "       twainhost [--source NAME] [--out FOLDER] [--format png|tiff]\n"
        "                 [--mode bw|gray|color] [--res DPI] [--ui] [--buffer BYTES]\n"
        "                 [--handle] [--bundle-id ID] [--sources FOLDER] [--timeout SECONDS]\n"
        "\n"
        "  --list       list the data sources and exit\n"
        "  --source     the data source's product name (default: the first one)\n"
        "  --out        folder of the page files page-001.png ... (default: here)\n"
        "  --format     png (default) or tiff\n"
        "  --mode       pixel type to ask for (default: the source's)\n"
        "  --res        resolution in dots per inch to ask for (default: the source's)\n"
        "  --ui         let the source show its scan window\n"
        "  --buffer     bytes per memory transfer (default: the source's preferred size)\n"
        "  --handle     transfer into handles instead of plain memory\n"
        "  --bundle-id  the host's bundle identifier the source sees (default\n"
        "               com.varnix.twainhost; \"\" for none)\n"
        "  --sources    folder of the data sources (default: VX_TWAIN_SOURCES, else the\n"
        "               package's folder)\n"
        "  --timeout    seconds to wait for each notice of the source (default 600)\n"
        "exit status: 0 pages written, 1 usage, 2 failure, 3 the source ended without a page\n",
        out);
}

// Accepts the text only if it is a decimal number to its last character and lies in [low, high].
// "300dpi" fails because strtol stops at the d, and an empty text because nothing was converted. A
// number too big for long comes back as LONG_MAX, which the range check refuses as long as high is
// smaller. *out stays as it was on failure.
bool ParseNumber(const char* text, long low, long high, long* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Needs just the source manager and opens no data source. Prints one line per source with tabs
// between the fields, and the Session's destructor closes the manager again. The result is the
// program's exit status.
int List(const twainhost::ScanRequest& request)
{
    twainhost::SessionOptions options;
    options.bundleIdentifier = request.bundleIdentifier;
    options.sourceFolder = request.sourceFolder;
    twainhost::Session session(options);
    if (!session.OpenDsm()) {
        std::fprintf(stderr, "twainhost: %s\n", session.error().c_str());
        return 2;
    }
    for (const TW_IDENTITY& id : session.ListSources()) {
        const std::string name(PascalText(id.ProductName));
        const std::string maker(PascalText(id.Manufacturer));
        const std::string version(PascalText(id.Version.Info));
        std::printf("%s\t%s\t%s\tprotocol %u.%u\n", name.c_str(), maker.c_str(), version.c_str(),
                    unsigned(id.ProtocolMajor), unsigned(id.ProtocolMinor));
    }
    return 0;
}

} // namespace

// Reads the whole command line into a ScanRequest, then lists or scans. A repeated option
// overwrites the earlier one, and options not given keep the defaults of ScanRequest.
int main(int argc, char** argv)
{
    twainhost::ScanRequest request;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value matches none of the branches that test this, so it falls
        // through to the usage message at the end.
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--ui") {
            request.showUI = true;
        } else if (arg == "--handle") {
            request.useHandle = true;
        } else if (arg == "--source" && hasValue) {
            request.sourceName = argv[++i];
        } else if (arg == "--out" && hasValue) {
            request.outFolder = argv[++i];
        } else if (arg == "--sources" && hasValue) {
            request.sourceFolder = argv[++i];
        } else if (arg == "--bundle-id" && hasValue) {
            const std::string id = argv[++i];
            // An empty argument becomes nullopt, which Session passes on as a null identifier;
            // leaving the option out keeps the default identifier instead.
            request.bundleIdentifier = id.empty() ? std::nullopt : std::optional<std::string>(id);
        } else if (arg == "--format" && hasValue) {
            // The comma expression in the last branch prints the usage and then yields 1 as the
            // exit status.
            const std::string f = argv[++i];
            if (f == "png")
                request.fileType = twainhost::FileType::Png;
            else if (f == "tiff" || f == "tif")
                request.fileType = twainhost::FileType::Tiff;
            else
                return Usage(stderr), 1;
        } else if (arg == "--mode" && hasValue) {
            const std::string m = argv[++i];
            if (m == "bw")
                request.pixelType = TWPT_BW;
            else if (m == "gray")
                request.pixelType = TWPT_GRAY;
            else if (m == "color" || m == "colour")
                request.pixelType = TWPT_RGB;
            else
                return Usage(stderr), 1;
        } else if (arg == "--res" && hasValue && ParseNumber(argv[i + 1], 1, 32767, &number)) {
            // ParseNumber has looked at the next argument without consuming it, so the index moves
            // on here, after success. A bad number makes the condition false and ends in the usage
            // branch. The upper limit of 32767 is the largest whole number a TW_FIX32 holds.
            ++i;
            request.resolution = int(number);
        } else if (arg == "--buffer" && hasValue &&
                   ParseNumber(argv[i + 1], 1, 256L << 20, &number)) {
            // The limit of 256L << 20 is 268435456 bytes, or 256 MiB, well inside the 32-bit
            // length that TransferPage can describe.
            ++i;
            request.bufferSize = std::size_t(number);
        } else if (arg == "--timeout" && hasValue && ParseNumber(argv[i + 1], 1, 86400, &number)) {
            ++i;
            // The limit of 86400 seconds makes 86400000 ms, which still fits an int.
            request.timeoutMs = int(number * 1000);
        } else {
            // Reached by unknown options, missing values and numbers out of range alike.
            Usage(stderr);
            return 1;
        }
    }
    // Decided after the loop, so that --sources and --bundle-id count even when they follow
    // --list.
    if (list)
        return List(request);

    // Runs once per page, after its file has been written. The resolution printed is the one the
    // source reported, even where WritePageFile replaced it with 72.
    request.onPage = [](const std::string& path, const twainhost::Page& page) {
        std::printf("%s\t%dx%d\t%d bits\t%.0f dpi\n", path.c_str(), int(page.info.ImageWidth),
                    int(page.info.ImageLength), int(page.info.BitsPerPixel),
                    twainhost::FromFix32(page.info.XResolution));
        // Standard output is usually buffered in full when it goes to a pipe or file; flushing
        // lets a reader follow the scan page by page.
        std::fflush(stdout);
    };
    const twainhost::ScanResult result = twainhost::ScanToFiles(request);
    switch (result.status) {
    case twainhost::ScanResult::Done:
        return 0;
    case twainhost::ScanResult::NoPages:
        std::fprintf(stderr, "twainhost: the data source ended without a page\n");
        return 3;
    // Covers ScanResult::Failed, the one status that comes with an error text.
    default:
        std::fprintf(stderr, "twainhost: %s\n", result.error.c_str());
        return 2;
    }
}
