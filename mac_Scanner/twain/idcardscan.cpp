/*
 * Scans the two sides of a card in separate flatbed passes and merges them into one white RGB page
 * file, which is then handed on. IDScan drives the rest: it has the settings check turn the page
 * window and then the card window into pixels, takes the layout from the page's pixels, and runs a
 * pass per side with the question in between. Each side is held in memory as an IDCardSide, so
 * combining needs neither the device nor the pass files. The facade's settings area is shared by
 * both passes and keeps the card window set last.
 */
#include "mac_Scanner/twain/idcardscan.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "mac_Scanner/scannermanager/scaneddatamanager.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dsprivate.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "platform/io/uniquefd.h"

namespace {

constexpr std::size_t kRgb = 3;

// The two page lists of the passes, emptied (their files deleted) however
// the job ends.
struct PassLists
{
    ScanedImagesStruct front{}, back{};
    ~PassLists()
    {
        ScanedDataManager::clearScanedImages(&front);
        ScanedDataManager::clearScanedImages(&back);
    }
};

// The job's settings area: colour at 300 dpi on the flatbed, deskewed,
// everything else 0, for the window given.
void SetJobWindow(ScanParaStruct* para, int right, int bottom)
{
    ScanSetting& s = para->setting;
    s.Resolution = kIDCardScanDpi;
    s.Source = kSourceFlatbed;
    s.DataType = 0;
    s.ColorType = kColorRGB;
    s.autoDeskew = 1;
    s.window.top = 0;
    s.window.left = 0;
    s.window.right = right;
    s.window.bottom = bottom;
}

// One pass into its page list; its side from the last page.
int ScanSide(VarnixScannerManager& facade, const IDCardScanDeps& deps, ScanedImagesStruct* list,
             int cardWidth, int cardHeight, IDCardSide* side)
{
    const int result = facade.scan(deps.callback, nullptr, list);
    if (result != 0)
        return result;
    // A pass can succeed and still bring no page, and back() on an empty list would be undefined.
    if (list->images.empty()) {
        NSLogLine("IDScan: the pass brought no page");
        return -1;
    }
    if (!ReadIDCardSide(list->images.back(), cardWidth, cardHeight, side)) {
        NSLogLine("IDScan: the page of the pass cannot be read");
        return -1;
    }
    return 0;
}

} // namespace

IDCardGeometry IDCardGeometryFor(int mode, int pageWidth, int pageHeight)
{
    // Negative sizes become 0 before the cast, which would otherwise wrap them to huge unsigned
    // values.
    const std::size_t W = std::size_t(std::max(pageWidth, 0));
    const std::size_t H = std::size_t(std::max(pageHeight, 0));
    const std::size_t row = kRgb * W;
    switch (mode) {
    case 0:
        return {828, 584, 0, 0, 0, H / 2, int(H)};
    case 1:
        // The x offsets are bytes, so they start on a pixel only when W divides by 4 here, or by 2
        // in the side-by-side layouts. For W = 2496 a row is 7488 bytes and row / 4 is 1872, which
        // is pixel 624.
        return {414, 292, row / 4, 0, row / 4, H / 4, int(H)};
    case 3:
        return {414, 292, 0, H / 8, row / 2, H / 8, int(H / 2)};
    default: // 2 and any other
        return {414, 292, 0, H / 8, row / 2, H / 8, int(H)};
    }
}

std::vector<std::uint8_t> CombineIDCardPage(const IDCardGeometry& g, int pageWidth, int cardWidth,
                                            int cardHeight, const IDCardSide& front,
                                            const IDCardSide& back)
{
    const std::size_t row = kRgb * std::size_t(std::max(pageWidth, 0));
    const std::size_t rows = std::size_t(std::max(g.pageHeight, 0));
    std::vector<std::uint8_t> page(row * rows, 0xFF);
    const std::size_t cardRow = kRgb * std::size_t(std::max(cardWidth, 0));
    const auto place = [&](const IDCardSide& side, std::size_t x, std::size_t y) {
        // The test on x must come first: row - x below is unsigned and would wrap. A side with no
        // row length is left white.
        if (x >= row || side.rowBytes == 0)
            return;
        const std::size_t bytes = std::min({side.rowBytes, cardRow, row - x});
        for (std::size_t i = 0; i < std::size_t(std::max(cardHeight, 0)); ++i) {
            const std::size_t to = y + i;
            const std::size_t from = i * side.rowBytes;
            if (to >= rows || from >= side.data.size())
                break;
            // The buffer may end inside a row. With 18-byte side rows, a 12-byte card row and a
            // 24-byte buffer, the second row starts at 18 and only 6 bytes are copied.
            const std::size_t n = std::min(bytes, side.data.size() - from);
            std::memcpy(page.data() + to * row + x, side.data.data() + from, n);
        }
    };
    place(front, g.frontX, g.frontY);
    // The back goes in second, so it covers the front where the two overlap.
    place(back, g.backX, g.backY);
    return page;
}

