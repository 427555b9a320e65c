/*
 * Tests the manager against a private product root with made-up queue lists and a fake privileged
 * runner. The cases follow the manager's own stages: cutting a model text to a device name,
 * filtering queues by the configuration, probing scan locks, and running or refusing the uninstall
 * script. Real files, FIFOs, links, modes and flock locks are used, so the system calls behind the
 * probe and the path check are exercised too.
 */
#include "tools/mac_uninstaller/Manager/uninstallmanager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/uniquefd.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

using testing::ProductRoot;

TEST(UninstallManager, DeviceNameFromModelTable)
{
    // The table covers both sides of the word-count rule for PLUS, and texts that come back
    // unchanged because "Varnix" stands alone, is not the first word or is absent.
    const std::pair<const char*, const char*> cases[] = {
        {"Varnix QD7176 Series", "QD7176"},
        {"Varnix QD7176 PLUS Series", "QD7176 PLUS"},
        {"Varnix QD7176 PLUS", "QD7176"},
        {"Varnix", "Varnix"},
        {"Other Varnix QD7176", "Other Varnix QD7176"},
        {"HP LaserJet", "HP LaserJet"},
        {"", ""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(VXUninstallManager::deviceNameFromModel(in), out) << in;
}

TEST(UninstallManager, SeriesConfigurationAndQueueFilter)
{
    ProductRoot root;
    VXUninstallManager::Env env = root.Env(nullptr);
    // Each rejected queue fails for a different reason: "air" by its AirPrint ending, "other"
    // because its device is not among the supported ones, and "nomodel" because its model text is
    // empty.
    env.queueList = [] {
        return std::vector<QueueRecord>{
            {"usb://a", "Varnix KS785N Series", "Office", "office"},
            {"ipp://b", "Varnix KS785N Series AirPrint", "AirPrint copy", "air"},
            {"usb://c", "Varnix KR8555 Series", "Other series", "other"},
            {"usb://d", "", "No model", "nomodel"},
            {"usb://e", "Varnix KS785ADN Series", "", "second"},
        };
    };
    VXUninstallManager m(env);
    EXPECT_EQ(m.seriesName(), VX_SERIES);
    const std::vector<VXPrinter> list = m.configUninstallPrinters();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ppdName, "office");
    EXPECT_EQ(list[0].printerType, "Office");
    EXPECT_EQ(list[0].hostName, "Varnix KS785N Series");
    EXPECT_EQ(list[1].ppdName, "second");
    EXPECT_EQ(m.list_CFGSupportSeries().size(), 2);
    // Only the AirPrint copy is missing here: five queues less one. The device match that brings
    // the list down to two is a later stage.
    EXPECT_EQ(m.getAllPrintersWithoutAirPrint().size(), 4u);
}

TEST(UninstallManager, MissingOrBrokenConfiguration)
{
    ProductRoot root;
    QFile::remove(root.cfgPath());
    VXUninstallManager::Env env = root.Env(nullptr);
    env.queueList = [] { return std::vector<QueueRecord>{{"", "Varnix KS785N Series", "x", "x"}}; };
    VXUninstallManager missing(env);
    // The queue's model would match the usual configuration, so the empty list comes from the
    // missing file alone.
    EXPECT_TRUE(missing.configUninstallPrinters().empty());
    EXPECT_FALSE(missing.isScaning());

    root.WriteCfg("{ not json");
    // A second manager is needed because the first has already cached the empty configuration of
    // the missing file.
    VXUninstallManager broken(env);
    EXPECT_TRUE(broken.dic_cfg().isEmpty());
    // A failed parse is not kept: fixed on disk, the next use reads it.
    root.WriteCfg(QString(R"({"printer_info":[{"device_name":"KS785N","series_name":"%1"}]})")
                      .arg(VX_SERIES));
    EXPECT_EQ(broken.configUninstallPrinters().size(), 1u);
}

TEST(UninstallManager, ScanLockProbe)
{
    ProductRoot root;
    VXUninstallManager m(root.Env(nullptr));
    EXPECT_FALSE(m.isScaning()); // the lock file does not exist

    // flock locks belong to an open file, not to a process, so a lock taken through this
    // descriptor conflicts with the probe's own open even though both are in this process.
    UniqueFd lockFile(::open(root.lockPath.toUtf8().constData(), O_RDWR | O_CREAT, 0666));
    ASSERT_TRUE(lockFile.valid());
    EXPECT_FALSE(m.isScaning()); // exists, nobody holds it
    ASSERT_EQ(::flock(lockFile.get(), LOCK_EX), 0);
    EXPECT_TRUE(m.isScaning()); // two entries name the same path; one lock is enough
    ::flock(lockFile.get(), LOCK_UN);
    EXPECT_FALSE(m.isScaning());
}

TEST(UninstallManager, PlantedFifoOrLinkNeverBlocksTheProbe)
{
    ProductRoot root;
    ASSERT_EQ(::mkfifo(root.lockPath.toUtf8().constData(), 0666), 0);
    VXUninstallManager m(root.Env(nullptr));
    EXPECT_FALSE(m.isScaning()); // returns at once: no reader-less open of a FIFO
    EXPECT_FALSE(IsLockHeld(root.lockPath));

    // The target is really locked, so the probe would answer true if it followed the link. The
    // pair of checks below shows that the link itself causes the false.
    const QString target = root.dir.path() + "/real.lock";
    UniqueFd real(::open(target.toUtf8().constData(), O_RDWR | O_CREAT, 0666));
    ::flock(real.get(), LOCK_EX);
    const QString link = root.dir.path() + "/link.lock";
    ASSERT_EQ(::symlink(target.toUtf8().constData(), link.toUtf8().constData()), 0);
    EXPECT_TRUE(IsLockHeld(target));
    EXPECT_FALSE(IsLockHeld(link)); // a link is not followed
}

TEST(UninstallManager, ScriptRunsWithArgvThroughThePrivilegedRunner)
{
    testing::CoreApp();
    ProductRoot root;
    // The script writes its first argument to a file named "ran" in that same folder, which proves
    // both that it ran and that it received the resources folder.
    root.WriteScript("#!/bin/sh\nprintf '%s' \"$1\" > \"$1/ran\"\n");
    vx::process::FakePrivilegedRunner runner;
    VXUninstallManager m(root.Env(&runner));
    EXPECT_FALSE(m.RunUninstallScript().has_value());
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_EQ(runner.Calls()[0], (std::vector<std::string>{root.scriptPath().toStdString(),
                                                           root.resources().toStdString()}));
    QFile ran(root.resources() + "/ran");
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ran.readAll()), root.resources());

    // Cancel must come back as an error record with the fixed number, without depending on the
    // script's status.
    runner.SetOutcome(vx::process::FakePrivilegedRunner::Outcome::Cancel);
    const auto cancelled = m.RunUninstallScript();
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->value(kErrorNumberKey).toInt(), kUserCancelled);

    runner.SetOutcome(vx::process::FakePrivilegedRunner::Outcome::Run);
    // An exit status of 3 must arrive unchanged as the error number. This script stays in place
    // for the worker run below, which is why an error is expected there as well.
    root.WriteScript("#!/bin/sh\nexit 3\n");
    const auto failed = m.RunUninstallScript();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->value(kErrorNumberKey).toInt(), 3);

    // On a worker thread, with the completion there.
    std::atomic<bool> done{false};
    // The callback runs on the worker and captures locals by reference, so the test has to wait
    // for it; done is atomic because two threads use it.
    m.uzipAndReadPPDsCallBack([&](std::optional<QVariantMap> error) {
        EXPECT_TRUE(error.has_value());
        done = true;
    });
    // Polls for up to 500 times 10 ms, about five seconds, and stops as soon as the callback has
    // run.
    for (int i = 0; i < 500 && !done; ++i)
        ::usleep(10000);
    EXPECT_TRUE(done);
}

