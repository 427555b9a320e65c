// OFD writer: one OFD document (the fixed-layout format of GB/T 33190-2016, a
// zip package of XML parts and resources) from a list of page images, one
// image per page shown over the whole page. The merge scan hands it its
// cached JPEG pages.
//
// The package is built in a private work folder (mode 0700, a new random
// name under the user's temporary folder), packed into the output file and
// removed. The output appears only when the whole package has been written;
// an existing file at the output path is never replaced.
#pragma once

#include "platform/base/log.h"

#include <string>
#include <vector>

// One page of the document.
struct OfdPage
{
    std::string imagePath; // the image file, copied into the package unchanged
    std::string format;    // "JPEG" or "TIFF"
    int resolution = 0;    // dots per inch, 1 to 4800
    int width = 0;         // pixels, above 0
    int height = 0;        // pixels, above 0
};

// The document information of OFD.xml. Each text is escaped (ASCII
// punctuation as character references) and cut to its longest escaped
// prefix of at most 255 bytes.
struct OfdDocInfo
{
    std::string title;
    std::string author;
    std::string subject;
    std::vector<std::string> keywords; // at most 5, each at most 50 characters
};

// The most pages one document takes: its largest identifier, 4 x pages + 1,
// stays within int.
constexpr int kOfdMaxPages = (0x7fffffff - 1) / 4;

// Writes the OFD document of pageCount pages (in order) to outputPath, with
// the document information when info is given. Returns the number of package
// entries (2 x pageCount + 3) when the document has been written; -1 for
// invalid input (refused before anything is written) or a failed step (a
// folder, file, copy or the packing; nothing is left then: no output, no
// work folder); 0 when memory ran out (nothing left either). Calls at the
// same time do not meet.
int jpegtoofd(const OfdPage* pages, int pageCount, const OfdDocInfo* info, const char* outputPath,
              const vx::LogFn& log);
// The same, logging to standard error.
int jpegtoofd(const OfdPage* pages, int pageCount, const OfdDocInfo* info, const char* outputPath);
