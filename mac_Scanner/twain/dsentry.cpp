/*
 * Answers the TWAIN operations a host sends to this data source and moves the source through its
 * states. DS_Dispatch fills the identity, hands the triplet to DS_Control or DS_Image and settles
 * the condition code that a later DAT_STATUS reads. A session climbs with MSG_OPENDS (3 to 4),
 * MSG_ENABLEDS (to 5) and DS_StartScan (to 6), and comes down with MSG_DISABLEDS (to 4) and
 * MSG_CLOSEDS (to 3). Notifications go the other way, through DSM_Entry. Identity, frame and
 * window each have their own mutex.
 */
#include "mac_Scanner/twain/dsentry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "platform/base/log.h"
#include "platform/twain/dsm.h"

std::atomic<TW_INT16> gCurrentState{STATE3};
std::atomic<TW_UINT16> conditionCode{TWCC_SUCCESS};
std::atomic<bool> g_bGIMPClosed{false};
std::atomic<float> g_xResolution{300.0f};
std::atomic<float> g_yResolution{300.0f};
std::atomic<TW_INT16> xferMech{TW_INT16(TWSX_MEMORY)};

namespace {

// How long closing the source waits for a cancelled scan to let go of the device.
constexpr int kScanEndWaitMs = 30000;
constexpr TW_UINT16 kDefaultRight100 = 827; // A4 portrait, 1/100 inch
constexpr TW_UINT16 kDefaultBottom100 = 1169;

std::mutex g_identityMutex; // guards the three values below
TW_IDENTITY dsIdentity{};
TW_IDENTITY appIdentity{};
bool identityReady = false;

std::mutex g_layoutMutex; // guards ImageLayout
TW_IMAGELAYOUT ImageLayout{};

std::mutex g_windowMutex; // guards the three values below
MainScanWindowFactory g_windowFactory;
std::shared_ptr<MainScanWindow> g_MainUI;
std::function<bool()> g_windowPreparer;

// Copies the function under the lock and calls it after the lock is released. g_windowMutex is not
// recursive, so a preparer that called MainUI() or one of the setters would otherwise deadlock.
void PrepareWindows()
{
    std::function<bool()> prepare;
    {
        std::lock_guard<std::mutex> lock(g_windowMutex);
        prepare = g_windowPreparer;
    }
    if (prepare)
        prepare();
}

// Takes whole hundredths of an inch: 827 becomes 8.27 in.
TW_FIX32 Inches100(TW_UINT16 hundredths) { return FloatToFIX32(float(hundredths) / 100.0f); }

// Sends a message to the host through the source manager, with this source as the origin. The
// identity is a copy, so g_identityMutex is not held during DSM_Entry and a triplet arriving
// meanwhile can still lock it.
TW_UINT16 Notify(TW_INT16 message)
{
    TW_IDENTITY origin = DataSourceIdentity();
    TW_CALLBACK callback{};
    callback.CallBackProc = nullptr;
    callback.RefCon = 0;
    callback.Message = message;
    return DSM_Entry(&origin, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback);
}

TW_UINT16 Identity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY* data)
{
    TW_UINT16 result = TWRC_SUCCESS;
    if (msg == MSG_GET) {
        if (origin) {
            // Pascal strings: by their length byte, never as C strings.
            const std::string name(PascalText(origin->ProductName));
            DS_LogText("pSource->ProductName = %s\n", vx::EscapeForLog(name).c_str());
            DS_LogText("pSource->ProtocolMajor = %d\n", int(origin->ProtocolMajor));
            DS_LogText("pSource->ProtocolMinor = %d\n", int(origin->ProtocolMinor));
        }
        if (isMainIdentifierEqualTo("ExactScan")) {
            result = TWRC_FAILURE; // the condition code stays as it was
        } else if (data) {
            std::lock_guard<std::mutex> lock(g_identityMutex);
            std::memcpy(data, &dsIdentity, sizeof dsIdentity);
        }
    } else if (msg == MSG_OPENDS) {
        // Opening works from state 3 alone; a second MSG_OPENDS fails and leaves state, identity
        // and token untouched.
        if (gCurrentState.load() != STATE3) {
            result = FailWith(TWCC_SEQERROR);
        } else {
            VXQD7176_ScanImgSetting::currentScanImgSetting();
            {
                std::lock_guard<std::mutex> lock(g_identityMutex);
                if (data)
                    std::memcpy(data, &dsIdentity, sizeof dsIdentity);
                if (origin)
                    appIdentity = *origin;
            }
            g_bGIMPClosed.store(false);
            gCurrentState.store(STATE4);
            // Paired with putDSToken in MSG_CLOSEDS, which runs just when state 4 is left for
            // state 3.
            getDSToken(kProjectNumber);
        }
    } else if (msg == MSG_CLOSEDS) {
        // Three outcomes: state 4 closes, state 5 and above is refused with TWCC_SEQERROR, and
        // state 3 reports success without changing anything, so closing twice does no harm.
        const TW_INT16 state = gCurrentState.load();
        if (state == STATE4) {
            // A scan the host disabled may still be letting go of the device.
            if (!WaitForScanThread(kScanEndWaitMs))
                NSLogLine("MSG_CLOSEDS: the cancelled scan has not ended");
            gCurrentState.store(STATE3);
            putDSToken(kProjectNumber);
        } else {
            DS_LogText("MSG_CLOSEDS: gCurrentState=%d, locationID=%d\n", int(state), 0);
            // Enabled, the source must be disabled first: closing it now
            // would strand the token and the scan.
            if (state >= STATE5)
                result = FailWith(TWCC_SEQERROR);
        }
    } else {
        result = FailWith(TWCC_BADPROTOCOL);
    }
    DS_LogText("Get the DS's identity pIdentity=%p, result=%d\n", static_cast<void*>(data),
               int(result));
    return result;
}

