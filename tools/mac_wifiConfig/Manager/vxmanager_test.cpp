// The access manager against the simulated USB printer: the search and its
// product-configuration filter, the five exchanges with their frames, reply
// checks and result codes, the settings block byte for byte, and what never
// reaches the log.
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

#include "tools/foundation/BaseClass/vxcommand.h"
#include "tools/mac_wifiConfig/Manager/testsupport.h"

#include <gtest/gtest.h>

namespace vx::wifisetup {
namespace {

using printersim::AclReply;
using testing::Entry;

// Turns the asynchronous exchanges into plain calls for the tests below. Each helper starts one
// exchange on the fixture's manager, runs the event loop until the completion has stored its
// result, and returns that result. A manager must already have been made with MakeManager(), since
// the helpers use the current one.
class ManagerTest : public testing::SimPrinterFixture
{
protected:
    // The starting code of -1 is none of the manager's result codes, so a completion that never
    // ran cannot pass for a real outcome; done is what the wait looks at.
    struct CodeStatus
    {
        bool done = false;
        std::int64_t code = -1;
        std::uint16_t status = 0;
    };
    // Scripts no reply itself, unlike Address(): the caller has to script the 0xFF81 reply first.
    CodeStatus Capability()
    {
        CodeStatus r;
        manager->checkWiFiCapabilityFromPrinter(Uri(), 0x14100000,
                                                [&](std::int64_t c, std::uint16_t s) {
                                                    r = {true, c, s};
                                                });
        // The result is queued to a later turn of the main thread's event loop, so it cannot
        // arrive until the loop is run here.
        EXPECT_TRUE(Pump([&] { return r.done; }));
        return r;
    }
    struct CodeText
    {
        bool done = false;
        std::int64_t code = -1;
        std::string text;
    };
    // Scripts the 0xFF0F reply and then runs the query against it. The status defaults to 1
    // because a reply with status 0 has its data length ignored, and the query would then end
    // without data whatever bytes are passed.
    CodeText Address(const printersim::Bytes& data, std::uint16_t status = 1)
    {
        AclReply reply;
        reply.status = status;
        reply.data = data;
        printer->ScriptAcl(0xFF0F, reply);
        CodeText r;
        manager->getIPAddressFromPrinter(Uri(), 0x14100000,
                                         [&](std::int64_t c, const std::string& t) {
                                             r = {true, c, t};
                                         });
        EXPECT_TRUE(Pump([&] { return r.done; }));
        return r;
    }
};

printersim::Bytes Field(const std::string& text, std::size_t size)
{
    printersim::Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

// Checks the filter between the framework's report and printerList(). The same printer is found in
// each round and only the configuration changes, so an empty list means that the printer was
// filtered out, not that the search missed it.
TEST_F(ManagerTest, SearchListsOnlyConfiguredWifiModels)
{
    struct Case
    {
        const char* name;
        std::string entries;
        bool listed;
    } cases[] = {
        {"matching entry with Wi-Fi", Entry("KS785N", 1), true},
        {"matching entry asking capability", Entry("Varnix KS785N Series", -1), true},
        {"matching entry without Wi-Fi", Entry("KS785N", 0), false},
        {"no matching entry", Entry("KR8555", 1), false},
        {"no configuration at all", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXManager& m = MakeManager(c.entries);
        m.vx_startDiscoverPrinter();
        // Waits for the log line rather than for a filled list, because two of the rows expect the
        // list to stay empty. The logged count is of the printers found, before the filter, so it
        // is 1 in those rows too.
        const bool reported =
            Pump([&] { return LogText().find("USB Printers count:1") != std::string::npos; });
        EXPECT_TRUE(reported);
        const auto list = m.printerList();
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(list[0]->printerType(), "KS785N");
            EXPECT_EQ(list[0]->connectionType, 1u);
            ASSERT_TRUE(list[0]->usbObj);
            EXPECT_EQ(list[0]->usbObj->URI(), Uri());
            EXPECT_EQ(list[0]->usbObj->locationID, 0x14100000u);
            EXPECT_EQ(list[0]->serialNumber, "SIM0000001");
        }
        m.vx_stopDiscoverPrinter();
        EXPECT_EQ(m.printerList().size(), list.size()) << "stopping keeps the list";
        // The manager goes first and the log is emptied after it. A count line left over from this
        // round would end the next round's wait before its own search had reported.
        manager.reset();
        sink->Clear();
    }
}

TEST_F(ManagerTest, ProductConfigurationTests)
{
    // The two KS785N entries contradict each other on Wi-Fi, to show which one is used. The entry
    // named " " must match nothing, although a plain substring test would find it inside the blank
    // model name asked for below.
    VXManager& m = MakeManager(Entry("KS785N", 1, 1) + "," + Entry("KS785N", 0) + "," +
                               Entry("Varnix QD7176 PLUS Series", -1) + "," + Entry(" ", 1));
    EXPECT_TRUE(m.isVaildFile("ks785")); // contained either way, case ignored
    EXPECT_TRUE(m.isVaildFile("xKS785Nx"));
    EXPECT_FALSE(m.isVaildFile("KR8555"));
    EXPECT_FALSE(m.isVaildFile("  "));
    EXPECT_TRUE(m.isWifiPrinter("KS785N")); // the first entry decides
    EXPECT_TRUE(m.oldAclPrinter("KS785N"));
    // Containment is not enough for this lookup: the entry "Varnix QD7176 PLUS Series" is found
    // because its reduced name equals the reduced model.
    EXPECT_TRUE(m.isWifiPrinter("QD7176 PLUS"));
    EXPECT_FALSE(m.oldAclPrinter("QD7176 PLUS")); // isOldACL absent
    EXPECT_FALSE(m.isWifiPrinter("KR8555"));
    manager.reset();
    // An absent configuration lets everything through, whereas a loaded one without a matching
    // entry answers no, as for KR8555 above.
    VXManager& none = MakeManager("");
    EXPECT_EQ(none.installFileCount(), 0u);
    EXPECT_TRUE(none.isVaildFile("anything"));
    EXPECT_TRUE(none.isWifiPrinter("anything"));
    EXPECT_TRUE(none.oldAclPrinter("anything"))
        << "without configuration 0xFF84 takes its old form";
}

TEST_F(ManagerTest, SettingsBlockByteExact)
{
    // 7-character SSID, 8-character password.
    auto block = VXManager::WiFiConfigBlock("HomeNet", "secret12");
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 208u);
    Bytes want(208, 0);
    std::copy_n("HomeNet", 7, want.begin());
    want[33] = 0x05;
    std::copy_n("secret12", 8, want.begin() + 34);
    EXPECT_EQ(*block, want);
    const Bytes frame = foundation::VXCommand::PJLWithCMD(0xFF80, *block);
    // The frame adds 59 bytes around the block: 208 + 59 = 267.
    EXPECT_EQ(frame.size(), 267u);

    // A 40-byte SSID keeps 32 bytes, cut inside a multi-byte character.
    std::string ssid(31, 'a');
    // Bytes 31 to 33 of the SSID hold this character, so only its first byte, 0xE4, falls inside
    // the 32-byte field. The limit counts bytes and takes no care of character boundaries.
    ssid += "\xE4\xB8\xAD"; // one character of three bytes across the cut
    ssid += std::string(40 - ssid.size(), 'b');
    ASSERT_EQ(ssid.size(), 40u);
    block = VXManager::WiFiConfigBlock(ssid, "");
    ASSERT_TRUE(block);
    EXPECT_EQ(Bytes(block->begin(), block->begin() + 32), Bytes(ssid.begin(), ssid.begin() + 32));
    // Stays zero even when the SSID fills its field, so the name is always followed by a
    // terminator.
    EXPECT_EQ((*block)[32], 0);
    EXPECT_EQ((*block)[33], 0x05);

    // A password of exactly 31 bytes fills its field with no terminating zero.
    const std::string pw31(31, 'p');
    block = VXManager::WiFiConfigBlock("Net", pw31);
    ASSERT_TRUE(block);
    EXPECT_EQ(Bytes(block->begin() + 34, block->begin() + 65), Bytes(pw31.begin(), pw31.end()));
    // The password ends at byte 64, so 208 - 65 = 143 zero bytes must follow; none of it may spill
    // past its field.
    EXPECT_EQ(Bytes(block->begin() + 65, block->end()), Bytes(143, 0));

    // 32 bytes do not fit; nor do 11 three-byte characters (33 bytes, 11 characters).
    EXPECT_FALSE(VXManager::WiFiConfigBlock("Net", std::string(32, 'p')));
    std::string wide;
    for (int i = 0; i < 11; ++i)
        wide += "\xE5\xAF\x86";
    EXPECT_FALSE(VXManager::WiFiConfigBlock("Net", wide));
}

// Follows one accepted exchange from the call to the delayed result, then inspects the frame the
// printer got and what was logged on the way.
TEST_F(ManagerTest, SettingsExchangeSendsTheBlockAndReportsAfterTheSettleTime)
{
    VXManager& m = MakeManager(Entry("KS785N", 1));
    AclReply ok;
    ok.status = 1;
    printer->ScriptAcl(0xFF80, ok);
    bool done = false;
    std::int64_t code = -1;
    std::uint16_t status = 0;
    std::uint64_t reportedAt = 0;
    const std::uint64_t start = clock.NowMs();
    m.wifiConfigForPrinter(Uri(), 0x14100000, "HomeNet", "secret12",
                           [&](std::int64_t c, std::uint16_t s) {
                               done = true;
                               code = c;
                               status = s;
                               // Read inside the completion, so that time spent by the loop after
                               // the result is not counted as settling.
                               reportedAt = clock.NowMs();
                           });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(code, kSettingsAccepted);
    EXPECT_EQ(status, 1);
    // Only a lower bound: the exchange itself takes time before the settle time starts.
    EXPECT_GE(reportedAt - start, std::uint64_t(kSettingsSettleMs));

    const auto received = printer->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].command, 0xFF80);
    ASSERT_EQ(received[0].frame.size(), 267u);
    const Bytes& f = received[0].frame;
    // The ACL header follows the 5-byte UEL... find it and check its length field.
    const Bytes head = {0x00, 0xAC, 0xFF, 0x80, 0x00, 0xD0};
    // After the first two bytes come the command, FF 80, and the data length, 00 D0 = 208, both
    // with the high byte first.
    EXPECT_NE(std::search(f.begin(), f.end(), head.begin(), head.end()), f.end());
    EXPECT_EQ(received[0].data, *VXManager::WiFiConfigBlock("HomeNet", "secret12"));

