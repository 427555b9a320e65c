/*
 * Checks the probe's request bytes, its reply parser, its shared table and its send-and-listen
 * loop. The two requests are read back field by field, and ParseReply runs over a list of whole,
 * cut and oversized datagrams. The RunProbe tests join a ScriptedProbe to a FakeClock: the probe
 * plays back canned replies and records what was sent and when, and the waits show up as fake
 * time, so durations can be compared to the millisecond. What RunProbe made of the replies is then
 * read from a ProbeTable local to the test.
 */
#include "mac_Scanner/swlld/search/probe.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <thread>

#include "mac_Scanner/swlld/search/searchtest_util.h"
#include "platform/base/endian.h"

namespace vx::search {
namespace {

using testing::DeviceAttrs;
using testing::DnsReply;
using testing::Reply;
using testing::ScriptedProbe;
using testing::SlpReply;

// The offsets follow from the lengths before them: a 14-byte fixed part, "en" at 14, then strings
// with a 2-byte length in front. The 23-byte service name thus fills 20 to 42, the 7-byte scope 45
// to 51, and two empty strings end the request at 56. Changing one string moves everything behind
// it and the total in bytes 2 to 4.
TEST(ProbeRequests, SlpAttributeRequestIsExact)
{
    const auto& r = kSlpAttrRequest;
    ASSERT_EQ(r.size(), 56u);
    EXPECT_EQ(r[0], 2); // SLP version 2
    EXPECT_EQ(r[1], 6); // attribute request
    EXPECT_EQ((r[2] << 16) | (r[3] << 8) | r[4], 56);
    EXPECT_EQ(vx::GetBE16(&r[5]), 0x2000); // request multicast
    EXPECT_EQ((r[7] << 16) | (r[8] << 8) | r[9], 0);
    EXPECT_EQ(vx::GetBE16(&r[10]), 0x31CC);
    EXPECT_EQ(vx::GetBE16(&r[12]), 2);
    EXPECT_EQ(std::string(r.begin() + 14, r.begin() + 16), "en");
    EXPECT_EQ(vx::GetBE16(&r[16]), 0);
    EXPECT_EQ(vx::GetBE16(&r[18]), 23);
    EXPECT_EQ(std::string(r.begin() + 20, r.begin() + 43), "service:printer:raw-tcp");
    EXPECT_EQ(vx::GetBE16(&r[43]), 7);
    EXPECT_EQ(std::string(r.begin() + 45, r.begin() + 52), "DEFAULT");
    EXPECT_EQ(vx::GetBE16(&r[52]), 0);
    EXPECT_EQ(vx::GetBE16(&r[54]), 0);
}

TEST(ProbeRequests, DnsQueryAsksForBothServices)
{
    const auto& q = kDnsQuery;
    ASSERT_EQ(q.size(), 71u);
    EXPECT_EQ(vx::GetBE16(&q[0]), 0); // id
    EXPECT_EQ(vx::GetBE16(&q[2]), 0); // flags
    EXPECT_EQ(vx::GetBE16(&q[4]), 2); // questions
    // The three remaining record counts are ORed together, so one non-zero count is enough to
    // fail.
    EXPECT_EQ(vx::GetBE16(&q[6]) | vx::GetBE16(&q[8]) | vx::GetBE16(&q[10]), 0);
    // Walk the two questions label by label.
    std::size_t at = 12;
    std::vector<std::string> names;
    // A label is a length byte and that many characters, and a zero byte ends the name. Both names
    // must be spelled out in full, since a compression pointer would be read here as a length. The
    // first question takes 25 bytes of name and 4 of type and class, the second 26 and 4: 12 + 29
    // + 30 = 71, which the check on `at` confirms.
    for (int question = 0; question < 2; ++question) {
        std::string name;
        while (q[at] != 0) {
            name += std::string(q.begin() + at + 1, q.begin() + at + 1 + q[at]) + ".";
            at += 1 + q[at];
        }
        ++at;
        EXPECT_EQ(vx::GetBE16(&q[at]), 33);    // SRV
        EXPECT_EQ(vx::GetBE16(&q[at + 2]), 1); // IN
        at += 4;
        names.push_back(name);
    }
    EXPECT_EQ(at, q.size());
    EXPECT_EQ(names,
              (std::vector<std::string>{"_host-config._udp.local.", "_network-scan._tcp.local."}));
}

// One datagram and what must come of it. The expected fields default to empty, so a case that
// finds nothing leaves them out.
struct ParseCase
{
    const char* name;
    std::string datagram;
    bool lFamily;
    bool found;
    std::string model = {}, mac = {}, netName = {};
};

class Parse : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(Parse, RepliesGiveTheirFields)
{
    const ParseCase& c = GetParam();
    const std::optional<ProbeReply> r = ParseReply(c.datagram, c.lFamily);
    ASSERT_EQ(r.has_value(), c.found);
    // Reached without a value only when the case expects none; the fields below must not be read
    // then.
    if (!r)
        return;
    EXPECT_EQ(r->name, c.model);
    EXPECT_EQ(r->mac, c.mac);
    EXPECT_EQ(r->netName, c.netName);
}

// Longer than the largest field limit, 255, so one string overruns them all.
const std::string kLong(400, 'X');

// The explicit lengths 23 and 19 keep the NUL bytes in the datagrams; built from the bare
// literals, the strings would end at the first NUL. The case name becomes part of the test name,
// so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ProbeReplies, Parse,
    ::testing::Values(
        ParseCase{"SlpReply",
                  SlpReply(DeviceAttrs("KS785ADN Series", "00:11:22:33:44:55", "VX-334455")), false,
                  true, "KS785ADN Series", "00:11:22:33:44:55", "VX-334455"},
        ParseCase{"DnsReply", DnsReply("KS875ADW Series", "00:11:22:33:44:66"), true, true,
                  "KS875ADW Series", "00:11:22:33:44:66", ""},
        // The SLP reply is not read for the L family's key and the other way round.
        ParseCase{"SlpReplyToADnsProbe",
                  SlpReply(DeviceAttrs("KS785N Series", "00:11:22:33:44:55", "n")), true, false},
        ParseCase{"NoModel", SlpReply("(x-mac-addr=00:11:22:33:44:55),(printer-name=a)"), false,
                  false},
        ParseCase{"EmptyModel", SlpReply("(1284-device-id=MDL:;)"), false, false},
        // Cut off in the middle of the model: up to the end of the datagram.
        ParseCase{"TruncatedInTheModel", SlpReply("(x-mac-addr=00:11),(1284-device-id=MDL:KS78"),
                  false, true, "KS78", "00:11", ""},
        ParseCase{"TruncatedInTheMac", std::string("MDL:KS785N Series;x-mac-addr=00:1"), false,
                  true, "KS785N Series", "00:1", ""},
        // Fields longer than their places are cut to them.
        ParseCase{"Oversized",
                  "MDL:" + kLong + ";(x-mac-addr=" + kLong + "),(printer-name=" + kLong + "),",
                  false, true, std::string(255, 'X'), std::string(19, 'X'), std::string(18, 'X')},
        ParseCase{"OversizedLName", "1284STRID 1 \"" + kLong + "\"", true, true,
                  std::string(31, 'X')},
        // No terminator anywhere, NUL bytes before the key and inside a field.
        ParseCase{"Unterminated", std::string("\0\0\2MDL:KS875-ADN Series", 23), false, true,
                  "KS875-ADN Series"},
        ParseCase{"NulEndsAField", std::string("MDL:KS785N\0 Series;", 19), false, true, "KS785N"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeTable, OneEntryPerAddressAndAtMost256)
{
    ProbeTable table;
    EXPECT_TRUE(table.Add({"KS785N Series", "10.0.0.1", "m", "n"}));
    EXPECT_FALSE(table.Add({"KS785N Series", "10.0.0.1", "m", "n"}));
    // Eight threads add 300 more addresses at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&table, t] {
            for (int i = 0; i < 300; ++i)
                if (i % 8 == t)
                    table.Add({"KS785N Series",
                               "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                               "", ""});
        });
    for (auto& th : threads)
        th.join();
    const auto entries = table.Entries();
    EXPECT_EQ(entries.size(), ProbeTable::kCapacity);
    EXPECT_EQ(entries[0].address, "10.0.0.1");
}

// The return value counts datagrams, not devices: the reply without a model is counted but gets no
// table entry. The closing receive of 1000500 us shows on the millisecond clock as 1001, giving
// 2001 ms in all.
TEST(RunProbe, SendsTwiceHalfASecondApartAndListensUntilATimeOut)
{
    vx::FakeClock clock;
    const std::uint64_t start = clock.NowMs();
    ScriptedProbe probe(clock,
                        {Reply{"10.0.0.7", SlpReply(DeviceAttrs("KS785N Series", "aa", "bb"))},
                         Reply{"10.0.0.8", "no model in here"}});
    ProbeTable table;
    NetInterface eth{"eth0", AF_INET, "10.0.0.2", 0};
    EXPECT_EQ(RunProbe(probe, eth, false, table, clock, ProbeTimes{}, {}), 2);
    ASSERT_EQ(probe.sends.size(), 2u);
    for (const std::string& s : probe.sends)
        EXPECT_EQ(s, std::string(kSlpAttrRequest.begin(), kSlpAttrRequest.end()));
    EXPECT_EQ(probe.sendTimes, (std::vector<std::uint64_t>{start + 500, start + 1000}));
    for (std::uint32_t t : probe.receiveTimeouts)
        EXPECT_EQ(t, 1000500u);
    // Two sends, two replies at once, one timed-out receive: nothing longer.
    EXPECT_EQ(clock.NowMs() - start, 500u + 500u + 1001u);
    const auto entries = table.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "10.0.0.7");
    EXPECT_EQ(entries[0].mac, "aa");
    EXPECT_EQ(entries[0].netName, "bb");
}

TEST(RunProbe, RepliesAreReadUpTo10240Bytes)
{
    vx::FakeClock clock;
    // Puts "MDL:" at offset 10238, so only "MD" falls within the 10240 bytes read and the key is
    // not found. The second reply is far longer than the limit too, but has its model in front and
    // survives the cut.
    const std::string padding(kMaxReply - 2, ' ');
    ScriptedProbe probe(clock, {Reply{"10.0.0.7", padding + "MDL:KS785N Series;"},
                                Reply{"10.0.0.8", "MDL:KS875ADN Series;" + padding + padding}});
    ProbeTable table;
    EXPECT_EQ(RunProbe(probe, NetInterface{"eth0", AF_INET, "10.0.0.2", 0}, false, table, clock,
                       ProbeTimes{}, {}),
              2);
    const auto entries = table.Entries();
    ASSERT_EQ(entries.size(), 1u); // the first one's model lay past the end
    EXPECT_EQ(entries[0].address, "10.0.0.8");
    EXPECT_EQ(entries[0].name, "KS875ADN Series");
}

// The lFamily flag picks both the query sent and the key looked for in the reply, so an L-family
// reply must end up in the table.
TEST(RunProbe, DnsProbeSendsTheDnsQuery)
{
    vx::FakeClock clock;
    ScriptedProbe probe(clock, {Reply{"10.0.0.9", DnsReply("KS785N Series", "cc")}});
    ProbeTable table;
    RunProbe(probe, NetInterface{"eth0", AF_INET, "10.0.0.2", 0}, true, table, clock, ProbeTimes{},
             {});
    ASSERT_EQ(probe.sends.size(), 2u);
    EXPECT_EQ(probe.sends[0], std::string(kDnsQuery.begin(), kDnsQuery.end()));
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.Entries()[0].name, "KS785N Series");
}

TEST(RunProbe, AChatteringNetworkCannotHoldTheProbe)
{
    vx::FakeClock clock;
    const std::uint64_t start = clock.NowMs();
    // The last argument keeps the reply coming, so no receive times out and only maxListenMs can
    // end the loop.
    ScriptedProbe probe(
        clock, {Reply{"10.0.0.7", SlpReply(DeviceAttrs("KS785N Series", "a", "b"))}}, true);
    ProbeTable table;
    RunProbe(probe, NetInterface{"eth0", AF_INET, "10.0.0.2", 0}, false, table, clock, ProbeTimes{},
             {});
    // Two 500 ms pauses, 10000 ms of listening and 100 ms of slack: 11100 ms at most. The repeated
    // replies share one address and so leave one entry.
    EXPECT_LE(clock.NowMs() - start, 1000u + ProbeTimes{}.maxListenMs + 100u);
    EXPECT_EQ(table.Entries().size(), 1u);
}

} // namespace
} // namespace vx::search