// Moves an open source to state 5, then either shows the scan window or starts a scan at once.
// Each failure after the state change puts state 4 back before it returns.
TW_UINT16 Enable(const TW_USERINTERFACE* ui)
{
    if (gCurrentState.load() != STATE4)
        return FailWith(TWCC_SEQERROR);
    g_bGIMPClosed.store(false);
    // Stored before the scan starts, because the scan thread changes the state itself; storing 5
    // afterwards could overwrite a state 6 it had already reached.
    gCurrentState.store(STATE5);
    NSLogf("DS_Control_UserInterface enter,MSG=%d, gCurrentState=%d", int(MSG_ENABLEDS),
           int(STATE5));
    // A source that cannot be enabled stays open (state 4), so the host can
    // close it or try again.
    if (ui->ShowUI || g_bIndicator.load())
        PrepareWindows();
    if (ui->ShowUI) {
        NSLogf("ModalUI = %d", int(ui->ModalUI));
        std::shared_ptr<MainScanWindow> window;
        {
            std::lock_guard<std::mutex> lock(g_windowMutex);
            // An existing window is reused, so the factory runs once until Disable releases the
            // window. It runs with g_windowMutex held and therefore must not call MainUI() or the
            // two setters.
            if (!g_MainUI && g_windowFactory)
                g_MainUI = g_windowFactory();
            // This second reference keeps the window alive through showWindow, which runs outside
            // the lock.
            window = g_MainUI;
        }
        if (!window) {
            gCurrentState.store(STATE4);
            return FailWith(TWCC_SEQERROR);
        }
        windowOpen.store(true);
        window->showWindow();
        return TWRC_SUCCESS;
    }
    // The condition code tells the host why no scan began: TWCC_SEQERROR without a device,
    // TWCC_NODS without disk space, TWCC_LOWMEMORY without a thread.
    switch (StartScanWithoutWindow()) {
    case kStartScanNoDevice:
        gCurrentState.store(STATE4);
        return FailWith(TWCC_SEQERROR);
    case kStartScanNoDiskSpace:
        gCurrentState.store(STATE4);
        return FailWith(TWCC_NODS);
    case kStartScanNoThread:
        gCurrentState.store(STATE4);
        return FailWith(TWCC_LOWMEMORY);
    default:
        return TWRC_SUCCESS;
    }
}

// Closes what Enable opened, then lowers the state to 4. The window goes first, so the host sees
// state 4 after the user interface has been told to close.
TW_UINT16 Disable()
{
    if (gCurrentState.load() == STATE7)
        CloseProgressDlg();
    std::shared_ptr<MainScanWindow> window;
    {
        std::lock_guard<std::mutex> lock(g_windowMutex);
        // Taking the window out under the lock gives it to one caller only and lets close() run
        // unlocked. From here on MainUI() returns null, even inside close().
        window = std::move(g_MainUI);
        g_MainUI.reset();
    }
    if (window) {
        CloseProgressDlg();
        window->close();
        windowOpen.store(false);
    }
    // Read again, since the scan thread may have moved the state while the window was closing. At
    // state 4 or lower the source is not enabled, so there is nothing to disable.
    const TW_INT16 state = gCurrentState.load();
    if (state <= STATE4)
        return FailWith(TWCC_SEQERROR);
    LeaveScanState(STATE4);
    NSLogf("DS_Control_UserInterface enter,MSG=%d, gCurrentState=%d", int(MSG_DISABLEDS),
           int(STATE4));
    return TWRC_SUCCESS;
}

