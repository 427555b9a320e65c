// The twainds bundle as a TWAIN host meets it: through the source manager
// and the twainhost program, its identity, the cross-host token on open and
// close, the host-dependent listing, and the texts it ships.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/twain/bundle.h"
#include "tests/twainhost/session.h"

namespace {

// Exercises the bundle in three ways: in process through a twainhost session, in a child process
// through the twainhost program, and by reading its resources directly. The global environment
// runs before the tests and prepares a temporary root whose sources folder holds just a link to
// the bundle under test. The token semaphore is the state the tests share: a session that opens
// the source raises it and closing lowers it, so the tests accept either a missing semaphore or a
// zero count when no source is open.
constexpr char kName[] = "Varnix KS875 Series TWAIN";

// One root for the whole program: the bundle reads VX_ROOT once, when it is
// first used, and the test must find the same token file.
class Root : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/vxtwainbundle.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("VX_ROOT", root.c_str(), 1);
        // The environment variable reaches the bundle; this call sets the same root for the test's
        // own path lookups, so that TokenValue looks at the token the bundle counts.
        vx::paths::SetRoot(root);
        sources = root + "/sources";
        ASSERT_TRUE(vx::paths::MakeDirs(sources));
        ASSERT_EQ(::symlink(VX_TWAINDS_BUNDLE, (sources + "/twainds.ds").c_str()), 0);
        ::setenv("VX_TWAIN_SOURCES", sources.c_str(), 1);
    }
    void TearDown() override
    {
        // System V semaphores outlive the process, so it is removed explicitly, and before the
        // root goes, because it is looked up through the token path.
        const int id = tokenSemaphore(tokenPath(kProjectNumber));
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        // rm does not follow the link in the sources folder, so the built bundle itself survives.
        std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string root, sources;
};
// Registered during static initialisation, before the tests run. Googletest owns and deletes the
// object; this pointer only lets tests read the root path.
Root* const g_root = static_cast<Root*>(::testing::AddGlobalTestEnvironment(new Root));

// Gives the current count, or -1 when there is no semaphore to read.
int TokenValue()
{
    const int id = tokenSemaphore(tokenPath(kProjectNumber));
    return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
}

TEST(TwaindsBundle, ListsItselfWithItsIdentity)
{
    twainhost::Session session;
    ASSERT_TRUE(session.OpenDsm()) << session.error();
    const auto sources = session.ListSources();
    ASSERT_EQ(sources.size(), 1u) << session.error();
    const TW_IDENTITY& id = sources[0];
    EXPECT_EQ(PascalText(id.ProductName), kName);
    EXPECT_EQ(PascalText(id.ProductFamily), kName);
    EXPECT_EQ(PascalText(id.Manufacturer), "Varnix Co., Ltd.");
    EXPECT_EQ(PascalText(id.Version.Info), "1.0.0.8");
    EXPECT_EQ(id.Version.MajorNum, 1);
    EXPECT_EQ(id.Version.MinorNum, 17);
    EXPECT_EQ(id.Version.Language, 13);
    EXPECT_EQ(id.Version.Country, 1);
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 9);
    EXPECT_EQ(id.SupportedGroups, DG_CONTROL | DG_IMAGE);
}

TEST(TwaindsBundle, OpeningAndClosingCountTheToken)
{
    twainhost::Session session;
    ASSERT_TRUE(session.OpenDsm());
    // -1 if nothing has created the semaphore yet, 0 if an earlier open and close left it behind.
    EXPECT_LE(TokenValue(), 0);
    ASSERT_TRUE(session.OpenSource(kName)) << session.error();
    EXPECT_EQ(TokenValue(), 1);
    ASSERT_TRUE(session.CloseSource()) << session.error();
    // Exactly 0, not -1: closing takes the count back but leaves the semaphore in place.
    EXPECT_EQ(TokenValue(), 0);
}

