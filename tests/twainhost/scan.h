// A whole scan as the twainhost program runs it: open the source manager and
// a data source, set the pixel type and resolution, enable the source (with
// or without its window), take every page the source offers by memory
// transfers and write each one as a PNG or TIFF file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/twainhost/session.h"

namespace twainhost {

enum class FileType
{
    Png,
    Tiff
};

struct ScanRequest
{
    std::string sourceName;   // "" the default source
    std::string sourceFolder; // "" the source manager's
    std::optional<std::string> bundleIdentifier = std::string("com.varnix.twainhost");
    int pixelType = -1;         // TWPT_BW, TWPT_GRAY, TWPT_RGB; -1 leaves the source's
    int resolution = 0;         // dots per inch; 0 leaves the source's
    bool showUI = false;        // the source's own window
    std::size_t bufferSize = 0; // bytes per memory transfer; 0 the source's preferred size
    bool useHandle = false;     // transfer buffers as handles
    FileType fileType = FileType::Png;
    std::string outFolder = ".";
    int timeoutMs = 600000; // for each notification of the source
    // Called with each page file written.
    std::function<void(const std::string& path, const Page& page)> onPage;
};

struct ScanResult
{
    enum Status
    {
        Done,    // pages were written
        NoPages, // the source closed (or was done) without a page
        Failed,  // the source manager, the source or a file failed
    };
    Status status = Failed;
    int pages = 0;
    std::string error;
};

ScanResult ScanToFiles(const ScanRequest& request);

// Writes one page as an image file; false with the reason in *error. A file
// that exists already is never replaced. Black-and-white pages of one bit a
// pixel stay bilevel, those of 8 bits become gray; with vanilla pixels
// (0 = white) the samples are inverted first.
bool WritePageFile(const Page& page, bool vanilla, FileType type, const std::string& path,
                   std::string* error);

} // namespace twainhost