    // The password never reaches a log line, neither ours nor the framework's.
    EXPECT_EQ(LogText().find("secret12"), std::string::npos);
    // These are the first four password bytes, "secr". Their hex form has no letters, so the
    // search does not depend on upper or lower case.
    EXPECT_EQ(LogText().find("73656372"), std::string::npos) << "nor its bytes in hex";
    const Bytes shown = VXManager::RedactedSettingsFrame(f);
    const auto at = std::search(shown.begin(), shown.end(), head.begin(), head.begin() + 4);
    // The block begins 16 bytes after the start of the header. The search above uses the header's
    // first four bytes, which redaction has to leave in place along with the SSID.
    const std::size_t block = std::size_t(at - shown.begin()) + 16;
    EXPECT_EQ(
        Bytes(shown.begin() + std::ptrdiff_t(block), shown.begin() + std::ptrdiff_t(block + 7)),
        Bytes({'H', 'o', 'm', 'e', 'N', 'e', 't'}));
    // From byte 34 to the end of the block is 208 - 34 = 174 bytes, all blanked, so not even the
    // password's length can be read from the log copy.
    EXPECT_EQ(Bytes(shown.begin() + std::ptrdiff_t(block + 34),
                    shown.begin() + std::ptrdiff_t(block + 208)),
              Bytes(174, 0));
}

