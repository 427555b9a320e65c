/*
 * Drives the TWAIN source manager and one data source through DSM_Entry, and checks what the
 * source answers. Calls must follow the TWAIN order: OpenDsm, OpenSource, capabilities, Enable,
 * wait for a notice, transfer pages, Disable, and closing in reverse. Call sends an operation and
 * notes a non-success code; Failed adds the condition code to the message. Notices reach the
 * static Callback, which finds its object through g_session and queues them for WaitForMessage.
 * The flags m_dsmOpen, m_sourceOpen and m_enabled record how far the session got, and the
 * destructor unwinds from there.
 */
#include "tests/twainhost/session.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/twain/dsm.h"

namespace twainhost {
namespace {

// Handed over when the callback is registered and compared when it is called, so that Callback can
// recognise its own registration.
constexpr TW_UINT32 kRefCon = 0x7176;
constexpr std::uint8_t kCanary = 0xA5;
// Extra bytes behind the length the source is told. TransferPage fills them with kCanary too, so
// writing beyond the buffer's stated end is noticed instead of damaging other memory.
constexpr std::size_t kGuardBytes = 16;
// Successful transfers in a row that may bring no rows before TransferPage gives up.
constexpr int kMaxIdleTransfers = 3;

Session* g_session = nullptr; // the one Session of the process, for the callback

std::string Triplet(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg)
{
    char text[64];
    std::snprintf(text, sizeof text, "DG 0x%x DAT 0x%04x MSG 0x%04x", unsigned(dg), unsigned(dat),
                  unsigned(msg));
    return text;
}

// Lets a unique_ptr<char*> own a Handle, which is a char**, so that the early returns of
// TransferPage release the buffer.
struct BufferDeleter
{
    void operator()(Handle h) const noexcept { DisposeHandle(h); }
};

} // namespace

// Takes over g_session, so notices go to the Session constructed last. The bundle identifier and
// source folder are handed to the source manager's library here, before OpenDsm.
Session::Session(SessionOptions options) : m_options(std::move(options))
{
    g_session = this;
    VXDSM_SetMainBundleIdentifier(m_options.bundleIdentifier ? m_options.bundleIdentifier->c_str()
                                                             : nullptr);
    if (!m_options.sourceFolder.empty())
        VXDSM_SetSourceFolder(m_options.sourceFolder.c_str());
    m_app.Version.MajorNum = 1;
    m_app.Version.MinorNum = 0;
    m_app.Version.Language = TWLG_USA;
    m_app.Version.Country = TWCY_USA;
    SetPascal(m_app.Version.Info, "1.0");
    m_app.ProtocolMajor = TWON_PROTOCOLMAJOR;
    m_app.ProtocolMinor = TWON_PROTOCOLMINOR;
    m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetPascal(m_app.Manufacturer, "Varnix");
    SetPascal(m_app.ProductFamily, "TWAIN test host");
    SetPascal(m_app.ProductName, m_options.productName);
}

// Unwinds in the opposite order of opening, since TWAIN wants a source disabled before it is
// closed and closed before its manager. g_session is cleared only if it still points here, so a
// newer Session keeps its notices.
Session::~Session()
{
    if (m_enabled)
        Disable();
    if (m_sourceOpen)
        CloseSource();
    if (m_dsmOpen)
        CloseDsm();
    if (g_session == this)
        g_session = nullptr;
}

// A null destination addresses the source manager itself. m_error is also set for answers that are
// no failure, such as TWRC_XFERDONE or TWRC_ENDOFLIST, so error() means something only after a
// method has reported failure.
TW_UINT16 Session::Call(bool toSource, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    const TW_UINT16 rc = DSM_Entry(&m_app, toSource ? &m_source : nullptr, dg, dat, msg, data);
    if (rc != TWRC_SUCCESS)
        m_error = Triplet(dg, dat, msg) + " answered " + std::to_string(rc);
    return rc;
}

// Fetches the condition code right after the failed call, from the source if one is open and
// otherwise from the manager. Returns rc unchanged, so that callers can write "return
// Failed(...)". The last condition is set to 0 when the status cannot be had.
TW_UINT16 Session::Failed(TW_UINT16 rc, const std::string& what)
{
    TW_STATUS status{};
    const TW_UINT16 got = DSM_Entry(&m_app, m_sourceOpen ? &m_source : nullptr, DG_CONTROL,
                                    DAT_STATUS, MSG_GET, &status);
    m_error = what + ": return code " + std::to_string(rc);
    m_lastCondition = got == TWRC_SUCCESS ? status.ConditionCode : 0;
    if (got == TWRC_SUCCESS)
        m_error += ", condition code " + std::to_string(status.ConditionCode);
    return rc;
}

// Merely queues the message. Acting on it here would call back into the source while it is still
// inside its own notification.
TW_UINT16 Session::Callback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                            TW_MEMREF data)
{
    if (g_session && data == reinterpret_cast<TW_MEMREF>(std::uintptr_t(kRefCon)))
        g_session->m_messages.push_back(msg);
    return TWRC_SUCCESS;
}

