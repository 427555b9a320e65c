/*
 * Implements a TWAIN data source that produces computed pages instead of scanning. DS_Entry locks
 * the single Source, sets it up on first use and passes the triplet to Control or Image, which
 * check the state (3 closed, 4 open, 5 enabled, 6 transfer ready, 7 transferring) before acting.
 * Enabling starts a worker that makes the first page ready and notifies the host; MemXfer then
 * delivers rows until MSG_ENDXFER moves to the next page. Failures leave a condition code for
 * DAT_STATUS. The mutex is released around joins and notifications, since the other side may need
 * it.
 */
#include "platform/twain/testsource/testsource.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/twain/bundle.h"
#include "platform/twain/dsm.h"

namespace {

// The values here are the defaults; SetUp replaces those the bundle's property list names.
struct Config
{
    std::string name = "VX Test Source";
    int pages = 2;
    int width = 45;
    int height = 23;
    bool closeRequest = false;
    bool forgetId = false;
};

// One source per process: the host's thread runs DS_Entry, the scan thread
// only sends its notification; the mutex guards everything both touch.
struct Source
{
    std::mutex mutex;
    bool ready = false;
    Config config;
    TW_IDENTITY identity{};
    // Starts at 3, loaded but not open. Each operation checks it first, and a call out of turn
    // gets TWCC_SEQERROR.
    int state = 3;
    // Reason for the last failure, kept until DAT_STATUS reads it or another operation succeeds.
    TW_UINT16 condition = TWCC_SUCCESS;
    int pixelType = TWPT_RGB;
    int resolution = 300;
    // Set through CAP_XFERCOUNT; -1 means no limit was asked for, so the configured page count
    // applies.
    int requestedPages = -1;
    int page = 0; // 1-based page being transferred
    int pagesThisScan = 0;
    std::uint32_t row = 0; // next row of the page
    // Stays joinable after its function has ended, so it must go through JoinWorker before a new
    // thread is assigned.
    std::thread worker;
};

Source& S()
{
    static Source* source = new Source; // never destroyed: its thread may outlive main
    return *source;
}

// The fallback covers only empty text; text that does not start with a number becomes 0 through
// atoi.
int Number(const vx::twain::Bundle& bundle, const char* key, int fallback)
{
    const std::string text = bundle.InfoString(key);
    return text.empty() ? fallback : std::atoi(text.c_str());
}

// Runs its body once, under the mutex DS_Entry holds. Without a bundle the defaults in Config
// stand.
void SetUp(Source& s)
{
    if (s.ready)
        return;
    // The address of a function in this library identifies the bundle the code was loaded from, as
    // opposed to the host's.
    if (const auto bundle = vx::twain::Bundle::Containing(reinterpret_cast<const void*>(&S))) {
        const std::string name = bundle->InfoString("VXTestProductName");
        if (!name.empty())
            s.config.name = name;
        s.config.pages = Number(*bundle, "VXTestPages", s.config.pages);
        s.config.width = Number(*bundle, "VXTestWidth", s.config.width);
        s.config.height = Number(*bundle, "VXTestHeight", s.config.height);
        s.config.closeRequest = bundle->InfoString("VXTestCloseRequest") == "1";
        s.config.forgetId = bundle->InfoString("VXTestForgetId") == "1";
    }
    TW_IDENTITY& id = s.identity;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    SetPascal(id.Version.Info, "test 1.0");
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = TWON_PROTOCOLMINOR;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetPascal(id.Manufacturer, "VX Tests");
    SetPascal(id.ProductFamily, "Test sources");
    SetPascal(id.ProductName, s.config.name);
    s.ready = true;
}

// Records the reason and returns the failure code, so a caller can do both in one return
// statement.
TW_UINT16 Fail(Source& s, TW_UINT16 condition)
{
    s.condition = condition;
    return TWRC_FAILURE;
}

std::uint32_t BitsPerPixel(int pixelType)
{
    return pixelType == TWPT_BW ? 1 : pixelType == TWPT_GRAY ? 8 : 24;
}

// Rounds the bits up to whole bytes, then up to a multiple of 4. At width 45, black and white
// takes 6 bytes padded to 8, gray 45 padded to 48, and RGB 135 padded to 136.
std::uint32_t BytesPerRow(const Source& s)
{
    const std::uint32_t packed =
        (std::uint32_t(s.config.width) * BitsPerPixel(s.pixelType) + 7) / 8;
    return (packed + 3) & ~3u;
}

// Writes one full row, padding included, so out must have BytesPerRow bytes.
void FillRow(const Source& s, int y, std::uint8_t* out)
{
    const std::uint32_t bytes = BytesPerRow(s);
    // Clearing first gives the padding a fixed value and is needed for black and white, where only
    // the white bits are set afterwards.
    std::memset(out, 0, bytes);
    for (int x = 0; x < s.config.width; ++x) {
        if (s.pixelType == TWPT_BW) {
            // Pixel 10, for example, is bit 0x80 >> 2 = 0x20 of byte 1.
            if (vxtestsource::White(s.page, x, y))
                out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        } else if (s.pixelType == TWPT_GRAY) {
            out[x] = vxtestsource::Sample(1, s.page, x, y, 0);
        } else {
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = vxtestsource::Sample(2, s.page, x, y, c);
        }
    }
}

// Call it without the mutex: the host may answer the message by calling DS_Entry, which locks it.
// The identity is passed by value so that no shared state is read here.
void Notify(TW_IDENTITY identity, TW_UINT16 message)
{
    TW_CALLBACK callback{};
    callback.Message = TW_INT16(message);
    DSM_Entry(&identity, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback);
}

// The caller must hold the lock, and gets it back held. It is released for the join because the
// worker takes the same mutex and could otherwise never finish. State may change in that gap. The
// worker must not call this itself, as a thread cannot join itself.
void JoinWorker(Source& s, std::unique_lock<std::mutex>& lock)
{
    if (!s.worker.joinable())
        return;
    // Moving the thread out first leaves s.worker empty, so another call that gets in during the
    // gap finds nothing to join.
    std::thread worker = std::move(s.worker);
    lock.unlock();
    worker.join();
    lock.lock();
}

// cap is changed only once the memory exists. The handle passes to the caller with the capability;
// nothing here frees it.
Handle NewContainer(Source& s, TW_CAPABILITY* cap, TW_UINT16 conType, Size size)
{
    Handle h = NewHandleClear(size);
    if (!h) {
        s.condition = TWCC_LOWMEMORY;
        return nullptr;
    }
    cap->ConType = conType;
    cap->hContainer = h;
    return h;
}

TW_UINT16 OneValue(Source& s, TW_CAPABILITY* cap, TW_UINT16 type, TW_UINT32 item)
{
    Handle h = NewContainer(s, cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE));
    if (!h)
        return TWRC_FAILURE;
    auto* one = reinterpret_cast<TW_ONEVALUE*>(*h);
    one->ItemType = type;
    one->Item = item;
    return TWRC_SUCCESS;
}

