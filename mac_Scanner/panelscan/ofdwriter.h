// OFD package writer: a list of page images as one Open Fixed-layout Document
// (GB/T 33190-2016): a zip container with the entry file "OFD.xml" and one
// document "Doc_0" holding the font, the images as media and one page per
// image whose body layer shows the image over the whole page.
//
// Identifiers come from one counter per document that starts at 2 (1 is the
// font): every page takes its media, page, image-object and layer
// identifiers in that order, and one more for a text layer when the text
// hook added text. MaxUnitID is the counter's final value. Page sizes are
// whole millimetres, pixels x 25.4 / dpi truncated.
//
// The package is built in a private work folder (mode 0700, named
// "ofdtmpfile" and six random characters, under the temporary folder), zipped
// into the output file and removed. Every failure removes the work folder and
// returns -1; an OfdDocument that goes away before ofd_end removes it too.
#pragma once

#include "mac_Scanner/panelscan/imageformat.h"

#include <functional>
#include <string>
#include <vector>

class OfdDocument;

// Called once per page with the page's image path and the caller's value; it
// may add text objects to the page through document.ofd_add_text, which then
// go into a second body layer above the image.
using OfdTextHook =
    std::function<void(OfdDocument& document, const std::string& imagePath, void* user)>;

class OfdDocument
{
public:
    OfdDocument();
    explicit OfdDocument(std::string tempDir);
    ~OfdDocument();
    OfdDocument(const OfdDocument&) = delete;
    OfdDocument& operator=(const OfdDocument&) = delete;

    // A new work folder with the entry file and the public resources. 0 or -1.
    int ofd_begin();
    // One page for the image (type 0 JPEG, 1 TIFF, 2 BMP, 3 PNG): a byte copy
    // of the file as media and the page's content. 0 or -1 (abandoned).
    int ofd_add_page(const ImageFormat_struct& image, const OfdTextHook& hook, void* user);
    // Document resources, the document, the archive at outputPath (absolute),
    // clean-up. 0 or -1.
    int ofd_end(const std::string& outputPath);
    // Appends one text object to the current page's text layer: the text
    // (XML-escaped) with charCount characters in the box x, y, width, height
    // (millimetres). 0.
    int ofd_add_text(const std::string& text, int charCount, double x, double y, double width,
                     double height);

private:
    int Abandon();
    std::string At(const std::string& relative) const { return m_work + "/" + relative; }

    std::string m_tempDir;
    std::string m_work; // "" when no document is open
    int m_nextId = 2;
    std::string m_mediaList;
    std::string m_pageList;
    int m_pageIndex = 0;
    std::string m_textLayer;
};

// ofd_begin, ofd_add_page for every entry in order, ofd_end: 0, or the first
// failing step's -1.
int saveImageFormat_ofd(const std::string& outputPath,
                        const std::vector<ImageFormat_struct>& images, const OfdTextHook& hook,
                        void* user);
