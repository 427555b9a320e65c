// The TWAIN side of the data source: its state, its identity, the dispatch
// of every triplet after DS_Entry's first-call set-up, and the two
// notifications it sends the host through the source manager.
//
// Threads: the host calls on its thread; the scan thread changes the state
// and sends MSG_XFERREADY from its own. The state, the condition code and
// the flags are atomics; the identity and the image layout sit behind locks.
// The host reads pages only after MSG_XFERREADY, which the scan thread sends
// after the page list is complete, so the list needs no lock of its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/twain/twain.h"

// TWAIN states x 100.
constexpr TW_INT16 STATE3 = 300; // loaded
constexpr TW_INT16 STATE4 = 400; // open
constexpr TW_INT16 STATE5 = 500; // enabled
constexpr TW_INT16 STATE6 = 600; // transfer ready
constexpr TW_INT16 STATE7 = 700; // transferring

extern std::atomic<TW_INT16> gCurrentState;
// The last condition code, until DAT_STATUS reads it.
extern std::atomic<TW_UINT16> conditionCode;
// Set by the scan window when a host without bundle identifier closes it;
// then the image triplets answer as that host expects (cleared again by
// MSG_OPENDS and MSG_ENABLEDS).
extern std::atomic<bool> g_bGIMPClosed;
// The TWAIN resolution (dots per inch) the next job scans at.
extern std::atomic<float> g_xResolution;
extern std::atomic<float> g_yResolution;
// ICAP_XFERMECH as reported: TWSX_MEMORY (2) or TWSX_NATIVE (0).
extern std::atomic<TW_INT16> xferMech;

// The current frame (ImageLayout) and its default, A4 portrait in inches.
TW_IMAGELAYOUT CurrentImageLayout();
void SetCurrentImageLayout(const TW_IMAGELAYOUT& layout);
TW_IMAGELAYOUT GetDefaultImageLayout();

// dsIdentity: filled on the first call (FillIdentity) and copied whole.
TW_IDENTITY DataSourceIdentity();
void FillIdentity();

// Answers a failure with a condition code.
TW_UINT16 FailWith(TW_UINT16 condition);

// Everything DS_Entry does after its first-call set-up: logs the triplet,
// fills the identity, dispatches, keeps or clears the condition code.
TW_UINT16 DS_Dispatch(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data);
TW_UINT16 DS_Control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
TW_UINT16 DS_Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// State 600 and MSG_XFERREADY to the host; the source manager's answer.
TW_UINT16 DS_StartScan();
// MSG_XFERREADY alone, for a caller that has set state 600 itself.
TW_UINT16 SendXferReady();
// MSG_CLOSEDSREQ to the host (the state stays); the source manager's answer.
TW_UINT16 DS_CloseDSSequence();

// What readies the windows on the host's thread as the source is enabled
// (the scan window, or a scan with the progress window); the scan dialog
// installs it. False: no window can be shown (the messages go elsewhere).
void SetWindowPreparer(std::function<bool()> prepare);

// The scan window as the TWAIN entry sees it: made on MSG_ENABLEDS with
// ShowUI, shown, and closed and released on MSG_DISABLEDS. The scan dialog
// installs the maker; without one no window can be made and MSG_ENABLEDS
// with ShowUI fails.
class MainScanWindow
{
public:
    virtual ~MainScanWindow() = default;
    virtual void showWindow() = 0;
    virtual void close() = 0;
};
using MainScanWindowFactory = std::function<std::shared_ptr<MainScanWindow>()>;
void SetMainScanWindowFactory(MainScanWindowFactory factory);
// g_MainUI: the window while it exists, else null.
std::shared_ptr<MainScanWindow> MainUI();