// current and dflt are positions in items, not values. Three 2-byte items ask for 20 + 6 = 26
// bytes.
TW_UINT16 Enumeration(Source& s, TW_CAPABILITY* cap, TW_UINT16 type, std::size_t itemSize,
                      const std::vector<TW_UINT32>& items, TW_UINT32 current, TW_UINT32 dflt)
{
    Handle h = NewContainer(s, cap, TWON_ENUMERATION, Size(20 + items.size() * itemSize));
    if (!h)
        return TWRC_FAILURE;
    auto* e = reinterpret_cast<TW_ENUMERATION*>(*h);
    e->ItemType = type;
    e->NumItems = TW_UINT32(items.size());
    e->CurrentIndex = current;
    e->DefaultIndex = dflt;
    // Copies the first itemSize bytes of each 32-bit value; for 2-byte items these are its low
    // half on a little-endian machine.
    for (std::size_t i = 0; i < items.size(); ++i)
        std::memcpy(e->ItemList + i * itemSize, &items[i], itemSize);
    return TWRC_SUCCESS;
}

// The whole part sits in the low 16 bits, which is also where the resolution setter reads it: 300
// becomes 0x0000012C.
TW_UINT32 Fix(int whole) { return TW_UINT32(std::uint16_t(whole)); } // Whole, Frac 0

// Checks the container's kind and size before copying, so a short handle is never read past its
// end. The container stays with the caller.
bool ReadOneValue(const TW_CAPABILITY* cap, TW_ONEVALUE* out)
{
    if (cap->ConType != TWON_ONEVALUE || !cap->hContainer ||
        GetHandleSize(cap->hContainer) < Size(sizeof(TW_ONEVALUE)))
        return false;
    std::memcpy(out, *cap->hContainer, sizeof *out);
    return true;
}

