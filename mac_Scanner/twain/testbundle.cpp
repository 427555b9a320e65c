// The test build's hooks. The bundle's DS_Entry is this file's: it applies
// the environment's setup once, then hands every call to the data source's
// own entry (main.cpp, built here under another name).
#include "mac_Scanner/twain/testbundle.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"
#include "platform/usb/usb.h"

// Declared by hand because this name arises only from the macro in testbundle_entry.cpp. With C
// linkage, a parameter list that differs from the definition would still link, so keep the two in
// step.
extern "C" TW_UINT16 VXTwaindsProduct_DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                               TW_UINT16 msg, TW_MEMREF data);
// The export mark stands here only; the definition at the end of the file takes it over from this
// declaration.
extern "C" VX_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                              TW_UINT16 msg, TW_MEMREF data);

namespace {

constexpr char kDefaultModel[] = "KS785ADN Series";

// Owns the driver, while the deps hold a bare pointer to it, so it must live as long as they are
// in use.
std::unique_ptr<LldFunctionsDriver> g_driver; // what the facade's deps point to

class CallbackPresenter final : public WarningPresenter
{
public:
    CallbackPresenter(VXTwaindsWarningFn fn, void* user) : m_fn(fn), m_user(user) {}
    int ShowWarning(int type, const std::string& title, const std::string& message) override
    {
        // The callback's result goes back as the user's answer. Both texts are lent for the call,
        // so a callback that keeps them must copy.
        return m_fn(m_user, type, title.c_str(), message.c_str());
    }

private:
    VXTwaindsWarningFn m_fn;
    void* m_user;
};

// A progress window whose user presses Cancel as one page starts, as the
// real window's button does: the window's flag, then the facade's cancel.
class CancellingWindow final : public ScanProgressWindow
{
public:
    explicit CancellingWindow(int page) : m_page(page) {}
    void showModal() override {}
    void setProgress(int) override {}
    void setPage(int page) override
    {
        // The exchange lets just one call cancel. With m_page 3, pages 1 and 2 pass, page 3 sets
        // the flag and cancels, and page 4 finds it set. Comparing with >= also catches a skipped
        // number.
        if (page >= m_page && !canceled.exchange(true))
            g_PSM.cancelScan(true);
    }
    void close() override {}

private:
    int m_page;
};

// Treats null like an empty text, since a std::string must not be built from a null pointer.
std::string Text(const char* text, const char* fallback = "")
{
    return text && *text ? text : fallback;
}

// Without an address nothing is touched. Otherwise the fields left zero mean system clock, flatbed
// and no progress window.
void ApplyEnvironment()
{
    const char* address = std::getenv("VX_TWAINDS_TEST_NET");
    if (!address || !*address)
        return;
    VXTwaindsTestSetup setup{};
    setup.netAddress = address;
    setup.netPort = std::getenv("VX_TWAINDS_TEST_PORT");
    setup.netModel = std::getenv("VX_TWAINDS_TEST_MODEL");
    VXTwaindsTest_Setup(&setup);
}

} // namespace

extern "C"
{

    // Texts are copied, but the bus, the clock and warningUser are kept as pointers and must
    // outlive their use by the bundle.
    void VXTwaindsTest_Setup(const VXTwaindsTestSetup* setup)
    {
        vx::usb::InstallBus(setup->bus);
        LldOpenRecord record;
        if (setup->clock)
            record.deps.clock = setup->clock;
        record.deps.network.portOverride = Text(setup->netPort);
        auto driver = std::make_unique<LldFunctionsDriver>(record);
        FacadeDeps deps = DefaultFacadeDeps();
        deps.manager.scan.lld = driver.get();
        // One clock goes to every part, so that their waits run on the same time; null keeps the
        // defaults.
        if (setup->clock) {
            deps.manager.scan.clock = setup->clock;
            deps.manager.scan.discovery.clock = setup->clock;
            deps.manager.clock = setup->clock;
            deps.comm.clock = setup->clock;
            deps.pages.clock = setup->clock;
        }
        deps.manager.scan.discovery.bus = setup->bus;
        deps.comm.bus = setup->bus;
        deps.pages.pageParent = Text(setup->pageParent);
        g_PSM.setDeps(std::move(deps));
        g_driver = std::move(driver); // the old driver only after the facade let go of it

        const std::string address = Text(setup->netAddress);
        if (address.empty()) {
            SetPortChoice(kPortUsb, "", "");
        } else {
            g_PSM.updateNetDevice(address.c_str(), Text(setup->netModel, kDefaultModel).c_str());
            SetPortChoice(kPortTyped, address, address);
        }
        SetWarningPresenter(
            setup->warning ? std::make_shared<CallbackPresenter>(setup->warning, setup->warningUser)
                           : nullptr);
        VXQD7176_ScanImgSetting::currentScanImgSetting().setScanSource(
            std::uint8_t(setup->scanSource));
        // The page is copied into the lambda, which runs after setup may be gone. A negative value
        // matches neither branch and leaves the installed factory in place.
        if (setup->cancelAtPage > 0) {
            const int page = setup->cancelAtPage;
            SetScanProgressWindowFactory(
                [page] { return std::make_shared<CancellingWindow>(page); });
        } else if (setup->cancelAtPage == 0) {
            SetScanProgressWindowFactory({});
        }
    }

    // Returns the full length even when the copy is cut: a path of 10 characters with size 8 gives
    // 7 characters, a terminator and the result 10. A null buffer or size 0 just asks for the
    // length.
    std::size_t VXTwaindsTest_LocaleHelpPath(char* buffer, std::size_t size)
    {
        const std::string path = LocaleHelpFilePath();
        if (buffer && size > 0) {
            const std::size_t n = std::min(path.size(), size - 1);
            std::memcpy(buffer, path.data(), n);
            buffer[n] = '\0';
        }
        return path.size();
    }

    // Walks the facade's page list without a lock, so call it between jobs. A page counts when
    // stat finds its file.
    int VXTwaindsTest_PageFiles(void)
    {
        int present = 0;
        for (const ScanedImageStruct& page : g_PSM.scanedImages.images) {
            struct stat st
            {};
            present += ::stat(page.filename, &st) == 0 ? 1 : 0;
        }
        return present;
    }

    TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data)
    {
        // Concurrent first calls wait here until the setup is done. The environment is applied at
        // this point even if VXTwaindsTest_Setup ran earlier, and would replace that setup.
        static std::once_flag environment;
        std::call_once(environment, ApplyEnvironment);
        return VXTwaindsProduct_DS_Entry(origin, dg, dat, msg, data);
    }
}