// Covers the settings exchanges that fail. Rows without a scripted reply must end before anything
// is sent, yet still call the completion, since the caller would otherwise wait forever.
TEST_F(ManagerTest, SettingsOutcomes)
{
    struct Case
    {
        const char* name;
        std::string ssid, password;
        std::optional<AclReply> reply;
        std::int64_t code;
        std::uint16_t status;
        bool sent;
    };
    AclReply refused;
    refused.status = 0xFFFC;
    AclReply wrong;
    // A status that would be accepted in a matching reply, so the echoed command alone causes the
    // refusal; the status is then reported as 0.
    wrong.status = 1;
    wrong.fault = AclReply::Fault::WrongCommand;
    AclReply silent;
    silent.fault = AclReply::Fault::Silent;
    const Case cases[] = {
        {"refused status", "Net", "pw", refused, kSettingsRefused, 0xFFFC, true},
        {"other command echoed", "Net", "pw", wrong, kSettingsRefused, 0, true},
        {"blank SSID is reported, not left hanging", "  ", "pw", std::nullopt, kSettingsRefused, 0,
         false},
        {"password over 31 bytes is refused before sending", "Net", std::string(32, 'x'),
         std::nullopt, kSettingsPasswordTooLong, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXManager& m = MakeManager(Entry("KS785N", 1));
        if (c.reply)
            printer->ScriptAcl(0xFF80, *c.reply);
        // The simulated printer keeps the frames of earlier rounds, so only the growth in this
        // round tells whether something was sent.
        const std::size_t before = printer->Received().size();
        bool done = false;
        std::int64_t code = -1;
        // No row expects 7, so a completion that leaves the status out cannot pass for one that
        // reports 0.
        std::uint16_t status = 7;
        m.wifiConfigForPrinter(Uri(), 1, c.ssid, c.password, [&](std::int64_t co, std::uint16_t s) {
            done = true;
            code = co;
            status = s;
        });
        ASSERT_TRUE(Pump([&] { return done; }));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printer->Received().size() - before, c.sent ? 1u : 0u);
        manager.reset();
    }
}

