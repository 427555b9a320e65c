/*
 * Builds an OFD document as a folder of XML parts and image files, then zips that folder to the
 * output path. The calls go in the order ofd_begin, ofd_add_page for each page, ofd_end;
 * ofd_add_text belongs inside the hook that ofd_add_page calls. Parts are made by replacing the XX
 * markers in the templates below, and the page and media lists grow in memory until ofd_end writes
 * them. A non-empty m_work means a document is open, and m_nextId hands out the identifiers that
 * all parts share. A failed step in these calls drops the whole document through Abandon.
 */
#include "mac_Scanner/panelscan/ofdwriter.h"

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <cstdio>

namespace {

// A macro and not a constant, because the templates join it to their neighbouring string literals
// at compile time.
#define OFD_NS "http://www.ofdspec.org/2016"

// Written unchanged, so the DocRoot path here has to match the place where ofd_end writes
// Document.xml.
constexpr const char kEntryFile[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<ofd:OFD xmlns:ofd=\"" OFD_NS "\" Version=\"1.1\" "
                                    "DocType=\"OFD\">\n"
                                    "    <ofd:DocBody>\n"
                                    "        <ofd:DocInfo/>\n"
                                    "        <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
                                    "    </ofd:DocBody>\n"
                                    "</ofd:OFD>\n";

// Serves both resource parts: ResXX takes the font list for PublicRes.xml and the media list for
// DocumentRes.xml. BaseLoc names the folder into which ofd_add_page copies the images.
constexpr const char kRes[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<ofd:Res xmlns:ofd=\"" OFD_NS "\" BaseLoc=\"Res\">\n"
                              "ResXX"
                              "</ofd:Res>\n";

// Identifier 1 is taken here. ofd_add_text refers to it as Font="1", and ofd_begin starts counting
// at 2 because of it.
constexpr const char kFonts[] = "    <ofd:Fonts>\n"
                                "        <ofd:Font ID=\"1\" FontName=\"宋体\"/>\n"
                                "    </ofd:Fonts>\n";

constexpr const char kMultiMedias[] = "    <ofd:MultiMedias>\n"
                                      "MultiMediasXX"
                                      "    </ofd:MultiMedias>\n";

constexpr const char kMultiMedia[] = "    <ofd:MultiMedia ID=\"IDXX\" Type=\"Image\" "
                                     "Format=\"FormatXX\">\n"
                                     "        <ofd:MediaFile>MediaFileXX</ofd:MediaFile>\n"
                                     "    </ofd:MultiMedia>\n";

// The 210 by 297 box is the document's default page area; each page states its own size in its
// Content.xml.
constexpr const char kDocument[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<ofd:Document xmlns:ofd=\"" OFD_NS "\">\n"
                                   "    <ofd:CommonData>\n"
                                   "        <ofd:MaxUnitID>MaxUnitIDXX</ofd:MaxUnitID>\n"
                                   "        <ofd:PageArea>\n"
                                   "            <ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>\n"
                                   "        </ofd:PageArea>\n"
                                   "        <ofd:PublicRes>PublicRes.xml</ofd:PublicRes>\n"
                                   "        <ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
                                   "    </ofd:CommonData>\n"
                                   "    <ofd:Pages>\n"
                                   "PageXX"
                                   "    </ofd:Pages>\n"
                                   "</ofd:Document>\n";

// IDXX is the page's identifier, PageXX its index from 0; the two differ.
constexpr const char kPageEntry[] =
    "   <ofd:Page ID=\"IDXX\" BaseLoc=\"Pages/Page_PageXX/Content.xml\"/>\n";

// The page part ends after the root's closing tag, without a line feed.
constexpr const char kPageContent[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ofd:Page xmlns:ofd=\"" OFD_NS "\">\n"
    "    <ofd:Area>\n"
    "        <ofd:BleedBox>0 0 WidthXX HeightXX</ofd:BleedBox>\n"
    "        <ofd:PhysicalBox>0 0 WidthXX HeightXX</ofd:PhysicalBox>\n"
    "        <ofd:ApplicationBox>0 0 WidthXX HeightXX</ofd:ApplicationBox>\n"
    "        <ofd:ContentBox>0 0 WidthXX HeightXX</ofd:ContentBox>\n"
    "    </ofd:Area>\n"
    "    <ofd:Content>\n"
    "ContentXX"
    "    </ofd:Content>\n"
    "</ofd:Page>";

constexpr const char kLayer[] = "    <ofd:Layer ID=\"IDXX\" Type=\"Body\">\n"
                                "BodyXX"
                                "    </ofd:Layer>\n";

// The matrix stretches the image, a unit square in its own space, to the full page in millimetres.
constexpr const char kImageObject[] =
    "    <ofd:ImageObject ID=\"IDXX\" CTM=\"WidthXX 0 0 HeightXX 0 0\" "
    "Boundary=\"0 0 WidthXX HeightXX\" ResourceID=\"ResourceIDXX\"/>\n";

// Whole millimetres of a length in pixels, truncated toward zero; integer
// arithmetic (25.4 = 254 / 10) so that exact values are not lost to rounding.
int Millimetres(int pixels, int dpi)
{
    // Widened before multiplying, since pixels * 254 can exceed an int. For example 2550 pixels at
    // 300 dpi give 647700 / 3000 = 215, and 3000 pixels give exactly 254. dpi must not be 0;
    // ofd_add_page checks that first.
    return static_cast<int>(static_cast<long long>(pixels) * 254 /
                            (static_cast<long long>(dpi) * 10));
}

std::string Fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

} // namespace

OfdDocument::OfdDocument() : OfdDocument(vx::paths::TempDir()) {}

OfdDocument::OfdDocument(std::string tempDir) : m_tempDir(std::move(tempDir)) {}

OfdDocument::~OfdDocument()
{
    if (!m_work.empty())
        api_rmdir(m_work);
}

// Closes the document and removes its working folder. The result is always -1, so that a failing
// step can return it directly; with m_work empty, later ofd_add_page and ofd_end calls fail as
// well.
int OfdDocument::Abandon()
{
    if (!m_work.empty())
        api_rmdir(m_work);
    m_work.clear();
    return -1;
}

int OfdDocument::ofd_begin()
{
    Abandon(); // a document left open before ends here
    m_nextId = 2;
    m_mediaList.clear();
    m_pageList.clear();
    m_pageIndex = 0;
    m_textLayer.clear();
    m_work = api_mkdtemp(m_tempDir, "ofdtmpfile");
    if (m_work.empty())
        return -1;
    // The order matters: Doc_0 has to exist before anything is put into it, and the first failure
    // skips the rest. PublicRes.xml can be written already because it depends on no page.
    if (api_writefile(At("OFD.xml"), kEntryFile) != 0 || api_mkdir(At("Doc_0")) != 0 ||
        api_mkdir(At("Doc_0/Res")) != 0 || api_mkdir(At("Doc_0/Pages")) != 0 ||
        api_writefile(At("Doc_0/PublicRes.xml"), api_replace(kRes, "ResXX", kFonts)) != 0)
        return Abandon();
    return 0;
}

int OfdDocument::ofd_add_page(const ImageFormat_struct& image, const OfdTextHook& hook, void* user)
{
    if (m_work.empty())
        return -1;
    // The resolution becomes a divisor in Millimetres, so zero has to be refused here.
    if (image.width <= 0 || image.height <= 0 || image.resolution <= 0)
        return Abandon();

    // Media: the image file under a name made of its identifier.
    const int mediaId = m_nextId++;
    // Type 0 and any value without a case below keep the JPEG names.
    const char* extension = ".jpg";
    const char* format = "JPG";
    switch (image.type) {
    case 1:
        extension = ".tiff";
        format = "TIFF";
        break;
    case 2:
        extension = ".bmp";
        format = "BMP";
        break;
    case 3:
        extension = ".png";
        format = "PNG";
        break;
    default:
        break;
    }
    // Identifiers are unique in the document, so file names cannot collide: a PNG as first page
    // becomes 2.png.
    const std::string mediaFile = std::to_string(mediaId) + extension;
    std::string media = api_replace(kMultiMedia, "IDXX", std::to_string(mediaId));
    media = api_replace(std::move(media), "FormatXX", format);
    media = api_replace(std::move(media), "MediaFileXX", mediaFile);
    if (api_copyfile(image.path, At("Doc_0/Res/" + mediaFile)) != 0)
        return Abandon();

    // Without a hook the first page uses 2 for the media, 3 for the page, 4 for the image object
    // and 5 for the layer; the next page starts at 6.
    const int pageId = m_nextId++;
    const std::string k = std::to_string(m_pageIndex);
    std::string pageEntry = api_replace(kPageEntry, "IDXX", std::to_string(pageId));
    pageEntry = api_replace(std::move(pageEntry), "PageXX", k);
    const std::string folder = "Doc_0/Pages/Page_" + k;
    if (api_mkdir(At(folder)) != 0)
        return Abandon();

    const std::string wmm = std::to_string(Millimetres(image.width, image.resolution));
    const std::string hmm = std::to_string(Millimetres(image.height, image.resolution));
    // Sizes go into the templates before anything else is inserted, so that
    // hook text can never be mistaken for a placeholder.
    // "ResourceIDXX" holds "IDXX": it is replaced first.
    std::string object = api_replace(kImageObject, "ResourceIDXX", std::to_string(mediaId));
    object = api_replace(std::move(object), "IDXX", std::to_string(m_nextId++));
    object = api_replace(std::move(object), "WidthXX", wmm);
    object = api_replace(std::move(object), "HeightXX", hmm);
    std::string layers = api_replace(kLayer, "IDXX", std::to_string(m_nextId++));
    layers = api_replace(std::move(layers), "BodyXX", object);
    if (hook) {
        // Emptied first so that text of the page before does not appear again. The hook fills it
        // through ofd_add_text, and if it stays empty no second layer is written.
        m_textLayer.clear();
        hook(*this, image.path, user);
        if (!m_textLayer.empty()) {
            std::string text = api_replace(kLayer, "IDXX", std::to_string(m_nextId++));
            layers += api_replace(std::move(text), "BodyXX", m_textLayer);
        }
    }
    std::string content = api_replace(kPageContent, "WidthXX", wmm);
    content = api_replace(std::move(content), "HeightXX", hmm);
    content = api_replace(std::move(content), "ContentXX", layers);
    if (api_writefile(At(folder + "/Content.xml"), content) != 0)
        return Abandon();

    // ofd_end turns these two lists into DocumentRes.xml and Document.xml, so a page is entered
    // only after its files are in place.
    m_mediaList += media;
    m_pageList += pageEntry;
    ++m_pageIndex;
    return 0;
}

// Appends one line of text to the layer of the page being built. Position and size go out
// unconverted, so they must be in the page's unit, millimetres. Stroke and Fill are both false, so
// the text is not painted over the scan.
int OfdDocument::ofd_add_text(const std::string& text, int charCount, double x, double y,
                              double width, double height)
{
    const int id = m_nextId++;
    // Without a character count there is no advance to spread the width over.
    const double advance = charCount > 0 ? width / charCount : width;
    // The size is limited by both height and advance. With width 20, height 4 and 4 characters the
    // advance is 5, the size 4, and DeltaX holds three advances of 5, one fewer than the
    // characters.
    const double size = std::min(height, advance);
    std::string deltaX;
    for (int i = 1; i < charCount; ++i)
        deltaX += Fixed(advance) + " ";
    m_textLayer += "    <ofd:TextObject ID=\"" + std::to_string(id) + "\" Boundary=\"" + Fixed(x) +
                   " " + Fixed(y) + " " + Fixed(width) + " " + Fixed(height) +
                   "\" Font=\"1\" Size=\"" + Fixed(size) +
                   "\" Stroke=\"false\" Fill=\"false\">\n"
                   "        <ofd:FillColor Value=\"0 0 0\"/>\n"
                   "        <ofd:TextCode X=\"0\" Y=\"" +
                   Fixed(size) + "\" DeltaX=\"" + deltaX + "\">" + api_xmlescape(text) +
                   "</ofd:TextCode>\n"
                   "    </ofd:TextObject>\n";
    return 0;
}

int OfdDocument::ofd_end(const std::string& outputPath)
{
    if (m_work.empty())
        return -1;
    const std::string resources =
        api_replace(kRes, "ResXX", api_replace(kMultiMedias, "MultiMediasXX", m_mediaList));
    // m_nextId is one above the last identifier used: 6 after a single page without text.
    std::string document = api_replace(kDocument, "MaxUnitIDXX", std::to_string(m_nextId));
    document = api_replace(std::move(document), "PageXX", m_pageList);
    if (api_writefile(At("Doc_0/DocumentRes.xml"), resources) != 0 ||
        api_writefile(At("Doc_0/Document.xml"), document) != 0)
        return Abandon();
    // The result is kept because Abandon, called here just to clean up, returns -1. The working
    // folder goes whether or not zipping succeeded.
    const int rc = api_zip(outputPath, m_work);
    Abandon();
    return rc;
}

// Stops at the first image that fails. The output path is not touched before ofd_end, so such a
// failure leaves nothing new there.
int saveImageFormat_ofd(const std::string& outputPath,
                        const std::vector<ImageFormat_struct>& images, const OfdTextHook& hook,
                        void* user)
{
    OfdDocument doc;
    if (doc.ofd_begin() != 0)
        return -1;
    for (const ImageFormat_struct& image : images)
        if (doc.ofd_add_page(image, hook, user) != 0)
            return -1;
    return doc.ofd_end(outputPath);
}