bool Session::OpenDsm()
{
    const TW_UINT16 rc = Call(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (rc != TWRC_SUCCESS) {
        Failed(rc, "the source manager does not open");
        return false;
    }
    m_dsmOpen = true;
    return true;
}

bool Session::CloseDsm()
{
    const TW_UINT16 rc = Call(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    if (rc != TWRC_SUCCESS) {
        Failed(rc, "the source manager does not close");
        return false;
    }
    m_dsmOpen = false;
    return true;
}

// TWRC_ENDOFLIST is the normal end, also when there is no source at all. After another code the
// sources found so far are still returned, with the reason in m_error.
std::vector<TW_IDENTITY> Session::ListSources()
{
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY id{};
    TW_UINT16 rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    while (rc == TWRC_SUCCESS) {
        sources.push_back(id);
        rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    if (rc != TWRC_ENDOFLIST)
        Failed(rc, "the data sources cannot be listed");
    return sources;
}

// The identity goes in with just the product name; the manager completes it on opening, and later
// calls use m_source as their destination.
bool Session::OpenSource(const std::string& name)
{
    m_source = TW_IDENTITY{};
    SetPascal(m_source.ProductName, name);
    TW_UINT16 rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source);
    if (rc != TWRC_SUCCESS) {
        Failed(rc, "the data source \"" + name + "\" does not open");
        return false;
    }
    // Set before the callback is registered, so that a refusal there still has the source closed
    // by the destructor and its condition code read from the source.
    m_sourceOpen = true;
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&Session::Callback);
    callback.RefCon = kRefCon;
    rc = Call(true, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
    if (rc != TWRC_SUCCESS) {
        Failed(rc, "the callback is refused");
        return false;
    }
    // Drops notices left over from a source opened earlier, which WaitForMessage would otherwise
    // hand out first.
    m_messages.clear();
    return true;
}

// Opening and closing a source are operations of the manager, so the identity travels as data and
// the destination stays null.
bool Session::CloseSource()
{
    const TW_UINT16 rc = Call(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source);
    if (rc != TWRC_SUCCESS) {
        Failed(rc, "the data source does not close");
        return false;
    }
    m_sourceOpen = false;
    return true;
}

TW_UINT16 Session::GetCapability(TW_UINT16 cap, TW_UINT16 msg, Container* out)
{
    TW_CAPABILITY request{};
    request.Cap = cap;
    // Leaves the choice of container to the source, which writes the type it used back into
    // ConType.
    request.ConType = TWON_DONTCARE16;
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_CAPABILITY, msg, &request);
    if (rc != TWRC_SUCCESS)
        return Failed(rc,
                      "capability 0x" + std::to_string(cap) + " message " + std::to_string(msg));
    std::string why;
    const bool read = ReadContainer(request.ConType, request.hContainer, out, &why);
    // In TWAIN the application frees the container a source returns. It is released before the
    // result is examined, so both outcomes are covered; out holds copies of the items.
    DisposeHandle(request.hContainer);
    if (!read) {
        m_error = "capability " + std::to_string(cap) + ": " + why;
        return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
}

// Takes ownership of the container and disposes of it whether or not the source accepts the value.
// TWRC_CHECKSTATUS is returned as it is, so the caller decides whether an adjusted value will do.
TW_UINT16 Session::SetCapability(TW_UINT16 cap, TW_UINT16 conType, Handle container)
{
    TW_CAPABILITY request{};
    request.Cap = cap;
    request.ConType = conType;
    request.hContainer = container;
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
    DisposeHandle(container);
    if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS)
        return Failed(rc, "setting capability " + std::to_string(cap));
    return rc;
}

TW_UINT16 Session::SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, std::int64_t item)
{
    return SetCapability(cap, TWON_ONEVALUE, MakeOneValue(itemType, item));
}

