// The TWAIN entry of the data source: DS_Entry, which the source manager
// calls on the host's thread for every triplet. Its first call finds the
// bundle, registers the exit handler, chooses the language's texts and learns
// the host's bundle identifier.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/ui/dswindows.h"
#include "platform/twain/dsm.h"

extern "C" VX_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                              TW_UINT16 msg, TW_MEMREF data);

namespace {

constexpr char kBundleIdentifier[] = "com.varnix.twain.qd7176";
constexpr TW_INT16 kStateLoaded = 300;
constexpr TW_INT16 kStateOpen = 400;

// The TWAIN state (x 100) and the condition code for DAT_STATUS. The scan
// thread changes the state too, hence atomics.
std::atomic<TW_INT16> gCurrentState{kStateLoaded};
std::atomic<TW_UINT16> conditionCode{TWCC_SUCCESS};

std::mutex g_identityMutex; // guards dsIdentity, appIdentity, identityReady
TW_IDENTITY dsIdentity{};
TW_IDENTITY appIdentity{};
bool identityReady = false;

// The first-call set-up; false (and TWRC_SUCCESS for the call) while the own
// bundle cannot be found, so the next call tries again.
bool SetUpOnce()
{
    static std::mutex setUpMutex;
    std::lock_guard<std::mutex> lock(setUpMutex);
    if (DataSourceBundle())
        return true;
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
        std::atexit(my_register_exit);
        exitHandlerRegistered = true;
    }
    NSLogf("hello %s", kBundleIdentifier);
    auto bundle = vx::twain::Bundle::Containing(reinterpret_cast<const void*>(&DS_Entry));
    if (!bundle || bundle->Identifier() != kBundleIdentifier) {
        DS_LogText("ERROR: \tCFBundleGetBundleWithIdentifier() Fail!\n");
        return false;
    }
    NSLogf("Version: %s", bundle->InfoString("CFBundleShortVersionString").c_str());
    LoadLocale(*bundle, vx::twain::PreferredLanguages().front());
    vx::twain::InstallDataSourceWindows();
    char host[512] = "";
    VXDSM_MainBundleIdentifier(host, sizeof host);
    SetMainIdentifier(host);
    DS_LogText("g_MainIdentifier=%s\n", vx::EscapeForLog(host).c_str());
    SetDataSourceBundle(std::make_shared<const vx::twain::Bundle>(std::move(*bundle)));
    return true;
}

void FillIdentity()
{
    std::lock_guard<std::mutex> lock(g_identityMutex);
    if (identityReady)
        return;
    dsIdentity = TW_IDENTITY{};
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

TW_UINT16 Fail(TW_UINT16 condition)
{
    conditionCode.store(condition);
    return TWRC_FAILURE;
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
            *data = dsIdentity;
        }
    } else if (msg == MSG_OPENDS) {
        if (gCurrentState.load() != kStateLoaded) {
            result = Fail(TWCC_SEQERROR);
        } else {
            VXQD7176_ScanImgSetting::currentScanImgSetting();
            {
                std::lock_guard<std::mutex> lock(g_identityMutex);
                if (data)
                    *data = dsIdentity;
                if (origin)
                    appIdentity = *origin;
            }
            gCurrentState.store(kStateOpen);
            getDSToken(kProjectNumber);
        }
    } else if (msg == MSG_CLOSEDS) {
        if (gCurrentState.load() == kStateOpen) {
            gCurrentState.store(kStateLoaded);
            putDSToken(kProjectNumber);
        } else {
            DS_LogText("MSG_CLOSEDS: gCurrentState=%d, locationID=%d\n", int(gCurrentState.load()),
                       0);
        }
    } else {
        result = Fail(TWCC_BADPROTOCOL);
    }
    DS_LogText("Get the DS's identity pIdentity=%p, result=%d\n", static_cast<void*>(data),
               int(result));
    return result;
}

TW_UINT16 Control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_IDENTITY:
        return Identity(origin, msg, static_cast<TW_IDENTITY*>(data));
    case DAT_STATUS: {
        auto* status = static_cast<TW_STATUS*>(data);
        if (msg != MSG_GET)
            return Fail(TWCC_BADPROTOCOL);
        if (status) {
            status->ConditionCode = conditionCode.load();
            status->Reserved = 0;
        }
        conditionCode.store(TWCC_SUCCESS);
        return TWRC_SUCCESS;
    }
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

} // namespace

extern "C" TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data)
{
    if (!SetUpOnce())
        return TWRC_SUCCESS;
    FillIdentity();
    TW_UINT16 result = TWRC_FAILURE;
    if (dg == DG_CONTROL)
        result = Control(origin, dat, msg, data);
    else if (dg == DG_AUDIO)
        result = TWRC_SUCCESS;
    else
        result = Fail(TWCC_BADPROTOCOL); // the image group comes with the scan triplets
    if (result == TWRC_SUCCESS)
        conditionCode.store(TWCC_SUCCESS);
    else
        DS_LogText("    result : %d\n Condition : %d\n\n", int(result), int(conditionCode.load()));
    return result;
}
