// A TWAIN host for tests and for the twainhost program: one Session talks to
// the source manager (libvxtwaindsm.so) as a TWAIN application does. It
// opens the source manager and one data source, negotiates capabilities,
// enables the source with or without its window, waits for the source's
// notifications while running the host's main loop, and moves each page by
// memory transfers, checking what the source answers as it goes.
//
// Every call returns the TWAIN return code of the triplet and keeps a reason
// (error()) when something failed, the condition codes included. One Session
// at a time per process (the source manager has one host). Not thread-safe:
// a Session belongs to the thread that made it, which is the host's main
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/twain/twain.h"
#include "tests/twainhost/containers.h"

namespace twainhost {

struct SessionOptions
{
    std::string productName = "twainhost";
    // The host's bundle identifier as data sources see it; nothing: none.
    std::optional<std::string> bundleIdentifier = std::string("com.varnix.twainhost");
    // The folder of the data sources; "" keeps the source manager's own choice.
    std::string sourceFolder;
};

// One transferred page: rows as the source sent them (bytesPerRow apart).
struct Page
{
    TW_IMAGEINFO info{};
    std::uint32_t bytesPerRow = 0;
    std::vector<std::uint8_t> rows;
    int transfers = 0; // DAT_IMAGEMEMXFER calls that moved data
};

class Session
{
public:
    explicit Session(SessionOptions options = {});
    ~Session(); // disables and closes what is open
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Any triplet: to the open source when toSource, else to the source
    // manager. Keeps the return code; a failure's condition code goes into error().
    TW_UINT16 Call(bool toSource, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    bool OpenDsm();
    bool CloseDsm();
    std::vector<TW_IDENTITY> ListSources();
    // Opens the source of that ProductName ("" the default source) and
    // registers the host's callback with it.
    bool OpenSource(const std::string& name = {});
    bool CloseSource();
    const TW_IDENTITY& source() const { return m_source; }
    bool sourceOpen() const { return m_sourceOpen; }

    // Capabilities: the container comes back checked and its handle disposed of.
    TW_UINT16 GetCapability(TW_UINT16 cap, TW_UINT16 msg, Container* out);
    // Sends the container (the Session disposes of it afterwards). TWRC_CHECKSTATUS
    // (the source took a value near the one sent) is no failure.
    TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16 conType, Handle container);
    TW_UINT16 SetOneValue(TW_UINT16 cap, TW_UINT16 itemType, std::int64_t item);

    TW_UINT16 Enable(bool showUI, bool modalUI = false);
    TW_UINT16 Disable();
    // Runs the main loop until the source's next notification (MSG_XFERREADY,
    // MSG_CLOSEDSREQ, ...) arrives; nothing when timeoutMs passed first.
    std::optional<TW_UINT16> WaitForMessage(int timeoutMs);
    // Notifications received and not yet taken by WaitForMessage.
    std::size_t pendingMessages() const { return m_messages.size(); }

    TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
    TW_UINT16 ImageLayout(TW_IMAGELAYOUT* layout);
    TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* setup);
    // DAT_IMAGEMEMXFER calls with bufferSize bytes each (in a handle when
    // useHandle) until TWRC_XFERDONE. Checks every answer: uncompressed, the
    // page's columns, rows following each other from 0, BytesWritten =
    // Rows x BytesPerRow within the buffer, no rows past the page. Fails when
    // the source moves no rows three times running. Reads the page's
    // DAT_IMAGEINFO first.
    TW_UINT16 TransferPage(std::size_t bufferSize, bool useHandle, Page* page);
    // MSG_GET, MSG_ENDXFER and MSG_RESET of DAT_PENDINGXFERS; *count
    // receives the pending transfers.
    TW_UINT16 PendingXfers(TW_UINT16* count);
    TW_UINT16 EndXfer(TW_UINT16* count);
    TW_UINT16 ResetXfers();
    // The source's condition code (DAT_STATUS), which the source then clears.
    TW_UINT16 SourceCondition();

    const std::string& error() const { return m_error; }
    // The condition code read after the last failure (0 when none could be read).
    TW_UINT16 lastCondition() const { return m_lastCondition; }

private:
    static TW_UINT16 Callback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                              TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Failed(TW_UINT16 rc, const std::string& what);

    SessionOptions m_options;
    TW_IDENTITY m_app{};
    TW_IDENTITY m_source{};
    bool m_dsmOpen = false;
    bool m_sourceOpen = false;
    bool m_enabled = false;
    std::vector<TW_UINT16> m_messages;
    std::string m_error;
    TW_UINT16 m_lastCondition = 0;
};

} // namespace twainhost