// Queries need an open source (state 4 or more), while setting is allowed only in state 4, before
// enabling. A case that cannot serve the message breaks out to the shared failure at the end.
TW_UINT16 Capability(Source& s, TW_UINT16 msg, TW_CAPABILITY* cap)
{
    if (!cap)
        return Fail(s, TWCC_BADVALUE);
    if (s.state < 4)
        return Fail(s, TWCC_SEQERROR);
    const bool get = msg == MSG_GET;
    const bool current = msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
    const bool set = msg == MSG_SET;
    if (set && s.state != 4)
        return Fail(s, TWCC_SEQERROR);
    TW_ONEVALUE one{};
    static const int kResolutions[] = {75, 150, 300};
    switch (cap->Cap) {
    case ICAP_PIXELTYPE:
        // The items equal their positions, so the pixel type serves directly as the current index.
        if (get)
            return Enumeration(s, cap, TWTY_UINT16, 2, {0, 1, 2}, TW_UINT32(s.pixelType), 2);
        if (current)
            return OneValue(s, cap, TWTY_UINT16, TW_UINT32(s.pixelType));
        if (set && ReadOneValue(cap, &one) && one.Item <= 2) {
            s.pixelType = int(one.Item);
            return TWRC_SUCCESS;
        }
        break;
    // Both axes share one stored resolution, so setting either changes the other too.
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        if (get) {
            // The index stays 0 when the current resolution is not one of the three listed.
            TW_UINT32 index = 0;
            for (TW_UINT32 i = 0; i < 3; ++i)
                index = kResolutions[i] == s.resolution ? i : index;
            return Enumeration(s, cap, TWTY_FIX32, 4, {Fix(75), Fix(150), Fix(300)}, index, 2);
        }
        if (current)
            return OneValue(s, cap, TWTY_FIX32, Fix(s.resolution));
        if (set && ReadOneValue(cap, &one) && one.ItemType == TWTY_FIX32) {
            s.resolution = std::int16_t(one.Item & 0xFFFF);
            return TWRC_SUCCESS;
        }
        break;
    case CAP_XFERCOUNT:
        if (get || current)
            return OneValue(s, cap, TWTY_INT16, TW_UINT32(std::uint16_t(s.requestedPages)));
        if (set && ReadOneValue(cap, &one)) {
            // The 16-bit cast restores the sign: 0xFFFF becomes -1. Zero and other negative counts
            // are refused below.
            const int count = std::int16_t(one.Item & 0xFFFF);
            if (count == -1 || count > 0) {
                s.requestedPages = count;
                return TWRC_SUCCESS;
            }
        }
        break;
    case ICAP_XFERMECH:
        if (get || current)
            return OneValue(s, cap, TWTY_UINT16, TWSX_MEMORY);
        if (set && ReadOneValue(cap, &one) && one.Item == TWSX_MEMORY)
            return TWRC_SUCCESS;
        break;
    case CAP_SUPPORTEDCAPS:
        if (get) {
            const TW_UINT16 caps[] = {CAP_SUPPORTEDCAPS, ICAP_PIXELTYPE, ICAP_XRESOLUTION,
                                      ICAP_YRESOLUTION,  CAP_XFERCOUNT,  ICAP_XFERMECH};
            Handle h = NewContainer(s, cap, TWON_ARRAY, Size(12 + sizeof caps));
            if (!h)
                return TWRC_FAILURE;
            auto* a = reinterpret_cast<TW_ARRAY*>(*h);
            a->ItemType = TWTY_UINT16;
            a->NumItems = TW_UINT32(std::size(caps));
            std::memcpy(a->ItemList, caps, sizeof caps);
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADCAP);
    default:
        return Fail(s, TWCC_BADCAP);
    }
    // A known capability was reached but not served: a refused SET is blamed on its value, any
    // other message on the capability.
    return Fail(s, set ? TWCC_BADVALUE : TWCC_BADCAP);
}

