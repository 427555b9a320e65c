// XPS package writer: a list of JPEG page images as one XML Paper
// Specification 1.0 document (an Open Packaging Conventions zip container)
// with one fixed document holding one fixed page per image, each page filled
// by its image at the image's own size (pixels x 96 / dpi, in 1/96 inch).
//
// The package is built as a folder tree in a private work folder (mode 0700,
// named "xpstmpfile" and six random characters, under the temporary folder),
// zipped into the output file and removed. Every failure removes the work
// folder and returns -1; an XpsDocument that goes away before xps_end
// removes its work folder too.
#pragma once

#include "mac_Scanner/panelscan/imageformat.h"

#include <string>
#include <vector>

class XpsDocument
{
public:
    // tempDir: where the work folder is made (vx::paths::TempDir() by default).
    XpsDocument();
    explicit XpsDocument(std::string tempDir);
    ~XpsDocument();
    XpsDocument(const XpsDocument&) = delete;
    XpsDocument& operator=(const XpsDocument&) = delete;

    // A new work folder with the parts every document has. 0 or -1.
    int xps_begin();
    // One page for the image: a byte copy of the file as its image part, the
    // fixed page and its relationships. 0 or -1 (the document is abandoned).
    int xps_add_page(const ImageFormat_struct& image);
    // The fixed document, the archive at outputPath (absolute), clean-up.
    // 0 or -1.
    int xps_end(const std::string& outputPath);

private:
    int Abandon();
    std::string At(const std::string& relative) const { return m_work + "/" + relative; }

    std::string m_tempDir;
    std::string m_work;     // "" when no document is open
    std::string m_pageList; // one PageContent line per page
    int m_pageCount = 0;
};

// xps_begin, xps_add_page for every entry in order, xps_end: 0, or the first
// failing step's -1.
int saveImageFormat_xps(const std::string& outputPath,
                        const std::vector<ImageFormat_struct>& images);
