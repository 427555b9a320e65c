#include "tools/foundation/BaseClass/vxapp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tools/foundation/BaseClass/systeminfo.h"

namespace vx::foundation {
namespace {

// Translators and queued calls need an application object, so the fixture asks for this one before
// each test; repeated calls return the same object.
QCoreApplication& App()
{
    // QCoreApplication keeps a reference to argc and uses argv during its whole life, so both are
    // static. The object is never deleted, which avoids teardown at program exit.
    static int argc = 1;
    static char name[] = "foundation_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// A resource folder on disk: language folders holding a copy of the test
// table, plus plain files.
struct Resources
{
    // The folder is deleted with this object, so it must outlive each VXApp that still searches
    // it.
    QTemporaryDir dir;
    explicit Resources(const QStringList& languages, const QStringList& files = {})
    {
        for (const QString& lang : languages) {
            QDir(dir.path()).mkpath(lang);
            // There are two source tables: languages beginning with "zh" get the Chinese one, the
            // rest the English one. A "de" folder thus holds English text and serves to check the
            // choice of folder, not the wording.
            const QString src =
                QStringLiteral(":/vxtest/lang/%1/Localizable.qm")
                    .arg(lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh-Hans")
                                                              : QStringLiteral("en"));
            QFile::copy(src,
                        dir.path() + QLatin1Char('/') + lang + QStringLiteral("/Localizable.qm"));
        }
        for (const QString& f : files) {
            QFile file(dir.path() + QLatin1Char('/') + f);
            // Opening for writing is enough to create the empty file; the QFile destructor closes
            // it.
            file.open(QIODevice::WriteOnly);
        }
    }
    QString path() const { return dir.path(); }
};

struct AppFixture : ::testing::Test
{
    // A logger for each test, so lines from another test cannot satisfy Logged().
    Logger log;
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    AppFixture()
    {
        App();
        log.AddSink(sink);
    }
    // Sources not set here stay empty, and VXApp then answers with null strings or does nothing.
    // The locale lambdas capture copies, so the Env may outlive the arguments.
    VXApp::Env Env(const QString& root, QString code, QStringList preferred = {})
    {
        VXApp::Env env;
        env.resourceRoot = root;
        env.localeLanguageCode = [code] { return code; };
        env.preferredLanguages = [preferred] { return preferred; };
        env.log = &log;
        return env;
    }
    // Compares whole lines, not parts of them.
    bool Logged(const QString& text) const
    {
        for (const QString& t : sink->Texts())
            if (t == text)
                return true;
        return false;
    }
};

TEST_F(AppFixture, LanguageChoiceFromLocaleAndPreferredLists)
{
    Resources res({"en", "zh-Hans", "zh-Hant"});
    struct Case
    {
        QString code;
        QStringList preferred;
        QString expected;
    };
    // The Chinese rows cover a script behind a foreign first entry, a region without script, two
    // Chinese entries where the first wins, and none at all. "fr" has no folder here, and an empty
    // code is the error case.
    const Case cases[] = {
        {"zh", {"en-US", "zh-Hant-TW"}, "zh-Hant"},
        {"zh", {"zh-CN"}, "zh-Hans"},
        {"zh", {"zh-HK"}, "zh-Hant"},
        {"zh", {"zh-Hans-SG", "zh-Hant"}, "zh-Hans"},
        {"zh", {"en-US"}, "en"},
        {"en", {}, "en"},
        {"fr", {"fr-FR"}, "en"},
        {"", {}, "en"},
    };
    for (const Case& c : cases) {
        VXApp app(Env(res.path(), c.code, c.preferred));
        EXPECT_EQ(app.currentLocale(), c.expected)
            << c.code.toStdString() << " " << c.preferred.join(',').toStdString();
    }
    // The sink keeps the lines of every case above, so these checks do not depend on which case
    // ran last.
    EXPECT_TRUE(Logged("Error LanguageCode"));
    EXPECT_TRUE(Logged("OS Language:fr, App Lang:en"));
    EXPECT_TRUE(Logged("App Language:zh-Hant"));
    EXPECT_TRUE(Logged("NSLocaleLanguageCode:zh"));
}

TEST_F(AppFixture, AppLanguageAttachesTheFolderAndRemembersIt)
{
    Resources res({"en", "de", "zh-Hans"});
    VXApp app(Env(res.path(), "de"));
    EXPECT_EQ(app.appLanguage(), "de");
    EXPECT_EQ(app.bundle().AttachedLanguage(), "de");
    EXPECT_EQ(app.appLanguage(), "de"); // kept: no second choice
    // The first call logs the locale code and the chosen language. A second search would have
    // logged both again, making four.
    EXPECT_EQ(sink->Texts().size(), 2u);

    // Region and script are both present in "zh-Hans-CN"; the script decides and names the folder.
    VXApp zh(Env(res.path(), "zh", {"zh-Hans-CN"}));
    EXPECT_EQ(zh.appLanguage(), "zh-Hans");
    EXPECT_EQ(zh.bundle().localizedString("Next"), QString::fromUtf8("下一步"));
    // A key without translation gives the supplied fallback, or the key itself when there is none.
    EXPECT_EQ(zh.bundle().localizedString("missing key", "fallback", "Localizable"), "fallback");
    EXPECT_EQ(zh.bundle().localizedString("missing key"), "missing key");
}

TEST_F(AppFixture, AppLanguageFallsBackToEnglish)
{
    // "de" begins the top-level name "defaults.json", which is no language
    // folder: currentLocale answers de, appLanguage attaches en.
    Resources res({"en"}, {"defaults.json"});
    // The plain file satisfies the prefix test in currentLocale, but appLanguage finds no folder
    // with a table for "de" and takes "en".
    VXApp app(Env(res.path(), "de"));
    EXPECT_EQ(app.currentLocale(), "de");
    EXPECT_EQ(app.appLanguage(), "en");
    EXPECT_EQ(app.bundle().localizedString(QString::fromUtf8("继续卸载")), "Continue uninstalling");

    // No language folder at all: nothing attached, retried on the next call.
    Resources empty({});
    // "en" is the answer even without resources, yet attaching it fails, so appLanguage returns an
    // empty string and texts stay as their keys.
    VXApp bare(Env(empty.path(), "en"));
    EXPECT_EQ(bare.appLanguage(), QString());
    EXPECT_EQ(bare.bundle().localizedString("Next"), "Next");
    QDir(empty.path()).mkpath("en");
    QFile::copy(":/vxtest/lang/en/Localizable.qm", empty.path() + "/en/Localizable.qm");
    // The same object succeeds once the folder exists, which shows that the failure above was not
    // remembered.
    EXPECT_EQ(bare.appLanguage(), "en");
}

TEST_F(AppFixture, ShowLanguageAttachesReplacesAndDetaches)
{
    LanguageBundle bundle(":/vxtest/lang", nullptr);
    EXPECT_TRUE(bundle.showLanguage("zh-Hans"));
    EXPECT_EQ(bundle.localizedString("Next"), QString::fromUtf8("下一步"));
    // Installed into the application too, so translate() and forms follow.
    EXPECT_EQ(QCoreApplication::translate("Localizable", "Next"), QString::fromUtf8("下一步"));
    // A refused language also removes the one attached before, so the Chinese text gives way to
    // the key.
    EXPECT_FALSE(bundle.showLanguage("fr"));
    EXPECT_EQ(bundle.localizedString("Next"), "Next");
    EXPECT_TRUE(bundle.showLanguage("en"));
    EXPECT_EQ(bundle.localizedString("Next"), "Next");
    // "Next" reads the same with and without the English table; this key tells the two apart.
    EXPECT_EQ(bundle.localizedString(QString::fromUtf8("继续卸载")), "Continue uninstalling");
    EXPECT_FALSE(bundle.showLanguage(QString()));
    EXPECT_EQ(bundle.AttachedLanguage(), QString());
    // The path would lead back to an existing folder, but it is not accepted as a language name.
    EXPECT_FALSE(bundle.showLanguage("../lang/en"));
}

TEST_F(AppFixture, SetAppLanguageReordersAppleLanguages)
{
    QTemporaryDir dir;
    QSettings settings(dir.path() + "/prefs.ini", QSettings::IniFormat);
    LanguageBundle bundle(":/vxtest/lang", &settings);
    const QStringList start = {"zh-Hans-CN", "en-US"};
    struct Case
    {
        QString code;
        QStringList expected;
    };
    // "en" moves the matching "en-US" to the front, "ja" matches nothing and is put in front, and
    // an entry already first leaves the order alone.
    const Case cases[] = {
        {"en", {"en-US", "zh-Hans-CN"}},
        {"ja", {"ja", "zh-Hans-CN", "en-US"}},
        {"zh-Hans-CN", {"zh-Hans-CN", "en-US"}},
    };
    for (const Case& c : cases) {
        // Each case stores its result, so the starting list is written again first.
        settings.setValue("AppleLanguages", start);
        EXPECT_EQ(bundle.setAppLanguage(c.code), c.expected) << c.code.toStdString();
        EXPECT_EQ(settings.value("AppleLanguages").toStringList(), c.expected);
    }
    settings.setValue("AppleLanguages", start);
    // A null code changes nothing: the stored list comes back as it was, and a missing setting is
    // not created.
    EXPECT_EQ(bundle.setAppLanguage(QString()), start);
    settings.remove("AppleLanguages");
    bundle.setAppLanguage(QString());
    EXPECT_FALSE(settings.contains("AppleLanguages"));
}

TEST_F(AppFixture, SetAppLanguageOfTheApplicationObject)
{
    Resources res({"en", "zh-Hans"});
    VXApp app(Env(res.path(), "en"));
    // Only spaces count as no language, so the next line still chooses from the locale.
    app.setAppLanguage("  ");
    EXPECT_EQ(app.appLanguage(), "en");
    app.setAppLanguage("zh-Hans");
    EXPECT_EQ(app.appLanguage(), "zh-Hans");
    app.setAppLanguage("fr"); // refused: nothing remembered, chosen again on the next call
    EXPECT_EQ(app.bundle().AttachedLanguage(), QString());
    EXPECT_EQ(app.appLanguage(), "en");
}

TEST_F(AppFixture, RssiQualityAndSecurityModeTables)
{
    // Pairs around both limits: -100 and -50 take the fixed results, while -99 and -51 still go
    // through the formula, 2 * -99 + 200 = 2 and 2 * -51 + 200 = 98.
    const std::pair<std::int64_t, std::int64_t> rssi[] = {{-100, 0}, {-99, 2},   {-75, 50},
                                                          {-51, 98}, {-50, 100}, {-20, 100}};
    for (auto [in, out] : rssi)
        EXPECT_EQ(VXApp::_qualityStringWithRSSI(in), out) << in;
    // Takes the ends of the ranges and the value 6 between them, which belongs with 1. 14, -1 and
    // the largest integer fall through to 6.
    const std::pair<std::int64_t, std::int64_t> modes[] = {{0, 0},  {1, 1},  {6, 1},        {2, 2},
                                                           {5, 2},  {7, 2},  {13, 2},       {14, 6},
                                                           {-1, 6}, {99, 6}, {INT64_MAX, 6}};
    for (auto [in, out] : modes)
        EXPECT_EQ(VXApp::intNumberForSecurityMode(in), out) << in;
}

TEST_F(AppFixture, BundleVersionsAndSystemDescription)
{
    VXApp::Env env = Env(QString(), "en");
    env.bundleInfo = [](const QString& key) {
        if (key == "CFBundleShortVersionString")
            return QString("2.0");
        if (key == "CFBundleVersion")
            return QString("7");
        return QString();
    };
    env.systemProfile = [] {
        // Holds the lines the parser has to sort out: a heading without value, a value with
        // further colons, a doubled key whose first value counts, and a value of spaces only.
        return QString("Hardware:\n\n    Model Name: Test Box\n    Boot Time: 08:09:10\n"
                       "System Version: Debian 12\nSystem Version: second\n    Empty:   \n");
    };
    env.processOsVersion = [] { return QString("fallback"); };
    VXApp app(env);
    EXPECT_EQ(app.appFullVersion(), "2.0 (7)");
    const auto info = app.deviceInfo();
    EXPECT_EQ(info.value("Model Name"), "Test Box");
    EXPECT_FALSE(info.contains("Boot Time"));
    EXPECT_FALSE(info.contains("Empty"));
    EXPECT_FALSE(info.contains("Hardware"));
    // The profile wins although the fallback source is set.
    EXPECT_EQ(app.systemVersion(), "Debian 12");

    VXApp::Env bare = Env(QString(), "en");
    bare.systemProfile = [] { return QString(); };
    bare.processOsVersion = [] { return QString("fallback"); };
    // With an empty profile the fallback is used.
    EXPECT_EQ(VXApp(bare).systemVersion(), "fallback");
}

TEST_F(AppFixture, SystemProfileOfThisMachineParses)
{
    QTemporaryDir etc;
    QFile os(etc.path() + "/os-release");
    os.open(QIODevice::WriteOnly);
    os.write("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // Closing flushes the text to disk before the profile code reads the folder.
    os.close();
    const auto info = ParseProfile(SystemProfileText(etc.path()));
    EXPECT_EQ(info.value("System Version"), "Debian GNU/Linux 12 (bookworm)");
    // Kernel and computer name come from the machine running the test, so only their form can be
    // checked.
    EXPECT_TRUE(info.value("Kernel Version").startsWith("Linux"));
    EXPECT_FALSE(info.value("Computer Name").isEmpty());
}

TEST_F(AppFixture, SystemLogAndFarewell)
{
    Resources res({"en"});
    VXApp::Env env = Env(res.path(), "en");
    env.systemProfile = [] { return QString("System Version: Debian 12\n"); };
    env.bundleInfo = [](const QString& key) {
        return key == "CFBundleVersion" ? QString("7") : QString("1.0");
    };
    int terminated = 0;
    // Counts calls instead of leaving an event loop, so the test process goes on after vx_exitApp.
    env.terminate = [&] { ++terminated; };
    VXApp app(env);
    app.vx_systemLog();
    EXPECT_TRUE(Logged("System Version: Debian 12"));
    EXPECT_TRUE(Logged("App Version: 1.0 (7)"));
    EXPECT_TRUE(Logged("Local Language: en"));
    // Drops the start lines; the ten messages counted below are then the banner alone.
    sink->Clear();
    app.vx_exitApp();
    EXPECT_EQ(terminated, 1);
    const auto msgs = sink->Messages();
    ASSERT_EQ(msgs.size(), 10u);
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].flag, kLogWarning);
        EXPECT_EQ(msgs[i].message, ByeByeBanner()[static_cast<int>(i)]);
    }
    // The loop compares the log with ByeByeBanner itself; this literal also pins one line of its
    // content, backslashes included.
    EXPECT_EQ(msgs[2].message,
              QString::fromUtf8("║      |  _ \\             |  _ \\                 ║"));
}

TEST_F(AppFixture, WifiStateFromTheWlanLayer)
{
    vx::wlan::FakeWlan wlan;
    VXApp::Env env = Env(QString(), "en");
    env.wlan = &wlan;
    VXApp app(env);
    // The fake has no state yet, so the method returns early and currentInterface stays unset.
    app.checkPcNetState(); // no interface: nothing changes
    EXPECT_FALSE(app.currentInterface().has_value());
    wlan.state = vx::wlan::WlanState{
        "wlan0", true, "Home Net", -75, vx::wlan::kBand5GHz, vx::wlan::kSecurityWPA2Personal};
    app.checkPcNetState();
    EXPECT_TRUE(app.powerOnWifi);
    EXPECT_TRUE(app.isMacWiFiConnected);
    EXPECT_EQ(app.selectedSSID, "Home Net");
    // 2 * -75 + 200 = 50.
    EXPECT_EQ(app.selectedRssi, 50);
    // The reported mode 4 is kept as it is; intNumberForSecurityMode would have made it 2.
    EXPECT_EQ(app.secureWifi, 4);
    EXPECT_EQ(app.selectedAuthMode, 4);
    EXPECT_EQ(app.channelWifi, 2);
    EXPECT_TRUE(Logged(QString::fromUtf8("isMacWiFiConnected:\u2705")));
    // The adapter stays powered, but without a network name it does not count as connected.
    wlan.state->ssid.clear();
    app.checkPcNetState();
    EXPECT_FALSE(app.isMacWiFiConnected);
}

TEST_F(AppFixture, SavedPasswordLookup)
{
    vx::keychain::FakeKeychain keychain;
    keychain.Add("AirPort", "Home Net", "pa ss");
    VXApp::Env env = Env(QString(), "en");
    env.keychain = &keychain;
    VXApp app(env);

    // A value no lookup returns, which tells "not called yet" from an empty answer.
    QString got = "unset";
    app.pwdBySSID(std::nullopt, [&](const QString& pw) { got = pw; });
    EXPECT_EQ(got, ""); // at once, on this thread

    got = "unset";
    app.pwdBySSID(QString("Home Net"), [&](const QString& pw) { got = pw; });
    EXPECT_EQ(got, "unset"); // queued to the event loop
    // Runs the queued lookup and, within it, the callback.
    QCoreApplication::processEvents();
    EXPECT_EQ(got, "pa ss");
    EXPECT_EQ(app.selectedPassword, "pa ss");

    struct Case
    {
        int status;
        QString line;
    };
    // Two statuses have lines of their own; any other failure, such as a missing item, gets the
    // general line with its code.
    const Case cases[] = {
        {vx::keychain::kAuthFailed, QString::fromUtf8("鉴权失败，请检查密码")},
        {vx::keychain::kUserCanceled, QString::fromUtf8("用户取消了鉴权")},
        {vx::keychain::kItemNotFound, QString::fromUtf8("获取密码失败，错误代码: -25300")},
    };
    for (const Case& c : cases) {
        keychain.FailWith(c.status);
        // Reset for each case, so the empty string below proves that the callback ran on failure
        // too.
        got = "unset";
        app.pwdBySSID(QString("Home Net"), [&](const QString& pw) { got = pw; });
        QCoreApplication::processEvents();
        EXPECT_EQ(got, "");
        EXPECT_TRUE(Logged(c.line)) << c.line.toStdString();
    }
    // Covers every line collected so far, from the successful lookup as well as the failed ones.
    for (const QString& t : sink->Texts())
        EXPECT_FALSE(t.contains("pa ss")); // the password never reaches the log

    // Status 0 lets the fake answer with the stored item again.
    keychain.FailWith(0);
    app.selectedSSID = "Home Net";
    // Takes the network name from selectedSSID and leaves the answer in selectedPassword, again
    // only after the event loop has run.
    app.fetchWIFIPWD();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.selectedPassword, "pa ss");
}

} // namespace
} // namespace vx::foundation