TW_UINT16 Session::Enable(bool showUI, bool modalUI)
{
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI ? 1 : 0;
    ui.ModalUI = modalUI ? 1 : 0;
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (rc != TWRC_SUCCESS)
        return Failed(rc, "the data source cannot be enabled");
    m_enabled = true;
    return rc;
}

TW_UINT16 Session::Disable()
{
    TW_USERINTERFACE ui{};
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    // Cleared even if the call fails, so that the destructor does not try to disable the source a
    // second time.
    m_enabled = false;
    if (rc != TWRC_SUCCESS)
        return Failed(rc, "the data source cannot be disabled");
    return rc;
}

// A notice already queued is returned at once, even with a timeout of 0. Otherwise the main loop
// runs so that the callback can be delivered. nullopt means that the time ran out or that the loop
// could not run on this thread.
std::optional<TW_UINT16> Session::WaitForMessage(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_messages.empty()) {
        // Works out the remaining time on each round, because the main loop may return with
        // nothing queued: after 1000 of 600000 ms it is run again for 599000.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return std::nullopt;
        if (VXDSM_RunMainLoop(int(left)) < 0) {
            m_error = "the main loop runs on another thread";
            return std::nullopt;
        }
    }
    const TW_UINT16 msg = m_messages.front();
    m_messages.erase(m_messages.begin());
    return msg;
}

TW_UINT16 Session::ImageInfo(TW_IMAGEINFO* info)
{
    const TW_UINT16 rc = Call(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info);
    return rc == TWRC_SUCCESS ? rc : Failed(rc, "no image information");
}

TW_UINT16 Session::ImageLayout(TW_IMAGELAYOUT* layout)
{
    const TW_UINT16 rc = Call(true, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, layout);
    return rc == TWRC_SUCCESS ? rc : Failed(rc, "no image layout");
}

TW_UINT16 Session::SetupMemXfer(TW_SETUPMEMXFER* setup)
{
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, setup);
    return rc == TWRC_SUCCESS ? rc : Failed(rc, "no memory transfer set-up");
}