bool ReadIDCardSide(const ScanedImageStruct& page, int cardWidth, int cardHeight, IDCardSide* side)
{
    const std::size_t size =
        kRgb * std::size_t(std::max(cardWidth, 0)) * std::size_t(std::max(cardHeight, 0));
    // White fill first, so a file shorter than the card leaves white rather than black at the end.
    side->data.assign(size, 0xFF);
    // The stride comes from the scanned page, not from the card width, since the two can differ.
    side->rowBytes = page.bytesPerRow > 0 ? std::size_t(page.bytesPerRow) : 0;
    vx::UniqueFd fd(::open(page.filename, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return false;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.get(), side->data.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of file before the buffer is full still counts as success.
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return true;
}

std::optional<ScanedImageStruct> WriteIDCardPage(const std::vector<std::uint8_t>& page,
                                                 int pageWidth, int pageHeight,
                                                 const std::string& folder)
{
    ScanedImageStruct image{};
    std::string path = folder + "/idcard-XXXXXX.raw";
    // The test uses >= to leave room for the terminating zero. It can run before the file exists
    // because mkostemps replaces the X's in place and keeps the length.
    if (folder.empty() || path.size() >= sizeof image.filename)
        return std::nullopt;
    // The 4 is the length of the ".raw" suffix after the X's.
    vx::UniqueFd fd(::mkostemps(path.data(), 4, O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    std::size_t put = 0;
    while (put < page.size()) {
        const ssize_t n = ::write(fd.get(), page.data() + put, page.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put += std::size_t(n);
    }
    // The close is explicit because it can report a late write error. release() gives up ownership
    // first, so the descriptor is not closed twice; after a short write the UniqueFd closes it
    // instead.
    if (put < page.size() || ::close(fd.release()) != 0) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    std::memcpy(image.filename, path.c_str(), path.size() + 1);
    image.page = 0;
    image.duplexSide = 0;
    image.width = pageWidth;
    image.height = pageHeight;
    image.bytesPerRow = std::int32_t(kRgb) * pageWidth;
    // Widened before multiplying, so a large page does not overflow 32 bits.
    image.length = std::int64_t(image.bytesPerRow) * pageHeight;
    image.depth = std::int32_t(kRgb);
    image.dataType = 0;
    image.resolution = kIDCardScanDpi;
    image.colorType = kColorRGB;
    return image;
}

int IDScan(int mode, const IDCardScanDeps& deps)
{
    VarnixScannerManager& facade = deps.facade ? *deps.facade : g_PSM;
    if (facade.findChosenScanner(kMessagePowerOff) != 0)
        return -1;

    // The whole page first (its size is the combined page's), then the card.
    ScanParaStruct* para = facade.resetAndGetScanSettings();
    SetJobWindow(para, kIDCardPageRight, kIDCardPageBottom);
    facade.setScanSettings();
    // Copied now because the second setScanSettings call puts the card's pixels into the same
    // fields.
    const int W = para->windowWidth, H = para->windowHeight;
    const IDCardGeometry geometry = IDCardGeometryFor(mode, W, H);
    SetJobWindow(para, geometry.cardRight, geometry.cardBottom);
    facade.setScanSettings();
    const int w = para->windowWidth, h = para->windowHeight;
    NSLogf("IDScan: layout %d, page %d x %d, card %d x %d", mode, W, H, w, h);

    PassLists lists;
    IDCardSide front, back;
    int result = ScanSide(facade, deps, &lists.front, w, h, &front);
    if (result == 0) {
        // With no askTurnOver set, this is false and the job ends with -1 after the front pass.
        const bool turned = deps.askTurnOver && deps.askTurnOver();
        result = turned ? ScanSide(facade, deps, &lists.back, w, h, &back) : -1;
    }
    // Reached whether the passes succeeded, failed or were cancelled, so the result is checked
    // only afterwards.
    facade.releaseScannerEx();
    if (result != 0)
        return result;

    const std::vector<std::uint8_t> page = CombineIDCardPage(geometry, W, w, h, front, back);
    const std::string folder = deps.folder.empty() ? DataSourcePrivateFolder() : deps.folder;
    // The height is the layout's, not H: layout 3 has only H / 2 rows.
    const auto image = WriteIDCardPage(page, W, geometry.pageHeight, folder);
    if (!image) {
        NSLogLine("IDScan: the combined page cannot be written");
        return -1;
    }
    const bool taken = deps.deliver ? deps.deliver(*image) : DeliverOwnPage(*image);
    // Once the page is taken its file stays on disk for the receiver; otherwise it is deleted
    // here.
    if (!taken) {
        ::unlink(image->filename);
        return -1;
    }
    return 0;
}
