// The TWAIN entry of the data source: DS_Entry, which the source manager
// calls on the host's thread for every triplet. Its first call finds the
// bundle, registers the exit handler, chooses the language's texts and learns
// the host's bundle identifier.
#include <cstdlib>
#include <mutex>

#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/ui/dswindows.h"
#include "mac_Scanner/twain/ui/scanwindow/scanwindowentry.h"
#include "platform/base/log.h"
#include "platform/twain/dsm.h"

extern "C" VX_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                              TW_UINT16 msg, TW_MEMREF data);

namespace {

constexpr char kBundleIdentifier[] = "com.varnix.twain.qd7176";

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
    DS_DebugInitialize(bundle->PathForResource("DSString", "plist"));
    LoadLocale(*bundle, vx::twain::PreferredLanguages().front());
    vx::twain::InstallDataSourceWindows();
    SetWindowPreparer(&vx::twain::PrepareDataSourceWindows);
    vx::twain::InstallScanWindow();
    char host[512] = "";
    VXDSM_MainBundleIdentifier(host, sizeof host);
    SetMainIdentifier(host);
    DS_LogText("g_MainIdentifier=%s\n", vx::EscapeForLog(host).c_str());
    SetDataSourceBundle(std::make_shared<const vx::twain::Bundle>(std::move(*bundle)));
    return true;
}

} // namespace

extern "C" TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data)
{
    if (!SetUpOnce())
        return TWRC_SUCCESS;
    return DS_Dispatch(origin, dg, dat, msg, data);
}