// Delivers as many whole rows as fit, continuing at s.row. An RGB page of 23 rows at 136 bytes
// with a 1000-byte buffer goes out as 7, 7, 7 and 2 rows, the last call returning TWRC_XFERDONE.
// The page itself advances only with MSG_ENDXFER.
TW_UINT16 MemXfer(Source& s, TW_IMAGEMEMXFER* x)
{
    if (!x)
        return Fail(s, TWCC_BADVALUE);
    if (s.state != 6 && s.state != 7)
        return Fail(s, TWCC_SEQERROR);
    s.state = 7;
    const std::uint32_t bytesPerRow = BytesPerRow(s);
    std::uint8_t* out = static_cast<std::uint8_t*>(x->Memory.TheMem);
    // With this flag TheMem is a handle, so the pixels go to the block it points to, after its
    // size is checked against Length.
    if (x->Memory.Flags & TWMF_HANDLE) {
        Handle h = static_cast<Handle>(x->Memory.TheMem);
        if (!h || GetHandleSize(h) < Size(x->Memory.Length))
            return Fail(s, TWCC_BADVALUE);
        out = reinterpret_cast<std::uint8_t*>(*h);
    }
    if (!out)
        return Fail(s, TWCC_BADVALUE);
    // The division drops a partial row, so the buffer needs at least one row, which is the
    // MinBufSize that DAT_SETUPMEMXFER reports.
    std::uint32_t rows = x->Memory.Length / bytesPerRow;
    const std::uint32_t left = std::uint32_t(s.config.height) - s.row;
    if (rows > left)
        rows = left;
    x->Compression = TWCP_NONE;
    x->BytesPerRow = bytesPerRow;
    x->Columns = std::uint32_t(s.config.width);
    x->Rows = rows;
    x->XOffset = 0;
    x->YOffset = s.row;
    x->BytesWritten = rows * bytesPerRow;
    for (std::uint32_t r = 0; r < rows; ++r)
        FillRow(s, int(s.row + r), out + std::size_t(r) * bytesPerRow);
    s.row += rows;
    return s.row >= std::uint32_t(s.config.height) ? TWRC_XFERDONE : TWRC_SUCCESS;
}

