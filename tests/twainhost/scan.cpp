/*
 * Runs a scan from opening the source to the finished image files. ScanToFiles negotiates settings
 * while the source is open but not yet enabled, then enables it and reacts to its notices. Each
 * page goes from Session::TransferPage to WritePageFile, and EndXfer then tells how many are still
 * pending. Failures leave through one lambda, and the Session's destructor disables and closes
 * whatever is still open.
 */
#include "tests/twainhost/scan.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/imageio/imageio.h"
#include "platform/paths/paths.h"

namespace twainhost {

bool WritePageFile(const Page& page, bool vanilla, FileType type, const std::string& path,
                   std::string* error)
{
    const TW_IMAGEINFO& info = page.info;
    vx::imageio::ImageView view;
    view.width = info.ImageWidth;
    view.height = info.ImageLength;
    view.bytesPerRow = page.bytesPerRow;
    view.dpiX = FromFix32(info.XResolution);
    view.dpiY = FromFix32(info.YResolution);
    // If either resolution is missing, both are replaced, so that the two axes stay consistent.
    if (view.dpiX <= 0 || view.dpiY <= 0)
        view.dpiX = view.dpiY = 72.0;
    if (info.BitsPerPixel == 1) {
        view.format = vx::imageio::PixelFormat::Bilevel;
    } else if (info.BitsPerPixel == 8 && info.SamplesPerPixel == 1) {
        view.format = vx::imageio::PixelFormat::Gray8;
    } else if (info.BitsPerPixel == 24 && info.SamplesPerPixel == 3 && info.PixelType == TWPT_RGB) {
        view.format = vx::imageio::PixelFormat::Rgb8;
        vanilla = false; // the flavour speaks of one-sample pixels only
    } else {
        *error = "pages of " + std::to_string(info.BitsPerPixel) + " bits a pixel in " +
                 std::to_string(info.SamplesPerPixel) + " samples are not written";
        return false;
    }
    // Declared outside the branch because view keeps a bare pointer into it, which AddImage uses
    // further down.
    std::vector<std::uint8_t> inverted;
    if (vanilla) {
        // Inverts a copy, since the page is const and its rows go to onPage afterwards. A byte
        // 0x0F becomes 0xF0, which works for 1-bit and 8-bit samples alike.
        inverted = page.rows;
        for (std::uint8_t& b : inverted)
            b = std::uint8_t(~b);
        view.pixels = inverted.data();
    } else {
        view.pixels = page.rows.data();
    }
    struct stat st
    {};
    // lstat does not follow links, so a symbolic link whose target is gone counts as an existing
    // file too.
    if (::lstat(path.c_str(), &st) == 0) {
        *error = path + " exists already";
        return false;
    }
    auto file = vx::imageio::ImageDestination::Create(
        path, type == FileType::Png ? vx::imageio::ImageType::Png : vx::imageio::ImageType::Tiff, 1,
        error);
    if (!file)
        return false;
    if (!file->AddImage(view) || !file->Finalize()) {
        *error = path + ": " + file->error();
        // Removes the incomplete file; left in place, it would make the next attempt stop at the
        // lstat check above.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

ScanResult ScanToFiles(const ScanRequest& request)
{
    ScanResult result;
    SessionOptions options;
    options.bundleIdentifier = request.bundleIdentifier;
    options.sourceFolder = request.sourceFolder;
    Session session(options);
    // An empty reason means that a Session call failed and has its own text ready in
    // session.error().
    const auto fail = [&](const std::string& why) {
        result.status = ScanResult::Failed;
        result.error = why.empty() ? session.error() : why;
        return result;
    };
    if (!session.OpenDsm() || !session.OpenSource(request.sourceName))
        return fail({});
    // TWRC_CHECKSTATUS: the source took the nearest value it has.
    const auto accepted = [](TW_UINT16 rc) { return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS; };
    // Zero is a real choice here (TWPT_BW), so a negative number stands for "not asked".
    if (request.pixelType >= 0 &&
        !accepted(session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, request.pixelType)))
        return fail({});
    if (request.resolution > 0) {
        for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
            if (!accepted(session.SetOneValue(cap, TWTY_FIX32, Fix32Bits(request.resolution))))
                return fail({});
        }
    }
    // The scan goes on when the source cannot tell its flavour; the samples are then taken as 0 =
    // black and written unchanged.
    Container flavour;
    const bool vanilla =
        session.GetCapability(ICAP_PIXELFLAVOR, MSG_GETCURRENT, &flavour) == TWRC_SUCCESS &&
        !flavour.items.empty() && flavour.items[0] == TWPF_VANILLA;
    // The size asked for wins, then the source's preferred size, then its minimum. 65536 is used
    // when the source does not answer the set-up call.
    std::size_t bufferSize = request.bufferSize;
    if (bufferSize == 0) {
        TW_SETUPMEMXFER setup{};
        bufferSize = 65536;
        if (session.SetupMemXfer(&setup) == TWRC_SUCCESS)
            bufferSize = setup.Preferred ? setup.Preferred : setup.MinBufSize;
    }
    // Done before the source is enabled, so that a folder that cannot be made stops the run before
    // a page is scanned.
    if (!vx::paths::MakeDirs(request.outFolder))
        return fail("cannot make the folder " + request.outFolder);
    if (session.Enable(request.showUI) != TWRC_SUCCESS)
        return fail({});

    for (;;) {
        const auto message = session.WaitForMessage(request.timeoutMs);
        if (!message)
            return fail("the data source sent nothing for " +
                        std::to_string(request.timeoutMs / 1000) + " seconds");
        if (*message == MSG_CLOSEDSREQ)
            break;
        if (*message != MSG_XFERREADY)
            continue;
        // A source may announce each page, also those this host has taken
        // already by the pending count: a notice with nothing pending is late.
        TW_UINT16 count = 0;
        if (session.PendingXfers(&count) != TWRC_SUCCESS)
            return fail({});
        // With two pages pending, EndXfer sets count to 1 after the first and 0 after the second.
        // A TWAIN source that does not know the number may report 0xFFFF, which simply keeps the
        // loop going.
        while (count > 0) {
            Page page;
            if (session.TransferPage(bufferSize, request.useHandle, &page) != TWRC_XFERDONE)
                return fail({});
            char name[32];
            // result.pages is raised after the file is written, so the first page is numbered 1:
            // "/page-001.png".
            std::snprintf(name, sizeof name, "/page-%03d.%s", result.pages + 1,
                          request.fileType == FileType::Png ? "png" : "tif");
            const std::string path = request.outFolder + name;
            std::string why;
            if (!WritePageFile(page, vanilla, request.fileType, path, &why))
                return fail(why);
            ++result.pages;
            if (request.onPage)
                request.onPage(path, page);
            if (session.EndXfer(&count) != TWRC_SUCCESS)
                return fail({});
        }
        // With its window open the source may start further scans, so the loop waits again until
        // MSG_CLOSEDSREQ arrives.
        if (!request.showUI)
            break; // without a window the scan ends with its last page
    }
    session.Disable();
    result.status = result.pages > 0 ? ScanResult::Done : ScanResult::NoPages;
    return result;
}

} // namespace twainhost
