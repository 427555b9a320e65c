// The source manager stand-in with the test data sources: listing, opening,
// routing, callbacks from a source's thread delivered on the host's main
// loop, the errors, the host's bundle identifier and the call recorder.
#include "platform/twain/dsm.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/twain/plist.h"

namespace {

// The five vectors run in parallel: HostCallback appends one element to each, so index i in all of
// them describes the i-th delivery.
struct CallbackLog
{
    std::vector<TW_UINT16> messages;
    std::vector<std::string> origins;
    std::vector<std::thread::id> threads;
    std::vector<TW_MEMREF> refCons;
    std::vector<TW_UINT16> dats;
};
// Global because the source manager is handed a bare function pointer, which has no test object to
// write to. SetUp empties it, so the deliveries of one test don't count in the next.
CallbackLog g_callbacks;

// Stands in for the host's callback that Register installs. The origin is the source that sent the
// message, and data holds the RefCon given at registration. The thread is noted so that a test can
// prove on which one the delivery ran.
TW_UINT16 HostCallback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                       TW_UINT16 msg, TW_MEMREF data)
{
    EXPECT_EQ(dg, DG_CONTROL);
    EXPECT_NE(dest, nullptr);
    g_callbacks.messages.push_back(msg);
    g_callbacks.origins.emplace_back(PascalText(origin->ProductName));
    g_callbacks.threads.push_back(std::this_thread::get_id());
    g_callbacks.refCons.push_back(data);
    g_callbacks.dats.push_back(dat);
    return TWRC_SUCCESS;
}

// A snapshot: the count is taken once, and calls recorded after that are not in the result.
// Records are in the order they were written, so a test can index from the end.
std::vector<VXDSM_Record> Records()
{
    std::vector<VXDSM_Record> out(VXDSM_RecordCount());
    for (std::size_t i = 0; i < out.size(); ++i)
        VXDSM_GetRecord(i, &out[i]);
    return out;
}

// Gives each test a source folder of its own and a source manager put back to its start. The state
// behind DSM_Entry belongs to the process, not to the fixture, so both SetUp and TearDown reset
// it. The source manager is left closed; a test opens it itself, which lets the sequence errors
// before opening be tested too.
class SourceManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXDSM_Reset();
        g_callbacks = {};
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vxdsm.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        const std::string built = VX_TWAIN_TEST_SOURCES;
        for (const char* name : {"a-test.ds", "b-test.ds", "c-test.ds"})
            ASSERT_EQ(::symlink((built + "/" + name).c_str(), (m_folder + "/" + name).c_str()), 0);
        // Folders the source manager must pass over.
        ::mkdir((m_folder + "/broken.ds").c_str(), 0755);
        ::mkdir((m_folder + "/nolib.ds").c_str(), 0755);
        ::mkdir((m_folder + "/nolib.ds/Contents").c_str(), 0755);
        // This bundle goes one step further than broken.ds: its Info.plist can be read, but the
        // executable it names does not exist. The dictionary takes over the string node, so only
        // the dictionary is owned here.
        vx::twain::PlistPtr info(plist_new_dict());
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleExecutable",
                            plist_new_string("missing"));
        ASSERT_TRUE(vx::twain::WritePlistFile(m_folder + "/nolib.ds/Contents/Info.plist",
                                              static_cast<plist_t>(info.get())));
        // Has the right suffix but is a regular file, so a listing that looked only at names would
        // trip over it.
        std::ofstream(m_folder + "/file.ds") << "not a folder";
        ::mkdir((m_folder + "/other").c_str(), 0755);
        // Must come after VXDSM_Reset, which forgets the folder setting. Switching the recorder on
        // also clears it, so the records start with the test's own calls.
        VXDSM_SetSourceFolder(m_folder.c_str());
        VXDSM_SetRecording(1);
        SetPascal(m_app.ProductName, "Test Host");
        SetPascal(m_app.Manufacturer, "VX Tests");
        m_app.ProtocolMajor = 1;
        m_app.ProtocolMinor = 9;
        m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    }
    void TearDown() override
    {
        // Closes whatever a test left open, also one that stopped at a failed assertion, before
        // the folder is removed.
        VXDSM_Reset();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        return DSM_Entry(&m_app, dest, dg, dat, msg, data);
    }
    // Without a destination this asks the source manager for its condition code, with one it asks
    // that source. Reading the source manager's code resets it to TWCC_SUCCESS, so a test gets one
    // look per failure and must take it before the next check.
    TW_UINT16 Condition(pTW_IDENTITY dest = nullptr)
    {
        TW_STATUS status{};
        EXPECT_EQ(Call(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    void OpenDsm() { ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), 0); }
    // Opens by ProductName, since the Id is still null. The returned identity carries the Id that
    // the source manager filled in, and tests pass it as the destination of later calls.
    TW_IDENTITY Open(const char* name)
    {
        TW_IDENTITY id{};
        SetPascal(id.ProductName, name);
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS) << name;
        return id;
    }
    void Register(TW_IDENTITY* source, TW_UINT32 refCon)
    {
        TW_CALLBACK cb{};
        // The record stores the callback as a TW_MEMREF, hence the cast from a function pointer.
        cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&HostCallback);
        cb.RefCon = refCon;
        ASSERT_EQ(Call(source, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &cb), 0);
    }
    TW_UINT16 Enable(TW_IDENTITY* source)
    {
        TW_USERINTERFACE ui{};
        return Call(source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }

    std::string m_folder;
    TW_IDENTITY m_app{};
};