TEST(UninstallManager, UnsafeScriptIsNeverRun)
{
    ProductRoot root;
    vx::process::FakePrivilegedRunner runner;
    VXUninstallManager m(root.Env(&runner));
    EXPECT_EQ(VXUninstallManager::UnsafePathReason(root.scriptPath(), ::getuid()), "");

    // A folder above the script writable by the group.
    ::chmod(root.resources().toUtf8().constData(), 0775);
    // Mode 0775 sets the group write bit on a parent folder, while the script's own mode stays as
    // it was. The refusal therefore comes from the walk upwards.
    EXPECT_NE(VXUninstallManager::UnsafePathReason(root.scriptPath(), ::getuid()), "");
    const auto refused = m.RunUninstallScript();
    ASSERT_TRUE(refused.has_value());
    // No recorded call means the refusal happened before the runner was asked.
    EXPECT_TRUE(runner.Calls().empty());
    ::chmod(root.resources().toUtf8().constData(), 0755);

    // The script itself writable by others, or a link to a script elsewhere.
    ::chmod(root.scriptPath().toUtf8().constData(), 0757);
    // Mode 0757 sets the write bit for others on the script itself.
    EXPECT_NE(VXUninstallManager::UnsafePathReason(root.scriptPath(), ::getuid()), "");
    ::chmod(root.scriptPath().toUtf8().constData(), 0755);
    const QString link = root.dir.path() + "/link.sh";
    ::symlink(root.scriptPath().toUtf8().constData(), link.toUtf8().constData());
    // The target has acceptable modes again, so the link alone is the reason for the refusal.
    EXPECT_NE(VXUninstallManager::UnsafePathReason(link, ::getuid()), "");
    // Another owner than the trusted one (and not root).
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(root.scriptPath().toUtf8().constData(), 12345, 12345), 0);
        EXPECT_NE(VXUninstallManager::UnsafePathReason(root.scriptPath(), 0), "");
    }
}

} // namespace
} // namespace vx::removaltool