TEST(TwaindsBundle, ImagesWaitForAScanAndTheStatusIsReadOnce)
{
    twainhost::Session session;
    ASSERT_TRUE(session.OpenDsm());
    ASSERT_TRUE(session.OpenSource(kName));
    TW_IMAGEINFO info{};
    EXPECT_EQ(session.Call(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(session.SourceCondition(), TWCC_SEQERROR);
    // The first query returned the sequence error and cleared it, so the second finds success.
    EXPECT_EQ(session.SourceCondition(), TWCC_SUCCESS); // read once
    EXPECT_EQ(session.Call(true, DG_AUDIO, DAT_NULL, MSG_GET, nullptr), TWRC_SUCCESS);
    TW_IDENTITY again{};
    EXPECT_EQ(session.Call(true, DG_CONTROL, DAT_IDENTITY, MSG_GET, &again), TWRC_SUCCESS);
    EXPECT_EQ(PascalText(again.ProductName), kName);
}

// Runs the twainhost program to its end and returns its output, with the exit status in *status.
// Error output is captured only when withErrors is set.
std::string RunTwainhost(const std::vector<std::string>& args, int* status, bool withErrors = false)
{
    std::vector<std::string> argv{VX_TWAINHOST};
    argv.insert(argv.end(), args.begin(), args.end());
    vx::process::RunOptions options;
    options.captureStderr = withErrors;
    const auto run = vx::process::RunArgv(argv, options);
    *status = run.status;
    return run.output;
}

TEST(TwaindsBundle, TwainhostListsIt)
{
    int status = -1;
    const std::string out = RunTwainhost({"--list"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string(kName) + "\tVarnix Co., Ltd.\t1.0.0.8\tprotocol 1.9\n");
}

// The installed bundle as a user meets it without a scanner: the scan
// without the window cannot start, the user reads why, and the source
// closes cleanly.
TEST(TwaindsBundle, TwainhostWithoutAScannerSaysSo)
{
    int status = -1;
    const std::string out = RunTwainhost(
        {"--source", kName, "--out", g_root->root + "/out", "--mode", "gray"}, &status, true);
    EXPECT_EQ(status, 2);
    const auto bundle = vx::twain::Bundle::Open(VX_TWAINDS_BUNDLE);
    ASSERT_TRUE(bundle);
    const std::string said = bundle->LocalizedString("MESSAGE_TITLE", "", "StringTable") + ": " +
                             bundle->LocalizedString("POWER_OFF", "", "StringTable");
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_NE(out.find("condition code 11"), std::string::npos) << out;
    // The failed scan must still give back its count, or the token would stay raised after the
    // child has ended.
    EXPECT_LE(TokenValue(), 0);
}

TEST(TwaindsBundle, AnExactScanHostDoesNotGetItsIdentity)
{
    int status = -1;
    // The identifier matches despite its capitals and the text around the name. The host sees an
    // empty list, not an error, hence status 0.
    EXPECT_EQ(RunTwainhost({"--list", "--bundle-id", "com.example.EXACTSCAN.app"}, &status), "");
    EXPECT_EQ(status, 0);
    // The counter-check: with no bundle id the source is listed, so the empty output above comes
    // from the host's identifier.
    EXPECT_NE(RunTwainhost({"--list", "--bundle-id", ""}, &status), "");
}

TEST(TwaindsBundle, ShipsTextsForEveryMessageAndAHelpPage)
{
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LANGUAGE");
    const auto bundle = vx::twain::Bundle::Open(VX_TWAINDS_BUNDLE);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Identifier(), "com.varnix.twain.qd7176");
    EXPECT_EQ(bundle->ExecutablePath(), std::string(VX_TWAINDS_BUNDLE) + "/Contents/MacOS/twainds");
    std::vector<std::string> keys{"MESSAGE_TITLE"};
    for (int i = 0; i <= 22; ++i) {
        // Numbers in the range without a key are skipped.
        if (MessageKey(i))
            keys.emplace_back(MessageKey(i));
    }
    for (int code = 501; code <= 520; ++code)
        keys.emplace_back(ScanResultKey(code, false));
    // A non-fatal check, so one run names every key whose text is missing.
    for (const std::string& key : keys)
        EXPECT_NE(bundle->LocalizedString(key, "", "StringTable"), "") << key;
    EXPECT_NE(bundle->PathForResource("index", "html", "WebHelp"), "");
}

} // namespace