TEST_F(SourceManager, ListsTheBundlesInNameOrderAndPassesOverTheRest)
{
    OpenDsm();
    EXPECT_NE(m_app.Id, nullptr); // the host's Id is assigned
    std::vector<std::string> names;
    std::vector<TW_MEMREF> ids;
    TW_IDENTITY id{};
    // The same record is passed to each step and overwritten by it, so name and Id are copied out
    // before MSG_GETNEXT. The loop ends on any code but success; the check after it tells the end
    // of the list from a failure.
    TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    while (rc == TWRC_SUCCESS) {
        names.emplace_back(PascalText(id.ProductName));
        ids.push_back(id.Id);
        rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    // The order is that of the folder names a-test.ds, b-test.ds and c-test.ds. Sorted by
    // ProductName, "Closing Test Source" would come first.
    const std::vector<std::string> want = {"VX Test Source", "Other Test Source",
                                           "Closing Test Source"};
    EXPECT_EQ(names, want);
    EXPECT_NE(ids[0], ids[1]);
    TW_IDENTITY def{};
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_SUCCESS);
    EXPECT_EQ(PascalText(def.ProductName), "VX Test Source");
    // The default is the first source listed and has the same Id in both answers, so an Id from
    // the listing can be used for opening.
    EXPECT_EQ(def.Id, ids[0]);
}

TEST_F(SourceManager, AnEmptyFolderListsNothing)
{
    VXDSM_SetSourceFolder((m_folder + "/other").c_str());
    OpenDsm();
    TW_IDENTITY id{};
    // An empty list is not an error for MSG_GETFIRST, which reports its end at once.
    // MSG_GETDEFAULT has to name a source, so it fails with TWCC_NODS.
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_ENDOFLIST);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
}

TEST_F(SourceManager, TheFolderComesFromTheEnvironmentUnlessSet)
{
    // Removes the folder set by SetUp, which would otherwise win over the environment variable.
    VXDSM_SetSourceFolder(nullptr);
    ::setenv("VX_TWAIN_SOURCES", "/some/where", 1);
    char buffer[64];
    // The length leaves out the terminator: "/some/where" has 11 characters.
    EXPECT_EQ(VXDSM_SourceFolder(buffer, sizeof buffer), 11u);
    EXPECT_STREQ(buffer, "/some/where");
    ::unsetenv("VX_TWAIN_SOURCES");
    // The variable is gone and no folder is set, so this answer must come from the installed
    // default. It also shows that the earlier value was not kept.
    VXDSM_SourceFolder(buffer, sizeof buffer);
    EXPECT_STRNE(buffer, "/some/where");
}

TEST_F(SourceManager, TripletsReachTheOpenSourceAndItsHandlesAreOurs)
{
    OpenDsm();
    TW_IDENTITY source = Open("Other Test Source");
    EXPECT_NE(source.Id, nullptr);
    EXPECT_EQ(PascalText(source.ProductName), "Other Test Source");
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_PIXELTYPE;
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    ASSERT_EQ(cap.ConType, TWON_ENUMERATION);
    // The source allocated the container; the host measures and frees it.
    EXPECT_EQ(GetHandleSize(cap.hContainer), 3 * 2 + 20);
    DisposeHandle(cap.hContainer);
    EXPECT_EQ(MemError(), noErr);

    const auto records = Records();
    ASSERT_GE(records.size(), 2u);
    // The routed call finishes inside the host's call and is recorded first, so it is the last but
    // one and the host's own call is the last.
    const VXDSM_Record& routed = records[records.size() - 2];
    EXPECT_EQ(routed.kind, VXDSM_TO_SOURCE);
    EXPECT_STREQ(routed.origin, "Test Host");
    EXPECT_STREQ(routed.dest, "Other Test Source");
    EXPECT_EQ(routed.dat, DAT_CAPABILITY);
    EXPECT_EQ(records.back().kind, VXDSM_HOST_CALL);

    // The source is closed before the source manager, which refuses to close while a source is
    // open.
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
}

