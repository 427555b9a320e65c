// scansim_server: runs the simulated scanner on 127.0.0.x:9200 until stdin
// closes, for trying a driver by hand. Prints the address it listens on.
//   scansim_server [feeder sheets]
#include <cstdio>
#include <cstdlib>

#include "tests/scansim/scansim.h"

int main(int argc, char** argv)
{
    scansim::Config config;
    if (argc > 1)
        config.feederSheets = std::atoi(argv[1]);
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