TEST_F(ManagerTest, SettingsWithoutReplyGivesCode2)
{
    // The printer is gone: the framework ends the exchange with its no-reply error.
    VXManager& m = MakeManager(Entry("KS785N", 1));
    // Unplugged after the manager is made and before the exchange starts, so the settings are sent
    // to a printer that can no longer answer.
    bus.Unplug(0x14100000);
    bool done = false;
    std::int64_t code = -1;
    std::uint16_t status = 0;
    m.wifiConfigForPrinter(Uri(), 1, "Net", "pw", [&](std::int64_t c, std::uint16_t s) {
        done = true;
        code = c;
        status = s;
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(code, kSettingsNoReply);
    // No reply header exists here, so this value is not a status given by the printer.
    EXPECT_EQ(status, 31);
}

// Walks through the address lookup. The text is taken from the IPv4 field in the first 16 bytes,
// or from the IPv6 fields at bytes 48 and 112 when that one is empty. Codes 5 and 7 carry a
// message as their text, code 6 an empty one.
TEST_F(ManagerTest, AddressRepliesOfEachShape)
{
    MakeManager(Entry("KS785N", 1));
    printersim::Bytes v6only = Field("", 176);
    const std::string fe = "fe80::1";
    // The first IPv6 field, at byte 48, stays empty in this reply, so the lookup has to go on to
    // the second.
    std::copy(fe.begin(), fe.end(), v6only.begin() + 112);
    printersim::Bytes v6first = Field("", 112);
    const std::string doc = "2001:db8::7";
    // 112 bytes end exactly where the second IPv6 field would begin, so this reply holds the first
    // one only.
    std::copy(doc.begin(), doc.end(), v6first.begin() + 48);
    printersim::Bytes embedded = Field("", 112);
    const std::string mapped = "::ffff:192.168.1.9";
    std::copy(mapped.begin(), mapped.end(), embedded.begin() + 48);
    // The rows sit on the limits: 15 bytes are too short even though the address text in them is
    // complete, and 16 are enough. With 80 bytes the reply reaches past byte 48 but does not hold
    // the whole IPv6 field, so that field is not read. Empty data gets its own code, 7, not the
    // short-data code 5.
    struct Case
    {
        const char* name;
        printersim::Bytes data;
        std::int64_t code;
        std::string text;
    } cases[] = {
        {"15 bytes", Field("192.168.1.20", 15), kAddressShortData,
         "acl 获取数据失败，失败原因：数据长度不够！"},
        {"16 bytes IPv4", Field("192.168.1.20", 16), kAddressFound, "192.168.1.20"},
        {"0.0.0.0 is an address", Field("0.0.0.0", 16), kAddressFound, "0.0.0.0"},
        {"80 bytes, empty IPv4: IPv6 field not held", Field("", 80), kAddressNoValid, ""},
        {"176 bytes, second IPv6", v6only, kAddressFound, "fe80::1"},
        {"112 bytes, first IPv6", v6first, kAddressFound, "2001:db8::7"},
        {"IPv6 with an embedded IPv4 part", embedded, kAddressFound, "::ffff:192.168.1.9"},
        {"16 characters without a zero", Field("1234567890123456", 16), kAddressNoValid, ""},
        {"part over 255", Field("192.168.1.256", 16), kAddressNoValid, ""},
        {"no data at all", {}, kAddressNoData, "acl 获取到的数据为空!!!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CodeText r = Address(c.data);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
    }
    // Status 0: the data length is not taken from the header, so no data is read.
    const CodeText zero = Address(Field("192.168.1.20", 16), 0);
    EXPECT_EQ(zero.code, kAddressNoData);
}

TEST_F(ManagerTest, CapabilityAndPrintPageHeaderEvaluation)
{
    VXManager& m = MakeManager(Entry("KS785N", -1, 1) + "," + Entry("KR8555", 1));
    AclReply fffa;
    fffa.status = 0xFFFA;
    printer->ScriptAcl(0xFF81, fffa);
    CodeStatus r = Capability();
    // Code 0 only says that the header matched. The capability status is passed on unjudged,
    // unlike in the settings exchange, where a status such as 0xFFFC becomes a refusal.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.status, 0xFFFA);

    AclReply wrong;
    wrong.status = 1;
    wrong.fault = AclReply::Fault::WrongCommand;
    printer->ScriptAcl(0xFF81, wrong);
    r = Capability();
    // vx_cmd() by itself gives 3 for such a header, as the end of this test shows, but the caller
    // of the exchange sees 1.
    EXPECT_EQ(r.code, 1) << "a header echoing another command stops the exchange";
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(LogText().find("CMD not matched!"), std::string::npos);

    // Print the Wi-Fi page: old form for an isOldACL model, new form otherwise.
    for (const char* model : {"KS785N", "KR8555"}) {
        SCOPED_TRACE(model);
        AclReply ok;
        ok.status = 0;
        printer->ScriptAcl(0xFF84, ok);
        CodeStatus p;
        // The model text alone selects the frame form; the URI is the same in both rounds.
        m.printingWiFiInfoFromPrinter(Uri(), 1, model, [&](std::int64_t c, std::uint16_t s) {
            p = {true, c, s};
        });
        ASSERT_TRUE(Pump([&] { return p.done; }));
        EXPECT_EQ(p.code, 0);
        const auto received = printer->Received();
        // The last frame is the one just sent; those of the capability queries and of the earlier
        // round come before it.
        const Bytes& frame = received.back().frame;
        const bool old = std::string(model) == "KS785N";
        EXPECT_EQ(frame, VXManager::PrintPageFrame(old));
        // The old form is two bytes longer, yet both forms carry the length 00 02 in their header,
        // as checked next.
        EXPECT_EQ(frame.size(), old ? 61u : 59u);
        const Bytes head = {0x00, 0xAC, 0xFF, 0x84, 0x00, 0x02};
        EXPECT_NE(std::search(frame.begin(), frame.end(), head.begin(), head.end()), frame.end());
    }

    // The evaluation itself.
    std::int64_t code = -1;
    std::uint16_t status = 0;
    // No event loop is needed from here on: vx_cmd() runs the completion before it returns, so the
    // values can be checked straight after each call.
    auto cb = [&](std::int64_t c, std::uint16_t s) {
        code = c;
        status = s;
    };
    VXManager::vx_cmd(0xFF81, std::nullopt, cb);
    EXPECT_EQ(code, 1);
    VXManager::vx_cmd(0xFF81, printersim::Printer::Header(0xFF80, 1, 0), cb);
    EXPECT_EQ(code, 3);
    VXManager::vx_cmd(0xFF81, printersim::Printer::Header(0xFF81, 0xFFFD, 0), cb);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status, 0xFFFD);
}

TEST_F(ManagerTest, WakeUp)
{
    VXManager& m = MakeManager(Entry("KS785N", 1));
    // A blank URI: answered at once on the caller's thread, nothing sent.
    bool called = false;
    m.vx_wakeUpPrinter("", 1, [&](bool ok, const std::string& msg) {
        called = true;
        EXPECT_FALSE(ok);
        EXPECT_EQ(msg, "invalid URI!");
    });
    // Checked without running the event loop, which is what proves the call was answered on the
    // caller's stack.
    EXPECT_TRUE(called);
    EXPECT_TRUE(printer->Received().empty());

    // Any reply, even one echoing another command, ends with YES.
    AclReply wrong;
    wrong.fault = AclReply::Fault::WrongCommand;
    printer->ScriptAcl(0xFF21, wrong);
    bool done = false, ok = false;
    // Location 0 is only noted in the log, as checked below; the wake-up is sent all the same.
    m.vx_wakeUpPrinter(Uri(), 0, [&](bool o, const std::string&) {
        done = true;
        ok = o;
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_TRUE(ok);
    // Exactly one frame in total, so the blank URI above added none.
    ASSERT_EQ(printer->Received().size(), 1u);
    EXPECT_EQ(printer->Received()[0].frame, VXManager::WakeUpFrame());
    EXPECT_EQ(printer->Received()[0].frame.size(), 59u);
    EXPECT_NE(LogText().find("invalid locationID!"), std::string::npos);
}

} // namespace
} // namespace vx::wifisetup
