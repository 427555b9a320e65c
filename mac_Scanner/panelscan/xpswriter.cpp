/*
 * Builds an XPS package as a folder of parts in temporary storage, then zips that folder into the
 * output file. The calls must come in the order begin, add page for each image, end; the name of
 * the work folder doubles as the state, and an empty one means that no document is open. Page
 * files are written as pages arrive, while their references gather in a string that goes into the
 * fixed document only at the end. A failed step while building deletes the work folder, so later
 * calls fail until a new begin.
 */
#include "mac_Scanner/panelscan/xpswriter.h"

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/paths/paths.h"

#include <cstdio>

namespace {

// Namespaces and relationship types of XPS 1.0 and the Open Packaging
// Conventions.
#define XPS_NS "http://schemas.microsoft.com/xps/2005/06"
// These are macros because the templates below join them with adjacent string literals at compile
// time, which a constant would not allow.
#define OPC_CONTENT_TYPES_NS "http://schemas.openxmlformats.org/package/2006/content-types"
#define OPC_RELATIONSHIPS_NS "http://schemas.openxmlformats.org/package/2006/relationships"
#define XPS_FIXED_REPRESENTATION "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
#define XPS_REQUIRED_RESOURCE "http://schemas.microsoft.com/xps/2005/06/required-resource"

// Each extension used for a part in the package needs an entry here, since readers take a part's
// type from it. A new kind of part means a new line.
constexpr const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"" OPC_CONTENT_TYPES_NS "\">\n"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Default Extension=\"fdseq\" "
    "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>\n"
    "<Default Extension=\"fdoc\" "
    "ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>\n"
    "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>\n"
    "<Default Extension=\"JPG\" ContentType=\"image/jpeg\"/>\n"
    "</Types>\n";

// The sequence names one document, /Documents/1, so all pages of a job go into that document.
constexpr const char kDocumentSequence[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<FixedDocumentSequence xmlns=\"" XPS_NS "\">\n"
    "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\" />\n"
    "</FixedDocumentSequence>\n";

// The entry point of the package: a reader starts at this relationship to find the document
// sequence.
constexpr const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"" OPC_RELATIONSHIPS_NS "\">\n"
    "<Relationship Target=\"/FixedDocumentSequence.fdseq\" Id=\"R0\" "
    "Type=\"" XPS_FIXED_REPRESENTATION "\" />\n"
    "</Relationships>\n";

constexpr const char kSequenceRels[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<Relationships xmlns=\"" OPC_RELATIONSHIPS_NS "\">\n"
                                       "</Relationships>\n";

// PageIDXXXX gives way to the joined PageContent lines, whose order is the reading order of the
// pages.
constexpr const char kFixedDocument[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<FixedDocument xmlns=\"" XPS_NS "\">\n"
                                        "PageIDXXXX</FixedDocument>\n";

constexpr const char kPageContent[] =
    "<PageContent Source=\"/Documents/1/Pages/PageXXXX.fpage\" />\n";

// The page is one rectangle filled with the scanned image. Page, path, Viewbox and Viewport all
// take the same width and height, so the image covers the page exactly. Both size placeholders
// occur several times, and every occurrence has to be replaced.
constexpr const char kFixedPage[] =
    "<FixedPage Width=\"WidthXXXX\" Height=\"HeightXXXX\" xmlns=\"" XPS_NS "\" xml:lang=\"und\">\n"
    "<Path Data=\"M 0,0 L WidthXXXX,0 WidthXXXX,HeightXXXX 0,HeightXXXX z\">\n"
    "<Path.Fill>\n"
    "    <ImageBrush ImageSource=\"/Documents/1/Resources/Images/ResourceIDXXXX\" "
    "Viewbox=\"0,0,WidthXXXX,HeightXXXX\" TileMode=\"None\" ViewboxUnits=\"Absolute\" "
    "ViewportUnits=\"Absolute\" Viewport=\"0,0,WidthXXXX,HeightXXXX\" />\n"
    "</Path.Fill>\n"
    "</Path>\n"
    "</FixedPage>\n";

// Declares the image that the page draws; its target must name the same resource as ImageSource in
// the page.
constexpr const char kPageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"" OPC_RELATIONSHIPS_NS "\">\n"
    "<Relationship Target=\"/Documents/1/Resources/Images/ResourceIDXXXX\" Id=\"R0\" "
    "Type=\"" XPS_REQUIRED_RESOURCE "\" />\n"
    "</Relationships>\n";

// A length in XPS units (1/96 inch) from pixels at a resolution, "%0.2f".
std::string XpsUnits(int pixels, int dpi)
{
    char text[32];
    // The factor 96.0 makes the arithmetic floating point, which avoids integer overflow and keeps
    // fractions: 2550 pixels at 300 dpi give 816.00, and 1240 at 150 give 793.60. The resolution
    // must not be zero, which xps_add_page checks first.
    std::snprintf(text, sizeof text, "%0.2f", pixels * 96.0 / dpi);
    return text;
}

} // namespace

XpsDocument::XpsDocument() : XpsDocument(vx::paths::TempDir()) {}

XpsDocument::XpsDocument(std::string tempDir) : m_tempDir(std::move(tempDir)) {}

XpsDocument::~XpsDocument()
{
    // Only a document still open has a folder left to delete; a finished or failed one has already
    // cleared the name.
    if (!m_work.empty())
        api_rmdir(m_work);
}

// Returns -1 so that a failing step can clean up and report in one statement. Calling it with
// nothing open does no harm.
int XpsDocument::Abandon()
{
    if (!m_work.empty())
        api_rmdir(m_work);
    m_work.clear();
    return -1;
}

int XpsDocument::xps_begin()
{
    Abandon(); // a document left open before ends here
    m_pageList.clear();
    m_pageCount = 0;
    m_work = api_mkdtemp(m_tempDir, "xpstmpfile");
    if (m_work.empty())
        return -1;
    // The order matters: _rels has to exist before the files inside it are written, and the chain
    // stops at the first failure.
    if (api_writefile(At("[Content_Types].xml"), kContentTypes) != 0 ||
        api_writefile(At("FixedDocumentSequence.fdseq"), kDocumentSequence) != 0 ||
        api_mkdir(At("_rels")) != 0 || api_writefile(At("_rels/.rels"), kPackageRels) != 0 ||
        api_writefile(At("_rels/FixedDocumentSequence.fdseq.rels"), kSequenceRels) != 0 ||
        api_mkdir(At("Documents/1")) != 0 || api_mkdir(At("Documents/1/Resources/Images")) != 0 ||
        api_mkdir(At("Documents/1/Pages")) != 0 || api_mkdir(At("Documents/1/Pages/_rels")) != 0)
        return Abandon();
    return 0;
}

int XpsDocument::xps_add_page(const ImageFormat_struct& image)
{
    if (m_work.empty())
        return -1;
    // A page without a size or resolution has no XPS size: nothing sensible
    // to write, so the document fails instead of holding a broken page.
    if (image.width <= 0 || image.height <= 0 || image.resolution <= 0)
        return Abandon();
    // The new number stays local until all files of the page are written. Numbering starts at 1,
    // so the first page becomes 1.fpage with the image 1.JPG.
    const int n = m_pageCount + 1;
    const std::string number = std::to_string(n);
    const std::string line = api_replace(kPageContent, "PageXXXX", number);
    // The file is copied as it is under a JPEG extension, so the source must already be a JPEG.
    if (api_copyfile(image.path, At("Documents/1/Resources/Images/" + number + ".JPG")) != 0)
        return Abandon();
    const std::string width = XpsUnits(image.width, image.resolution);
    const std::string height = XpsUnits(image.height, image.resolution);
    std::string page = api_replace(kFixedPage, "ResourceIDXXXX", number + ".jpg");
    page = api_replace(std::move(page), "WidthXXXX", width);
    page = api_replace(std::move(page), "HeightXXXX", height);
    if (api_writefile(At("Documents/1/Pages/" + number + ".fpage"), page) != 0 ||
        api_writefile(At("Documents/1/Pages/_rels/" + number + ".fpage.rels"),
                      api_replace(kPageRels, "ResourceIDXXXX", number + ".jpg")) != 0)
        return Abandon();
    // Reached only when the page's files are all in place, so the list never refers to a page that
    // failed.
    m_pageList += line;
    m_pageCount = n;
    return 0;
}

int XpsDocument::xps_end(const std::string& outputPath)
{
    if (m_work.empty())
        return -1;
    // Written last because it needs the reference of every page.
    if (api_writefile(At("Documents/1/FixedDocument.fdoc"),
                      api_replace(kFixedDocument, "PageIDXXXX", m_pageList)) != 0)
        return Abandon();
    // The zip result is kept before the cleanup, whose own return value is always -1 and is
    // ignored here. The work folder goes whether or not zipping succeeded.
    const int rc = api_zip(outputPath, m_work);
    Abandon();
    return rc;
}

int saveImageFormat_xps(const std::string& outputPath,
                        const std::vector<ImageFormat_struct>& images)
{
    // The early returns below need no cleanup, since the failing call or the destructor removes
    // the work folder. An empty image list is not rejected: it leads to a package without pages.
    XpsDocument doc;
    if (doc.xps_begin() != 0)
        return -1;
    for (const ImageFormat_struct& image : images)
        if (doc.xps_add_page(image) != 0)
            return -1;
    return doc.xps_end(outputPath);
}
