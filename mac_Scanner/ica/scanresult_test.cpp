// What a host scan answers for each outcome of the lock, the feeder check and
// the job: a protocol object scripted with those outcomes under a network
// device object, a host in this process taking the status notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/varnixscanner.h"
#include "platform/ica/icahost.h"
#include "platform/ica/testhost.h"

namespace {

using namespace vx::ica;

// A protocol object whose lock, feeder status and job give what it is told.
class ScriptedProtocol : public icatest::QuietProtocol
{
public:
    // Fields are filled by position in the case table: Script{1017} is a failed lock, Script{0,
    // 1018, 0} a feeder check that returns 1018, and Script{0, 0, 2, 1018} the same code coming
    // from the job itself.
    struct Script
    {
        int lock = 0;
        // The result is the check's own return code and the status is what it reports through its
        // pointer. Status 0 makes a feeder scan answer that the feeder is empty; 2 lets it go on
        // to the job.
        int adfResult = 0, adfStatus = 2;
        int scan = 0;
    };
    // The counter and the job record are borrowed from the test, because the device object
    // destroys its protocol when it closes the connection and the test reads both afterwards.
    ScriptedProtocol(Script script, std::atomic<int>* unlocks, JobSettingParams* job)
        : m_script(script), m_unlocks(unlocks), m_job(job)
    {
    }
    int lockScanner(int, int) override { return m_script.lock; }
    int unlockScanner() override
    {
        // Counted instead of flagged, so that a second unlock of the same scan would fail the case
        // too.
        ++*m_unlocks;
        return 0;
    }
    int setScanJobSettings(const JobSettingParams* s) override
    {
        *m_job = *s;
        return 0;
    }
    int getScanJobSettings(JobSettingParams* s) override
    {
        *s = JobSettingParams{};
        // Starts at a non-zero colour type, so the 0 expected in the recorded job has to come from
        // the device object and not from these settings.
        s->ColorType = 1;
        return 0;
    }
    int getADFPaperStatus(int* status) override
    {
        *status = m_script.adfStatus;
        return m_script.adfResult;
    }
    int startScan() override { return m_script.scan; }

private:
    Script m_script;
    std::atomic<int>* m_unlocks;
    JobSettingParams* m_job; // the job record last set, the test's
};

struct ResultCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    ScriptedProtocol::Script script;
    int unit; // 0 flatbed, 3 feeder
    ICAError result;
    const char* subtype; // of the one device-status notification; "" none
    int canceled;        // a transaction-canceled notification: 1, 0, -1 either
    const char* alert;   // "" none
    // The exact number of unlock calls: 1 for the three refusals of the feeder check and for
    // General, 0 for the rest.
    int unlocks;
};

// Plays the host: one thread takes notifications from the in-process module into m_notes, while
// the test body drives the device object on its own thread and reads the notes at the end.
class IcaScanResults : public ::testing::TestWithParam<ResultCase>
{
protected:
    void SetUp() override
    {
        m_module = std::make_unique<InProcessModule>();
        std::vector<HostDevice> none;
        ASSERT_EQ(m_module->host().ListDevices(false, {}, &none).code, kICANoErr);
        m_host = std::thread([this] {
            while (!m_stop) {
                HostNotification n;
                // A take that yields nothing goes back to the loop condition, which is how the
                // thread notices m_stop and lets TearDown's join return.
                if (!m_module->host().NextNotification(10, &n))
                    continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_notes.push_back(
                    {StringValue(DictGet(n.dict.get(), kICANotificationTypeKey)).value_or(""),
                     StringValue(DictGet(n.dict.get(), kICANotificationSubtypeKey)).value_or("")});
                // SendWaiting holds the scan until it has an answer. Replying kICANoErr keeps it
                // from being taken as a cancel by the host, so each outcome comes from the script
                // alone.
                if (n.wantsReply)
                    m_module->host().Reply(n.id, kICANoErr);
            }
        });
    }
    void TearDown() override
    {
        // The order matters: the thread uses m_module, so it is told to stop and joined before the
        // module is destroyed.
        m_stop = true;
        m_host.join();
        m_module.reset();
    }