// Takes the caller's lock because some operations must release it for a while; it is held again on
// return.
TW_UINT16 Control(Source& s, std::unique_lock<std::mutex>& lock, TW_IDENTITY* origin, TW_UINT16 dat,
                  TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_IDENTITY: {
        auto* id = static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GET) {
            if (id)
                *id = s.identity;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS) {
            if (s.state != 3)
                return Fail(s, TWCC_SEQERROR);
            s.state = 4;
            // The source manager hands the source its Id in the record.
            if (id && !s.config.forgetId)
                s.identity.Id = id->Id;
            if (id)
                *id = s.identity;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS) {
            if (s.state != 4)
                return Fail(s, TWCC_SEQERROR);
            JoinWorker(s, lock);
            s.state = 3;
            s.identity.Id = nullptr;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    }
    case DAT_STATUS: {
        auto* status = static_cast<TW_STATUS*>(data);
        if (msg != MSG_GET || !status)
            return Fail(s, TWCC_BADPROTOCOL);
        // Reading the condition also clears it, so a second query reports success.
        status->ConditionCode = s.condition;
        status->Reserved = 0;
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    case DAT_CAPABILITY:
        return Capability(s, msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE:
        if (msg == MSG_ENABLEDS) {
            if (s.state != 4)
                return Fail(s, TWCC_SEQERROR);
            // Set before JoinWorker may release the lock, so that a second MSG_ENABLEDS arriving
            // meanwhile fails the state check.
            s.state = 5;
            // Assigning to a std::thread that is still joinable would end the process.
            JoinWorker(s, lock);
            const bool closeRequest = s.config.closeRequest;
            s.pagesThisScan = s.requestedPages > 0 ? s.requestedPages : s.config.pages;
            TW_IDENTITY self = s.identity;
            // The worker waits for the mutex until DS_Entry lets go of it, so the host is notified
            // only after this call has released the source. With closeRequest the state stays 5
            // and no page is offered.
            s.worker = std::thread([closeRequest, self] {
                Source& src = S();
                {
                    std::lock_guard<std::mutex> guard(src.mutex);
                    if (!closeRequest) {
                        src.page = 1;
                        src.row = 0;
                        src.state = 6;
                    }
                }
                Notify(self, closeRequest ? MSG_CLOSEDSREQ : MSG_XFERREADY);
            });
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (s.state < 5)
                return Fail(s, TWCC_SEQERROR);
            // Join before setting the state: a worker still on its way would otherwise write 6
            // over the 4.
            JoinWorker(s, lock);
            s.state = 4;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    case DAT_SETUPMEMXFER: {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        if (msg != MSG_GET || !setup)
            return Fail(s, TWCC_BADPROTOCOL);
        if (s.state < 4 || s.state > 6)
            return Fail(s, TWCC_SEQERROR);
        setup->MinBufSize = BytesPerRow(s);
        setup->MaxBufSize = 65536;
        setup->Preferred = 4096;
        return TWRC_SUCCESS;
    }
    case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (!pending)
            return Fail(s, TWCC_BADVALUE);
        if (msg == MSG_GET) {
            // The page in progress counts as pending: on page 1 of 2 this gives 2 - 1 + 1 = 2.
            pending->Count = s.state >= 6 ? TW_UINT16(s.pagesThisScan - s.page + 1) : 0;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_ENDXFER) {
            if (s.state != 6 && s.state != 7)
                return Fail(s, TWCC_SEQERROR);
            // Moving on rewinds the row and returns to state 6, so the host can ask for the next
            // page's image information.
            if (s.page < s.pagesThisScan) {
                ++s.page;
                s.row = 0;
                s.state = 6;
                pending->Count = TW_UINT16(s.pagesThisScan - s.page + 1);
                return TWRC_SUCCESS;
            }
            pending->Count = 0;
            s.state = 5;
            TW_IDENTITY self = s.identity;
            // The state is already 5 and the identity copied, so the host may disable the source
            // from within this notification.
            lock.unlock();
            Notify(self, MSG_CLOSEDSREQ);
            lock.lock();
            return TWRC_SUCCESS;
        }
        // Drops the remaining pages and, unlike the end of the last page, sends no close request.
        if (msg == MSG_RESET) {
            if (s.state != 6 && s.state != 7)
                return Fail(s, TWCC_SEQERROR);
            pending->Count = 0;
            s.state = 5;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    }
    case DAT_CUSTOMBASE: {
        // The buffer must hold 256 bytes, since no size comes with the call.
        if (msg != MSG_GET || !data)
            return Fail(s, TWCC_BADPROTOCOL);
        VXDSM_MainBundleIdentifier(static_cast<char*>(data), 256);
        return TWRC_SUCCESS;
    }
    default:
        (void)origin;
        return Fail(s, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Image(Source& s, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (msg != MSG_GET)
        return Fail(s, TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_IMAGEINFO: {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        if (!info)
            return Fail(s, TWCC_BADVALUE);
        // Only state 6 will do, so the host must ask before the first memory transfer moves the
        // page to state 7.
        if (s.state != 6)
            return Fail(s, TWCC_SEQERROR);
        *info = TW_IMAGEINFO{};
        info->XResolution = {TW_INT16(s.resolution), 0};
        info->YResolution = {TW_INT16(s.resolution), 0};
        info->ImageWidth = s.config.width;
        info->ImageLength = s.config.height;
        const int bpp = int(BitsPerPixel(s.pixelType));
        info->SamplesPerPixel = s.pixelType == TWPT_RGB ? 3 : 1;
        for (TW_INT16& bits : info->BitsPerSample)
            bits = 0;
        // The depth is split evenly: RGB gives 24 / 3 = 8 for three samples, while the unused
        // entries stay 0.
        for (int i = 0; i < info->SamplesPerPixel; ++i)
            info->BitsPerSample[i] = TW_INT16(bpp / info->SamplesPerPixel);
        info->BitsPerPixel = TW_INT16(bpp);
        info->Planar = 0;
        info->PixelType = TW_INT16(s.pixelType);
        info->Compression = TWCP_NONE;
        return TWRC_SUCCESS;
    }
    case DAT_IMAGELAYOUT: {
        auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
        if (!layout)
            return Fail(s, TWCC_BADVALUE);
        *layout = TW_IMAGELAYOUT{};
        layout->Frame.Right = {TW_INT16(s.config.width / s.resolution), 0};
        layout->Frame.Bottom = {TW_INT16(s.config.height / s.resolution), 0};
        layout->DocumentNumber = layout->PageNumber = TW_UINT32(s.page);
        layout->FrameNumber = 1;
        return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER:
        return MemXfer(s, static_cast<TW_IMAGEMEMXFER*>(data));
    default:
        return Fail(s, TWCC_BADPROTOCOL);
    }
}

} // namespace

// The lock spans the whole call, apart from the gaps Control makes, so operations from different
// threads do not mix.
extern "C" VX_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                              TW_UINT16 msg, TW_MEMREF data)
{
    Source& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    SetUp(s);
    TW_UINT16 rc = TWRC_FAILURE;
    if (dg == DG_CONTROL)
        rc = Control(s, lock, origin, dat, msg, data);
    else if (dg == DG_IMAGE)
        rc = Image(s, dat, msg, data);
    else
        rc = Fail(s, TWCC_BADPROTOCOL);
    // DAT_STATUS is left out because Control has already cleared the condition. TWRC_XFERDONE is
    // not TWRC_SUCCESS, so it leaves the condition as it was.
    if (rc == TWRC_SUCCESS && dat != DAT_STATUS)
        s.condition = TWCC_SUCCESS;
    return rc;
}
