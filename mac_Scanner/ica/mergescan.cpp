// The merge scan: a panel scan whose pages are cached one file each and, at
// the job's end, become one PDF or OFD document in the destination folder,
// or, for JPEG and TIFF pages, numbered files in reading order. A cached
// page goes only once what holds it is in the folder, written and checked.
#include "mac_Scanner/ica/varnixscanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include "mac_Scanner/ica/pagefiles.h"
#include "mac_Scanner/ica/paneloutput.h"
#include "mac_Scanner/ica/vxofd/vxofd.h"
#include "platform/io/fileio.h"
#include "platform/pdf/pdfdocument.h"

namespace ica = vx::ica;

namespace {

// A name in the private folder that nothing has yet.
std::string PrivateName(const std::string& stem, const std::string& extension)
{
    // With no private folder the answer is "" rather than a path at the root; the two merge
    // writers test for that before they write.
    const std::string folder = icapages::ModuleTempFolder();
    return folder.empty() ? std::string() : folder + "/" + stem + vx::RandomHex() + "." + extension;
}

// With no slash in path, rfind gives npos and npos + 1 wraps to 0, so the whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

// ---- Dispatch ----

int VarnixScanner::mergeScanRespond(int kind, long length, void* data)
{
    // Block information goes to the panel scan's own handler, since merging changes nothing before
    // a page's end. Kinds not listed are answered 0 and ignored.
    switch (kind) {
    case eScnrNotify_startJob:
        return mergeScanRespondStartJob();
    case eScnrNotify_startPage:
        return mergeScanRespondStartPage();
    case eScnrNotify_readBlockInfo:
        return panelScanRespondReadBlockInfo(length, data);
    case eScnrNotify_readBlockData:
        return PanelBandData(length, data, true);
    case eScnrNotify_endPage:
        return mergeScanRespondEndPage();
    case eScnrNotify_endscan:
        return mergeScanRespondEndScan();
    case eScnrNotify_abort:
        return mergeScanRespondAbort();
    default:
        return 0;
    }
}

// ---- Handlers ----

int VarnixScanner::mergeScanRespondStartJob()
{
    Log("mergeScanRespondStartJob ********************\n");
    m_mergeScanImagePathArray.clear();
    return PanelStartJob(true);
}

int VarnixScanner::mergeScanRespondStartPage() { return PanelStartPage(true); }

int VarnixScanner::mergeScanRespondEndPage()
{
    // PanelFinishPage runs first, because its answer decides what happens to the raw file: a whole
    // page is turned into a cached page file, a partial one is dropped and never enters the
    // document.
    const bool whole = PanelFinishPage();
    Log("_rawImageFileCachePath-1 = " + vx::EscapeForLog(m_rawImageFileCachePath) + "\n");
    if (whole)
        mergeScanCacheCurrentPage();
    else
        RemoveRawCache();
    OnMain([](ModuleWindows& w) { w.SetMergeWaiting(true); }, true);
    return 0;
}

int VarnixScanner::mergeScanRespondEndScan()
{
    Log("mergeScanScanRespondEndScan\n");
    // Only "jpeg" and "tiff" stay separate files. Every other extension takes the document path,
    // where "ofd" makes an OFD and anything else a PDF. Saving comes before the window is closed.
    const std::string& extension = m_panelScanDocumentExtension;
    if (extension == "jpeg" || extension == "tiff")
        mergeScanSaveAndOpen(extension);
    else
        mergeScanSaveAndOpenPDF();
    mergeScanCloseWindow();
    OnMain([](ModuleWindows& w) { w.SetMergeWaiting(false); }, true);
    closeManualDuplexTipsWindow();
    return 0;
}

int VarnixScanner::mergeScanRespondAbort()
{
    // No page is saved on this path, unlike at the end of a scan: the raw file is removed and the
    // windows are closed.
    RemoveRawCache();
    mergeScanCloseWindow();
    closeManualDuplexTipsWindow();
    return 0;
}

// ---- The cache ----

void VarnixScanner::mergeScanCacheCurrentPage()
{
    // The raw file's name is new for every page, and so is the cache's.
    const std::string extension =
        m_panelScanDocumentExtension == "ofd" ? "jpeg" : m_panelScanDocumentExtension;
    // Built on the raw file's name, so a raw file "x" gives "x.jpeg" for an OFD job. OFD pages are
    // cached as JPEG because WriteMergedOfd hands them to jpegtoofd in that format.
    const std::string path = m_rawImageFileCachePath + "." + extension;
    Log("savePath = " + vx::EscapeForLog(path) + "\n");
    // The flag is atomic and is read once, so the orientation written into the page and the list
    // the page joins cannot disagree.
    const bool back = m_isMADFWaitStarted.load();
    Log("_isMADFWaitStarted == " + std::to_string(back ? 1 : 0) + "\n");
    // Orientation 3 means turned by 180 degrees and 1 upright, so back pages are marked as upside
    // down instead of having their pixels turned.
    ica::DictSetInt(m_panelScanImageSaverMetadata.get(), "Orientation", back ? 3 : 1);
    const std::string cached = WritePanelFile(path);
    if (cached.empty())
        return; // logged; the page is not in the document
    // Each cached page is entered twice: in its side's list, which gives the duplex order, and in
    // m_mergeScanImagePathArray, which keeps scan order and tells the save methods whether there
    // is anything to save.
    std::vector<std::string>& side = back ? m_madfBackPathes : m_madfFrontPathes;
    side.push_back(cached);
    for (const std::string& p : side)
        Log(std::string(back ? "_MADFBackPathes " : "_MADFFrontPathes ") + vx::EscapeForLog(p) +
            "\n");
    m_mergeScanImagePathArray.push_back(cached);
}

// Returns a new list, so callers can go on using it while DropCachedPages and MoveCachedPages
// erase entries from the member array.
std::vector<std::string> VarnixScanner::MergeReadingOrder() const
{
    if (!m_isManualDuplexScanning.load())
        return m_mergeScanImagePathArray;
    // The turned stack feeds its last sheet first, so the backs are reversed. Fronts F1 F2 F3 and
    // backs scanned as B3 B2 B1 become F1 B1 F2 B2 F3 B3.
    std::vector<std::string> backs(m_madfBackPathes.rbegin(), m_madfBackPathes.rend());
    std::vector<std::string> order;
    // Runs to the longer list, so no page is left out when the sides differ in number. With three
    // fronts and backs scanned as X Y, the order is F1 Y F2 X F3.
    for (std::size_t i = 0; i < std::max(m_madfFrontPathes.size(), backs.size()); ++i) {
        if (i < m_madfFrontPathes.size())
            order.push_back(m_madfFrontPathes[i]);
        if (i < backs.size())
            order.push_back(backs[i]);
    }
    return order;
}

// Call this only once the merged document is in the destination folder, as it deletes the page
// files. pages must not be m_mergeScanImagePathArray itself, because the loop erases from that
// array.
void VarnixScanner::DropCachedPages(const std::vector<std::string>& pages)
{
    for (const std::string& page : pages) {
        ::unlink(page.c_str());
        const auto it =
            std::find(m_mergeScanImagePathArray.begin(), m_mergeScanImagePathArray.end(), page);
        if (it != m_mergeScanImagePathArray.end())
            m_mergeScanImagePathArray.erase(it);
    }
}

// Moves the pages one by one in the given order and returns the paths that were saved. A page that
// cannot be moved is logged and stays in the array, and the pages after it are still tried.
std::vector<std::string> VarnixScanner::MoveCachedPages(const std::vector<std::string>& pages,
                                                        const PanelDestination& dest,
                                                        const std::string& stamp,
                                                        const std::string& extension)
{
    std::vector<std::string> saved;
    // One counter serves the whole loop and is passed by pointer, so the search for a free number
    // carries on from page to page.
    int next = 1;
    for (const std::string& page : pages) {
        const std::string path = MoveToFreePanelName(page, dest.folder, stamp, extension, &next);
        if (path.empty()) {
            Log("cannot move " + vx::EscapeForLog(page) + " into " + vx::EscapeForLog(dest.folder) +
                ": " + std::strerror(errno));
            continue;
        }
        Log("savePath = " + vx::EscapeForLog(path) + "\n");
        saved.push_back(path);
        const auto it =
            std::find(m_mergeScanImagePathArray.begin(), m_mergeScanImagePathArray.end(), page);
        if (it != m_mergeScanImagePathArray.end())
            m_mergeScanImagePathArray.erase(it);
    }
    return saved;
}

// ---- Saving ----

void VarnixScanner::mergeScanSaveAndOpen(const std::string& extension)
{
    if (m_mergeScanImagePathArray.empty()) {
        Log("([mergeScanImagePathArray count] == 0)");
        return;
    }
    // A job that is not a manual-duplex one keeps its pages too: as numbered
    // files in scan order.
    if (!m_isManualDuplexScanning.load())
        Log("(_isManualDuplexScanning == false)");
    const PanelDestination dest = ReadPanelDestination(m_deps.log);
    // Without a usable folder the method returns before any move, so the cached pages and their
    // array entries stay as they are.
    if (!dest.usable) {
        closeWindow();
        showNotFindDestinationPanel();
        return;
    }
    MoveCachedPages(MergeReadingOrder(), dest, PanelStamp(Now()), extension);
    OpenSaved(dest, {});
}

void VarnixScanner::mergeScanSaveAndOpenPDF()
{
    if (m_mergeScanImagePathArray.empty())
        return;
    const PanelDestination dest = ReadPanelDestination(m_deps.log);
    if (!dest.usable) {
        closeWindow();
        showNotFindDestinationPanel();
        return;
    }
    const std::string stamp = PanelStamp(Now());
    const std::string& extension = m_panelScanDocumentExtension;
    int next = FirstFreePanelNumber(dest.folder, stamp, extension);
    // The name is planned before the document exists because the OFD carries it as title and
    // subject. It reserves nothing; the move below settles the final name.
    const std::string planned = PanelFileName(dest.folder, stamp, next, extension);
    Log("savePath = " + vx::EscapeForLog(planned) + "\n");
    const std::vector<std::string> pages = MergeReadingOrder();
    // The document is written in the private folder and moved afterwards, so one that fails its
    // checks never appears in the destination.
    const std::string document =
        extension == "ofd" ? WriteMergedOfd(pages, BaseName(planned)) : WriteMergedPdf(pages);
    std::string saved;
    if (!document.empty()) {
        saved = MoveToFreePanelName(document, dest.folder, stamp, extension, &next);
        if (saved.empty()) {
            Log("cannot save " + vx::EscapeForLog(planned) + ": " + std::strerror(errno));
            ::unlink(document.c_str());
        }
    }
    // Reached both when the document could not be written and when it could not be moved. In
    // either case the cached pages are still there, as they are dropped only further down.
    if (saved.empty()) {
        // Nothing is lost: the pages themselves go into the folder.
        Log("the merged document was not saved; its pages are saved one by one");
        // The fallback must name the files by what the pages hold: JPEG for an OFD job, otherwise
        // the job's own extension.
        const std::string pageExtension = extension == "ofd" ? "jpeg" : extension;
        MoveCachedPages(pages, dest, stamp, pageExtension);
        OpenSaved(dest, {});
        return;
    }
    // Differs when the planned name could not be used at the time of the move; the log then also
    // gets the real one.
    if (saved != planned)
        Log("savePath = " + vx::EscapeForLog(saved) + "\n");
    DropCachedPages(pages);
    OpenSaved(dest, saved);
}

std::string VarnixScanner::WriteMergedPdf(const std::vector<std::string>& pages)
{
    const std::string path = PrivateName("merged", "pdf");
    if (path.empty() || pages.empty())
        return {};
    try {
        // A list keeps its elements in place as it grows, so sources handed to the writer earlier
        // stay valid; a vector could move them. Declared before the writer, it is also destroyed
        // after it.
        std::list<vx::pdf::PdfDocument> sources; // alive until the writer is done
        vx::pdf::PdfWriter writer;
        for (const std::string& page : pages) {
            Log("intputDocument = " + vx::EscapeForLog(page));
            sources.push_back(vx::pdf::PdfDocument::Open(page));
            // Takes the first page of each cached file, so the result should have as many pages as
            // the list has entries.
            writer.AppendPage(sources.back(), 0);
        }
        writer.Write(path);
        // Read back: the document holds every page.
        const int count = vx::pdf::PdfDocument::Open(path).PageCount();
        // With three cached pages and two read back this throws into the handler below, which
        // removes the file. The caller then saves the pages singly and deletes none of them.
        if (count != int(pages.size()))
            throw vx::pdf::PdfError("holds " + std::to_string(count) + " pages of " +
                                    std::to_string(pages.size()));
    } catch (const vx::pdf::PdfError& e) {
        Log("merged PDF not written: " + vx::EscapeForLog(e.what()));
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

std::string VarnixScanner::WriteMergedOfd(const std::vector<std::string>& pages,
                                          const std::string& title)
{
    const std::string path = PrivateName("merged", "ofd");
    if (path.empty() || pages.empty())
        return {};
    OfdDocInfo info;
    info.title = title;
    info.subject = title;
    info.author = "varnix";
    std::vector<OfdPage> list;
    for (const std::string& page : pages) {
        OfdPage p;
        p.imagePath = page;
        p.format = "JPEG";
        // Resolution and size come from the job's members, not from the JPEG files, so all pages
        // of the document get the same values.
        p.resolution = m_panelScanDpi;
        p.width = int(m_pushAndMergeTargetImageWidth);
        p.height = int(m_pushAndMergeTargetImageHeight);
        list.push_back(p);
    }
    const int rc = jpegtoofd(list.data(), int(list.size()), &info, path.c_str(), m_deps.log);
    Log("ofd return = " + std::to_string(rc) + "\n");
    struct stat st
    {};
    // Success is exactly 2 * pages + 3, so 9 for three pages; any other answer counts as failure.
    // The file must also exist and not be empty, because the caller deletes the cached pages on
    // the strength of this result.
    if (rc != 2 * int(list.size()) + 3 || ::stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}