    std::unique_ptr<InProcessModule> m_module;
    std::thread m_host;
    std::atomic<bool> m_stop{false};
    // Guards m_notes, which the host thread appends to and the test body reads while that thread
    // is still running.
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_notes;
};

TEST_P(IcaScanResults, EachOutcomeHasItsAnswerStatusAndAlert)
{
    const ResultCase& c = GetParam();
    // The device object keeps pointers to these locals. They are declared before it and so are
    // destroyed after it.
    icatest::RecordingWindows windows;
    vx::FakeClock clock;
    std::atomic<int> unlocks{0};
    JobSettingParams job{};
    VarnixScannerDeps deps;
    deps.log = icatest::Log();
    deps.windows = &windows;
    deps.clock = &clock;
    // Reports 2 to the 40th bytes, 1 TiB, so that a lack of space cannot be the reason for a
    // result.
    deps.freeBytes = [](const std::string&) { return std::uint64_t(1) << 40; };
    // Every address answers without a real connection, so opening goes straight on to the scripted
    // protocol.
    deps.probeTcp = [](const std::string&, int) { return true; };
    deps.createProtocol = [&](const std::string&, const std::string&) {
        return std::unique_ptr<ScannerProtocol>(
            std::make_unique<ScriptedProtocol>(c.script, &unlocks, &job));
    };
    PlistPtr params = NewDict();
    DictSetString(params.get(), kICAIPAddressKey, "192.0.2.7");
    auto s = VarnixScanner::initWithParameters(params.get(), deps);
    // Must precede the choice of a unit: it builds the unit dictionaries, and a unit that is not
    // among them is refused.
    s->readDevcieInfo("KS785ADN Series");
    s->setIsTCPIPDevice(true);

    // The unit and the area go in two calls because a dictionary that names a unit returns before
    // its other keys are read.
    PlistPtr sel = NewDict(), unit = NewDict();
    DictSetInt(unit.get(), "selectedFunctionalUnitType", c.unit);
    DictSet(sel.get(), "userScanArea", std::move(unit));
    ICD_ScannerSetParametersPB pb{};
    pb.theDict = sel.get();
    ASSERT_EQ(s->setSelectedFunctionalUnitParams(&pb), kICANoErr);
    PlistPtr area = NewDict();
    DictSetInt(area.get(), "width", 600);
    DictSetInt(area.get(), "height", 300);
    DictSetInt(area.get(), "offsetX", 30);
    DictSetInt(area.get(), "offsetY", 15);
    // No document format is given, so this flag also selects TIFF and its usual file extension.
    DictSetBool(area.get(), "progressNotificationNoData", true);
    PlistPtr d = NewDict();
    DictSet(d.get(), "userScanArea", std::move(area));
    pb.theDict = d.get();
    ASSERT_EQ(s->setSelectedFunctionalUnitParams(&pb), kICANoErr);

    EXPECT_EQ(s->startScanningWithParams(nullptr), c.result);
    // The host has taken every notification sent without waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> statuses;
    int canceled = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [type, subtype] : m_notes) {
            if (type == kICANotificationTypeDeviceStatusError)
                statuses.push_back(subtype);
            canceled += type == kICANotificationTypeTransactionCanceled;
        }
    }
    if (*c.subtype) {
        // Compares the whole list: a second status notification fails the case just as a wrong
        // subtype does.
        EXPECT_EQ(statuses, std::vector<std::string>{c.subtype});
    } else {
        EXPECT_TRUE(statuses.empty()) << statuses.front();
    }
    if (c.canceled >= 0) {
        EXPECT_EQ(canceled > 0, c.canceled == 1);
    }
    if (*c.alert) {
        EXPECT_EQ(windows.Alerts(), std::vector<std::string>{c.alert});
    } else {
        EXPECT_TRUE(windows.Alerts().empty());
    }
    EXPECT_EQ(unlocks.load(), c.unlocks);
    // A network device is closed again after every job.
    EXPECT_EQ(s->currentProtocol(), nullptr);
    // The job record of a flatbed scan: the window in hundredths of an inch
    // from the offsets at the native 150 dpi and the size at 300 dpi.
    if (c.script.lock == 0 && c.unit == 0) {
        // Offset 15 at 150 dpi is 0.1 inch, so top is 10; 300 rows at 300 dpi are 1 inch, so
        // bottom is 10 + 100. Likewise offset 30 gives left 20, and 600 columns are 2 inches, so
        // right is 20 + 200.
        EXPECT_EQ(job.scan_window.top, 10);
        EXPECT_EQ(job.scan_window.left, 20);
        EXPECT_EQ(job.scan_window.bottom, 110);
        EXPECT_EQ(job.scan_window.right, 220);
        EXPECT_EQ(job.Resolution, 300);
        EXPECT_EQ(job.flags & 0xFF00, kJobSourceFlatbed);
        EXPECT_EQ(job.ColorType, 0u); // no pixel type given: a black-and-white job, scanned gray
    }
}

