// gdidecode STREAM [OUTDIR]: lists what a printer data stream holds and, with
// OUTDIR, writes every page as OUTDIR/page-NNN.png.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gdidecode/gdidecode.h"

// Ends with 2 for a wrong argument count and with 1 when the stream cannot be opened, a page
// cannot be written or the decoder reports an error.
int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: gdidecode STREAM [OUTDIR]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gdidecode: cannot open %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const gdidecode::Job job = gdidecode::Decode(data);
    for (const std::string& line : job.pjl)
        std::printf("pjl  %s\n", line.c_str());
    std::printf("job  id %u flags 0x%02x density %d fine %d fillers %d\n", job.jobId,
                unsigned(job.jobFlags & 0xff), job.density, job.fineMode, job.zeroFillers);
    // Counts pages by their place in the stream, from 1, and names the PNG files. The page number
    // the stream itself carries is printed beside it and may differ.
    int n = 0;
    for (const gdidecode::Page& p : job.pages) {
        ++n;
        std::printf("page %d: number %d paper %d media %d %dx%d dpi tray %d copies %d "
                    "image %dx%d %d bit%s %d bands%s\n",
                    n, p.spec.pageNumber, p.spec.paperCode, p.spec.mediaType, p.spec.resX,
                    p.spec.resY, p.spec.tray, p.spec.copies, p.width, p.height, p.bitsPerPixel,
                    p.bitsPerPixel > 1 ? "s" : "", p.bands, p.dotsValue == 1 ? " (blank)" : "");
        if (argc == 3) {
            char name[32];
            // Page 7 becomes "/page-007.png". The width is a minimum, so page 1000 simply gets
            // four digits.
            std::snprintf(name, sizeof name, "/page-%03d.png", n);
            std::string error;
            if (!gdidecode::WritePagePng(p, argv[2] + std::string(name), &error)) {
                std::fprintf(stderr, "gdidecode: %s\n", error.c_str());
                return 1;
            }
        }
    }
    std::printf("order %s\n", job.Sequence().c_str());
    // Reported last, so whatever was decoded before the error has already been listed and written.
    if (!job.error.empty()) {
        std::fprintf(stderr, "gdidecode: %s\n", job.error.c_str());
        return 1;
    }
    return 0;
}