// Collects a page strip by strip into page->rows. An answer is copied only after its geometry,
// byte count and the untouched rest of the buffer have been checked. Success is TWRC_XFERDONE; on
// failure the page may be partly filled.
TW_UINT16 Session::TransferPage(std::size_t bufferSize, bool useHandle, Page* page)
{
    *page = Page{};
    TW_UINT16 rc = ImageInfo(&page->info);
    if (rc != TWRC_SUCCESS)
        return rc;
    const TW_IMAGEINFO& info = page->info;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || info.BitsPerPixel <= 0) {
        m_error = "image information of an empty page";
        return TWRC_FAILURE;
    }
    // The fewest bytes that hold one row, rounded up: 2550 pixels of 1 bit need (2550 + 7) / 8 =
    // 319. The 64-bit product cannot overflow.
    const std::uint64_t packed = (std::uint64_t(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
    const std::uint32_t height = std::uint32_t(info.ImageLength);
    // The length field of the transfer record has 32 bits, so a larger size would be cut off.
    if (bufferSize > 0xFFFFFFFFu) {
        m_error = "buffer larger than a transfer can describe";
        return TWRC_FAILURE;
    }

    std::unique_ptr<char*, BufferDeleter> handle;
    std::vector<std::uint8_t> plain;
    std::uint8_t* buffer = nullptr;
    if (useHandle) {
        handle.reset(NewHandle(Size(bufferSize + kGuardBytes)));
        if (!handle) {
            m_error = "no memory for the transfer buffer";
            return TWRC_FAILURE;
        }
        buffer = reinterpret_cast<std::uint8_t*>(*handle.get());
    } else {
        plain.resize(bufferSize + kGuardBytes);
        buffer = plain.data();
    }

    std::uint32_t done = 0;
    int idle = 0;
    for (;;) {
        // Refilled for each transfer, since the previous strip has overwritten the pattern.
        std::memset(buffer, kCanary, bufferSize + kGuardBytes);
        TW_IMAGEMEMXFER x;
        std::memset(&x, 0xFF, sizeof x); // "don't care" everywhere the source must answer
        x.Memory.Flags = TWMF_APPOWNS | (useHandle ? TWMF_HANDLE : TWMF_POINTER);
        // Tells the source the size without the guard bytes.
        x.Memory.Length = TW_UINT32(bufferSize);
        x.Memory.TheMem = useHandle ? static_cast<TW_MEMREF>(handle.get()) : buffer;
        rc = Call(true, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
            return Failed(rc, "memory transfer at row " + std::to_string(done));
        const auto bad = [&](const std::string& why) {
            m_error = "memory transfer at row " + std::to_string(done) + ": " + why;
            return TWRC_FAILURE;
        };
        if (x.Compression != TWCP_NONE)
            return bad("compression " + std::to_string(x.Compression));
        if (x.Columns != TW_UINT32(info.ImageWidth))
            return bad(std::to_string(x.Columns) + " columns in a page " +
                       std::to_string(info.ImageWidth) + " wide");
        if (x.BytesPerRow < packed)
            return bad(std::to_string(x.BytesPerRow) + " bytes per row, " + std::to_string(packed) +
                       " needed");
        // The first strip settles the row stride and sizes the page. Later strips must keep that
        // stride, because their place in rows is computed from it.
        if (page->bytesPerRow == 0) {
            page->bytesPerRow = x.BytesPerRow;
            page->rows.assign(std::size_t(x.BytesPerRow) * height, 0);
        } else if (x.BytesPerRow != page->bytesPerRow) {
            return bad("bytes per row changed to " + std::to_string(x.BytesPerRow));
        }
        // Strips must follow one another from the top and start at the left edge; a gap or a
        // repeated strip is refused.
        if (x.YOffset != done || x.XOffset != 0)
            return bad("rows from offset " + std::to_string(x.XOffset) + ", " +
                       std::to_string(x.YOffset));
        if (std::uint64_t(x.Rows) * x.BytesPerRow != x.BytesWritten)
            return bad(std::to_string(x.BytesWritten) + " bytes written for " +
                       std::to_string(x.Rows) + " rows");
        // Has to come before the scan for the pattern and the memcpy, which both trust
        // BytesWritten as a position inside the buffer.
        if (x.BytesWritten > bufferSize)
            return bad(std::to_string(x.BytesWritten) + " bytes written into a buffer of " +
                       std::to_string(bufferSize));
        if (std::uint64_t(done) + x.Rows > height)
            return bad("rows past the page's " + std::to_string(height));
        // With a 65536-byte buffer and 319 bytes per row, 205 rows make 65395 bytes, so bytes
        // 65395 to 65551 must still hold the pattern.
        for (std::size_t i = x.BytesWritten; i < bufferSize + kGuardBytes; ++i) {
            if (buffer[i] != kCanary)
                return bad("bytes written past BytesWritten, at " + std::to_string(i));
        }
        std::memcpy(page->rows.data() + std::size_t(done) * x.BytesPerRow, buffer, x.BytesWritten);
        done += x.Rows;
        // Rows reset the idle count. Without the limit, a source that keeps answering success with
        // no rows, perhaps because a row does not fit the buffer, would hold this loop forever.
        if (x.Rows > 0) {
            ++page->transfers;
            idle = 0;
        } else if (rc == TWRC_SUCCESS && ++idle >= kMaxIdleTransfers) {
            return bad("no rows moved with a buffer of " + std::to_string(bufferSize) + " bytes");
        }
        // Tested after the copy, because the answer that ends the page can carry its last rows.
        if (rc == TWRC_XFERDONE) {
            if (done != height)
                return bad("the page ended after " + std::to_string(done) + " of " +
                           std::to_string(height) + " rows");
            return TWRC_XFERDONE;
        }
    }
}

// Asks without ending a transfer; *count is left alone on failure.
TW_UINT16 Session::PendingXfers(TW_UINT16* count)
{
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
    if (rc != TWRC_SUCCESS)
        return Failed(rc, "the pending transfers are not told");
    *count = pending.Count;
    return rc;
}

// Must follow each transferred page before the next one can be fetched. The count is what remains
// after this page, and a caller that does not need it may pass null.
TW_UINT16 Session::EndXfer(TW_UINT16* count)
{
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (rc != TWRC_SUCCESS)
        return Failed(rc, "the transfer does not end");
    if (count)
        *count = pending.Count;
    return rc;
}

// Discards the images still pending, where EndXfer finishes just the current one.
TW_UINT16 Session::ResetXfers()
{
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = Call(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    return rc == TWRC_SUCCESS ? rc : Failed(rc, "the transfers are not reset");
}

// Returns 0xFFFF when the status call itself fails. Leaves m_lastCondition as it was.
TW_UINT16 Session::SourceCondition()
{
    TW_STATUS status{};
    if (Call(true, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return 0xFFFF;
    return status.ConditionCode;
}

} // namespace twainhost