using Script = ScriptedProtocol::Script;

// The same code can have two answers depending on its stage: 1018 from the feeder check gives
// kICADeviceBusyErr and one unlock, from the job kICADeviceErr and none.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, IcaScanResults,
    ::testing::Values(
        ResultCase{"Done", Script{}, 0, kICANoErr, "", 0, "", 0},
        ResultCase{"LockFeederJam", Script{1017}, 0, kICADeviceBusyErr, "kICAErrStrDFPaperErr", 1,
                   "", 0},
        ResultCase{"LockCoverOpen", Script{1018}, 0, kICADeviceBusyErr, "kICAErrStrDFPaperErr", 1,
                   "", 0},
        ResultCase{"LockBusy", Script{1007}, 0, kICADeviceBusyErr, "kICAErrStrScannerBusyErr", 1,
                   "", 0},
        ResultCase{"FeederCoverOpen", Script{0, 1018, 0}, 3, kICADeviceBusyErr,
                   "[ADF_COVER_OPEN_MSG]", 1, "", 1},
        ResultCase{"FeederJam", Script{0, 1017, 0}, 3, kICADeviceBusyErr, "kICAErrStrDFPaperErr", 1,
                   "", 1},
        ResultCase{"FeederEmpty", Script{0, 0, 0}, 3, kICADeviceBusyErr, "kICAErrStrDFEmptyErr", 1,
                   "", 1},
        ResultCase{"General", Script{0, 0, 2, 1001}, 0, kICADeviceErr, "", 1, "", 1},
        // The lost connection also ends the module: its cancel notice may
        // find the host gone.
        ResultCase{"NotConnected", Script{0, 0, 2, 1005}, 0, kICADeviceErr,
                   "kICAErrStrScannerComErr", -1, "", 0},
        ResultCase{"DeviceBusy", Script{0, 0, 2, 1007}, 0, kICADeviceErr,
                   "kICAErrStrScannerBusyErr", 1, "", 0},
        ResultCase{"TimedOut", Script{0, 0, 2, 1011}, 0, kICADeviceErr, "kICAErrStrScannerComErr",
                   -1, "", 0},
        ResultCase{"Cancelled", Script{0, 0, 2, 1012}, 0, kICANoErr, "", 1, "", 0},
        ResultCase{"AdfEmpty", Script{0, 0, 2, 1014}, 3, kICADeviceErr, "kICAErrStrDFEmptyErr", 1,
                   "", 0},
        ResultCase{"AdfJam", Script{0, 0, 2, 1017}, 3, kICADeviceErr, "kICAErrStrDFPaperErr", 1, "",
                   0},
        ResultCase{"CoverOpen", Script{0, 0, 2, 1018}, 3, kICADeviceErr, "[ADF_COVER_OPEN_MSG]", 1,
                   "", 0},
        ResultCase{"ScanDisabled", Script{0, 0, 2, 1019}, 0, kICAScanFailedErr, "", 1,
                   kAlertScanBeDisable, 0},
        ResultCase{"MissPick", Script{0, 0, 2, 1020}, 3, kICADeviceErr, "[MISS PICK]", 1, "", 0},
        ResultCase{"Other", Script{0, 0, 2, 1006}, 0, kICAScanFailedErr, "", 1, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
