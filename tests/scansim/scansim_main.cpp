// scansim_server: runs the simulated scanner for trying a driver by hand. It
// listens on 127.0.0.x:9200 (another free port when 9200 is taken), prints
// "ADDRESS PORT" on its first line and runs until its standard input closes.
//   scansim_server [FEEDER-SHEETS]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/scansim/scansim.h"

namespace {

void Usage(std::FILE* to)
{
    std::fprintf(to, "usage: scansim_server [FEEDER-SHEETS]\n"
                     "Runs a simulated scanner of the series on loopback until standard input\n"
                     "closes (Ctrl-D, or the end of a pipe).\n"
                     "Prints \"ADDRESS PORT\" first: 127.0.0.x and 9200, or another free port\n"
                     "when 9200 is taken. Give both to lldscan: --device ADDRESS:PORT.\n"
                     "FEEDER-SHEETS: sheets in the document feeder (default 1; 0 empty). A\n"
                     "feeder job takes them out; a duplex job scans both sides of each.\n"
                     "On exit it prints the number of requests it served.\n");
}

} // namespace

int main(int argc, char** argv)
{
    scansim::Config config;
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        char* end = nullptr;
        const long sheets = std::strtol(argv[1], &end, 10);
        if (argc > 2 || end == argv[1] || *end != '\0' || sheets < 0 || sheets > 10000) {
            Usage(stderr);
            return 1;
        }
        config.feederSheets = static_cast<int>(sheets);
    }
    scansim::Server server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "scansim_server: cannot listen\n");
        return 1;
    }
    std::printf("%s %u\n", server.Address().c_str(), server.Port());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    server.Stop();
    const auto requests = server.device().Requests();
    std::fprintf(stderr, "scansim_server: %zu requests\n", requests.size());
    return 0;
}