TW_UINT16 UserInterface(TW_UINT16 msg, const TW_USERINTERFACE* ui)
{
    NSLogf("DS_Control_UserInterface enter,MSG=%d, gCurrentState=%d", int(msg),
           int(gCurrentState.load()));
    if (msg == MSG_ENABLEDS) {
        // Enable reads ui without a check of its own, so null has to stop here. MSG_DISABLEDS does
        // not use ui and accepts null.
        if (!ui)
            return FailWith(TWCC_BADVALUE);
        return Enable(ui);
    }
    if (msg == MSG_DISABLEDS)
        return Disable();
    return FailWith(TWCC_BADPROTOCOL);
}

TW_UINT16 SetupMemXfer(TW_UINT16 msg, TW_SETUPMEMXFER* setup)
{
    const TW_INT16 state = gCurrentState.load();
    DS_LogText("DS_Control_SetupMemXfer enter! gCurrentState=%d\n", int(state));
    if (msg != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    // Buffer sizes can be asked for from opening until a transfer is ready; in state 7 the host
    // should already have them, and the request fails.
    if (state < STATE4 || state > STATE6)
        return FailWith(TWCC_SEQERROR);
    if (!setup)
        return FailWith(TWCC_BADVALUE);
    DS_LogText("DS_Control_SetupMemXfer enter!\n");
    // A buffer must hold at least one row of the widest page, or the
    // transfer could never move a row.
    constexpr TW_UINT32 kMinBufSize = 16384;
    constexpr TW_UINT32 kMaxBufSize = 131071;
    const TW_UINT32 row = WidestTransferRow();
    // With a row of 20000 bytes the minimum rises to 20000 and the maximum stays 131071; with a
    // row of 200000 both become 200000. The minimum thus never exceeds the maximum.
    setup->MinBufSize = std::max(kMinBufSize, row);
    setup->MaxBufSize = std::max(kMaxBufSize, row);
    setup->Preferred = setup->MaxBufSize;
    return TWRC_SUCCESS;
}

} // namespace

TW_IMAGELAYOUT GetDefaultImageLayout()
{
    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = Inches100(0);
    layout.Frame.Top = Inches100(0);
    layout.Frame.Right = Inches100(kDefaultRight100);
    layout.Frame.Bottom = Inches100(kDefaultBottom100);
    return layout;
}

// Returns a copy, so a caller works on one consistent frame while another thread may replace it.
TW_IMAGELAYOUT CurrentImageLayout()
{
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    return ImageLayout;
}

void SetCurrentImageLayout(const TW_IMAGELAYOUT& layout)
{
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    ImageLayout = layout;
}

TW_IDENTITY DataSourceIdentity()
{
    TW_IDENTITY copy;
    std::lock_guard<std::mutex> lock(g_identityMutex);
    std::memcpy(&copy, &dsIdentity, sizeof copy);
    return copy;
}

void FillIdentity()
{
    {
        std::lock_guard<std::mutex> lock(g_identityMutex);
        // Leaves the whole function, not just the block. DS_Dispatch calls this for each triplet,
        // and without the early return the layout line at the end would put a frame set by the
        // host back to A4 every time.
        if (identityReady)
            return;
        std::memset(&dsIdentity, 0, sizeof dsIdentity); // the padding too: copied whole
        dsIdentity.Version.MajorNum = 1;
        dsIdentity.Version.MinorNum = 17;
        dsIdentity.Version.Language = TWLG_USA;
        dsIdentity.Version.Country = TWCY_USA;
        SetPascal(dsIdentity.Version.Info, "1.0.0.8");
        dsIdentity.ProtocolMajor = 1;
        dsIdentity.ProtocolMinor = 9;
        dsIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
        SetPascal(dsIdentity.Manufacturer, "Varnix Co., Ltd.");
        SetPascal(dsIdentity.ProductFamily, "Varnix KS875 Series TWAIN");
        SetPascal(dsIdentity.ProductName, "Varnix KS875 Series TWAIN");
        identityReady = true;
    }
    // Runs after g_identityMutex is released, so the identity and layout locks are not held
    // together.
    SetCurrentImageLayout(GetDefaultImageLayout());
}

// Lets a handler record the reason and return the failure in one statement. The code stays until
// DAT_STATUS reads it, a later triplet succeeds or another failure replaces it.
TW_UINT16 FailWith(TW_UINT16 condition)
{
    conditionCode.store(condition);
    return TWRC_FAILURE;
}

// The state is stored before the message goes out, because the host may react while the
// notification is still running and must find state 6 by then.
TW_UINT16 DS_StartScan()
{
    gCurrentState.store(STATE6);
    return SendXferReady();
}

TW_UINT16 SendXferReady()
{
    DS_LogText("%s\n", "DS_StartScan");
    const TW_UINT16 rc = Notify(TW_INT16(MSG_XFERREADY));
    DS_LogText("%s return: %d", "DS_StartScan", int(rc));
    return rc;
}

TW_UINT16 DS_CloseDSSequence() { return Notify(TW_INT16(MSG_CLOSEDSREQ)); }