TEST_F(SourceManager, OpeningWithoutANameTakesTheDefault)
{
    OpenDsm();
    TW_IDENTITY id{};
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
    EXPECT_EQ(PascalText(id.ProductName), "VX Test Source");
}

TEST_F(SourceManager, ErrorsOutOfSequenceAndForBadDestinations)
{
    TW_IDENTITY id{};
    TW_STATUS status{};
    // Not open yet: nothing works, not even the status.
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    OpenDsm();
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    // The check before this one has already fetched the TWCC_SEQERROR, so a second read finds
    // nothing.
    EXPECT_EQ(Condition(), TWCC_SUCCESS); // read once
    TW_IDENTITY stranger{};
    // An Id that was not handed out by the source manager; it stands for a destination that is not
    // an open source.
    stranger.Id = reinterpret_cast<TW_MEMREF>(std::uintptr_t(999));
    EXPECT_EQ(Call(&stranger, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADDEST);

    TW_IDENTITY missing{};
    SetPascal(missing.ProductName, "No Such Source");
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &missing), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);

    TW_IDENTITY source = Open("VX Test Source");
    // A fresh identity without an Id, so the open source has to be recognised by its ProductName.
    TW_IDENTITY again{};
    SetPascal(again.ProductName, "VX Test Source");
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &again), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // Without a destination the source manager has to handle the triplet itself, and it knows no
    // image triplets. The status record only fills the data argument.
    EXPECT_EQ(Call(nullptr, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);

    // The source's own refusal travels back; its condition is the source's.
    TW_CAPABILITY cap{};
    cap.Cap = CAP_AUTHOR;
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(Condition(&source), TWCC_BADCAP);

    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    // The same stale identity gives two different codes: closing it again is out of sequence,
    // while using it as a destination is a bad destination.
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADDEST);
}

TEST_F(SourceManager, ANotificationFromTheSourcesThreadArrivesOnTheMainLoop)
{
    OpenDsm();
    // This source keeps no Id: the source manager knows it by its name.
    TW_IDENTITY source = Open("Other Test Source");
    Register(&source, 0xC0FFEE);
    ASSERT_EQ(Enable(&source), TWRC_SUCCESS);
    // The source's scan thread sends MSG_XFERREADY; nothing reaches the host
    // until its main loop runs.
    pollfd p{VXDSM_EventFd(), POLLIN, 0};
    // Waits up to five seconds for the source's thread to queue its message. poll only looks at
    // the descriptor, so the message is still there for the main loop.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(g_callbacks.messages.empty());
    // The join comes before the result is read, so the plain int needs no lock. The refused call
    // must leave the queue alone: the run on the main thread below still delivers one message.
    int fromWorker = 0;
    std::thread([&] { fromWorker = VXDSM_DispatchCallbacks(); }).join();
    EXPECT_EQ(fromWorker, -1);
    EXPECT_TRUE(g_callbacks.messages.empty());
    EXPECT_EQ(VXDSM_RunMainLoop(5000), 1);
    ASSERT_EQ(g_callbacks.messages.size(), 1u);
    EXPECT_EQ(g_callbacks.messages[0], MSG_XFERREADY);
    // The callback gets the notification as its message argument, with DAT_NULL as the data type.
    EXPECT_EQ(g_callbacks.dats[0], DAT_NULL);
    EXPECT_EQ(g_callbacks.origins[0], "Other Test Source");
    EXPECT_EQ(g_callbacks.threads[0], std::this_thread::get_id());
    EXPECT_EQ(g_callbacks.refCons[0], reinterpret_cast<TW_MEMREF>(std::uintptr_t(0xC0FFEE)));

    // The checks in the loop run only for matching records; the flags make the test fail when
    // there are none.
    bool sawWorkerCall = false, sawDelivery = false;
    for (const VXDSM_Record& r : Records()) {
        if (r.kind == VXDSM_SOURCE_CALL) {
            sawWorkerCall = true;
            EXPECT_EQ(r.onMainThread, 0);
            EXPECT_EQ(r.message, MSG_XFERREADY);
            EXPECT_EQ(r.result, TWRC_SUCCESS);
            EXPECT_STREQ(r.origin, "Other Test Source");
        }
        if (r.kind == VXDSM_CALLBACK_SENT) {
            sawDelivery = true;
            EXPECT_EQ(r.onMainThread, 1);
        }
    }
    EXPECT_TRUE(sawWorkerCall);
    EXPECT_TRUE(sawDelivery);
}