// Routes by data type and casts data to the structure that type implies, so the host must pass a
// matching pointer. Handlers get the message unchecked and refuse those they do not serve.
TW_UINT16 DS_Control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_CAPABILITY:
        return DS_Control_Capability(msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_EVENT:
        DS_LogText("DS_Control_Event enter!\n");
        // No event is claimed for the source: MSG_NULL and TWRC_NOTDSEVENT leave it to the host to
        // process.
        if (data)
            static_cast<TW_EVENT*>(data)->TWMessage = MSG_NULL;
        return TWRC_NOTDSEVENT;
    case DAT_IDENTITY:
        return Identity(origin, msg, static_cast<TW_IDENTITY*>(data));
    case DAT_PENDINGXFERS:
        return DS_Control_PendingXfers(msg, static_cast<TW_PENDINGXFERS*>(data));
    case DAT_SETUPMEMXFER:
        return SetupMemXfer(msg, static_cast<TW_SETUPMEMXFER*>(data));
    case DAT_STATUS: {
        if (msg != MSG_GET)
            return FailWith(TWCC_BADPROTOCOL);
        if (auto* status = static_cast<TW_STATUS*>(data)) {
            status->ConditionCode = conditionCode.load();
            status->Reserved = 0;
        }
        // Reading uses the code up: after a failed MSG_OPENDS the first DAT_STATUS reports
        // TWCC_SEQERROR and the next one TWCC_SUCCESS. A null data pointer clears it as well.
        conditionCode.store(TWCC_SUCCESS);
        return TWRC_SUCCESS;
    }
    case DAT_USERINTERFACE:
        return UserInterface(msg, static_cast<const TW_USERINTERFACE*>(data));
    case DAT_XFERGROUP: {
        if (msg != MSG_GET)
            return FailWith(TWCC_BADPROTOCOL);
        const TW_INT16 state = gCurrentState.load();
        if (state < STATE4 || state > STATE6)
            return FailWith(TWCC_SEQERROR);
        if (!data)
            return FailWith(TWCC_BADVALUE);
        const TW_UINT16 group = TW_UINT16(DG_IMAGE);
        std::memcpy(data, &group, sizeof group);
        return TWRC_SUCCESS;
    }
    default: // DAT_PARENT, DAT_SETUPFILEXFER and any other
        return FailWith(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DS_Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_IMAGEINFO:
        return DS_Image_ImageInfo(msg, static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGELAYOUT:
        return DS_Image_ImageLayout(msg, static_cast<TW_IMAGELAYOUT*>(data));
    case DAT_IMAGEMEMXFER:
        return DS_Image_MemXfer(msg, static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGENATIVEXFER:
        DS_LogText("DS_Image_NativeXfer enter!\n");
        return FailWith(TWCC_BADPROTOCOL);
    default: // DAT_IMAGEFILEXFER and any other: only memory transfers deliver images
        return FailWith(TWCC_BADPROTOCOL);
    }
}

// Takes any triplet from the host and answers with a TWAIN return code. DG_AUDIO succeeds without
// doing anything; a group other than control, image or audio is a bad protocol.
TW_UINT16 DS_Dispatch(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data)
{
    DS_LogTriplet(dg, dat, msg, data);
    // Comes before the dispatch because the handlers read the identity and the layout that the
    // first call fills.
    FillIdentity();
    TW_UINT16 result = TWRC_FAILURE;
    if (dg == DG_CONTROL)
        result = DS_Control(origin, dat, msg, data);
    else if (dg == DG_IMAGE)
        result = DS_Image(dat, msg, data);
    else if (dg == DG_AUDIO)
        result = TWRC_SUCCESS;
    else
        result = FailWith(TWCC_BADPROTOCOL);
    // Any result but success keeps the condition code, so the host can fetch it with DAT_STATUS.
    // That includes TWRC_NOTDSEVENT, which is no error but is logged here too.
    if (result == TWRC_SUCCESS)
        conditionCode.store(TWCC_SUCCESS);
    else
        DS_LogResult(result, conditionCode.load());
    return result;
}

// A new factory takes effect when the next window is made; a window that already exists stays
// until Disable releases it.
void SetMainScanWindowFactory(MainScanWindowFactory factory)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_windowFactory = std::move(factory);
}

// An empty function is allowed and switches the preparation off, since PrepareWindows tests it
// before the call.
void SetWindowPreparer(std::function<bool()> prepare)
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_windowPreparer = std::move(prepare);
}

// The returned pointer shares ownership: a caller can go on using the object after Disable has
// dropped g_MainUI, though the window may be closed by then.
std::shared_ptr<MainScanWindow> MainUI()
{
    std::lock_guard<std::mutex> lock(g_windowMutex);
    return g_MainUI;
}