// A pump that stands for a source's window events: it counts its turns and
// waits on the event descriptor as told.
struct Pump
{
    int turns = 0;
    // Starts at a value that no test passes as a timeout, so an untouched field stands out.
    int lastTimeout = -2;
    // Static, so that it fits the plain function pointer type; the object comes back through user.
    static void Turn(int fd, int timeoutMs, void* user)
    {
        auto* self = static_cast<Pump*>(user);
        ++self->turns;
        self->lastTimeout = timeoutMs;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
    }
};

TEST_F(SourceManager, TheMainLoopWaitsThroughASourcesPump)
{
    OpenDsm();
    TW_IDENTITY source = Open("Other Test Source");
    Register(&source, 0x1);
    // The source manager keeps this address while the pump is installed, so the object must live
    // until the pump is taken out at the end of the test.
    Pump pump;
    VXDSM_SetMainLoopPump(&Pump::Turn, &pump);
    // Nothing waits: the pump's turn lasts the whole time given.
    EXPECT_EQ(VXDSM_RunMainLoop(10), 0);
    EXPECT_EQ(pump.turns, 1);
    EXPECT_EQ(pump.lastTimeout, 10);
    // A notification from the source's thread ends the wait early and is delivered.
    ASSERT_EQ(Enable(&source), TWRC_SUCCESS);
    // The full five seconds are only an upper limit: the pump's poll returns once the event
    // descriptor is readable, and the one message is delivered after that single turn.
    EXPECT_EQ(VXDSM_RunMainLoop(5000), 1);
    EXPECT_EQ(pump.turns, 2);
    ASSERT_EQ(g_callbacks.messages.size(), 1u);
    EXPECT_EQ(g_callbacks.messages[0], MSG_XFERREADY);
    // Without the pump the plain wait is back.
    VXDSM_SetMainLoopPump(nullptr, &pump);
    EXPECT_EQ(VXDSM_RunMainLoop(0), 0);
    EXPECT_EQ(pump.turns, 2);
}

TEST_F(SourceManager, ANotificationWithoutARegisteredCallbackIsRefused)
{
    OpenDsm();
    // Register is left out on purpose, so the source's notification finds no callback to go to.
    TW_IDENTITY source = Open("Closing Test Source");
    ASSERT_EQ(Enable(&source), TWRC_SUCCESS);
    TW_USERINTERFACE ui{};
    // Disabling joins the source's thread, so its call has happened.
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // Each source call overwrites the flag, so the last one recorded decides. If the source made
    // no call, it stays false and the test fails.
    bool refused = false;
    for (const VXDSM_Record& r : Records()) {
        if (r.kind == VXDSM_SOURCE_CALL) {
            refused = r.result == TWRC_FAILURE && r.condition == TWCC_SEQERROR &&
                      r.message == MSG_CLOSEDSREQ;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(VXDSM_RunMainLoop(0), 0);
}

TEST_F(SourceManager, ClosingTheSourceDropsItsWaitingNotifications)
{
    OpenDsm();
    TW_IDENTITY source = Open("Closing Test Source");
    Register(&source, 1);
    ASSERT_EQ(Enable(&source), TWRC_SUCCESS);
    TW_USERINTERFACE ui{};
    // Disabling first makes sure that the source's thread has sent its message. The empty run at
    // the end then shows that closing dropped the message, not that it came too late.
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    EXPECT_EQ(VXDSM_RunMainLoop(0), 0);
    EXPECT_TRUE(g_callbacks.messages.empty());
}

TEST_F(SourceManager, SourcesSeeTheHostsBundleIdentifier)
{
    OpenDsm();
    TW_IDENTITY source = Open("VX Test Source");
    char seen[256];
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_CUSTOMBASE, MSG_GET, seen), TWRC_SUCCESS);
    EXPECT_STREQ(seen, ""); // a host without an identifier
    // Set while the source is already open: the next answer must show the new value, so the
    // identifier is not fixed at opening.
    VXDSM_SetMainBundleIdentifier("com.example.ExactScan");
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_CUSTOMBASE, MSG_GET, seen), TWRC_SUCCESS);
    EXPECT_STREQ(seen, "com.example.ExactScan");
    char shortBuffer[8];
    // The full length, 21, comes back although only 7 characters and the terminator fit in 8
    // bytes. A caller can tell from this that the text was cut.
    EXPECT_EQ(VXDSM_MainBundleIdentifier(shortBuffer, sizeof shortBuffer), 21u);
    EXPECT_STREQ(shortBuffer, "com.exa");
}

} // namespace
