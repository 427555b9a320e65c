// The channel's encoding: values come back as they went, malformed bodies and
// frames are refused without reading past them, and a stream stays in step
// after a frame whose body was refused.
#include "platform/ica/wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/base/endian.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

namespace {

using namespace vx::ica;
using Bytes = std::vector<std::uint8_t>;

// One dictionary holds a negative and a large integer, a real, a flag, text, raw bytes and nested
// containers, so one round trip covers them together. Containers take their children by std::move,
// so inner and nested are not used after being handed over.
PlistPtr Sample()
{
    PlistPtr d = NewDict();
    DictSetInt(d.get(), "negative", -9913);
    // 2^40 needs more than 32 bits, so a cut to 32 bits anywhere on the way would turn it into 0.
    DictSetInt(d.get(), "big", std::int64_t(1) << 40);
    DictSetReal(d.get(), "real", 0.25);
    DictSetBool(d.get(), "flag", true);
    DictSetString(d.get(), "text", "Varnix KS785ADN Series");
    // The leading 0 would end a C string at once, so these bytes survive only if their length is
    // carried with them.
    const std::uint8_t bytes[] = {0, 1, 2, 0xFF};
    DictSetData(d.get(), "data", bytes, sizeof bytes);
    PlistPtr inner = NewArray();
    ArrayAppend(inner.get(), Int(200));
    ArrayAppend(inner.get(), String(""));
    PlistPtr nested = NewDict();
    DictSet(nested.get(), "list", std::move(inner));
    DictSet(d.get(), "nested", std::move(nested));
    return d;
}

TEST(IcaWire, ValuesComeBackWhole)
{
    const PlistPtr in = Sample();
    const Bytes bytes = wire::Encode(in.get());
    PlistPtr out;
    std::string why;
    ASSERT_TRUE(wire::Decode(bytes.data(), bytes.size(), &out, &why)) << why;
    // The pointers differ even when the trees are equal, so the two trees are compared through
    // their XML text.
    EXPECT_EQ(ToXml(out.get()), ToXml(in.get()));
    EXPECT_EQ(IntValue(DictGet(out.get(), "negative")), -9913);
    // An empty body is "no value".
    EXPECT_TRUE(wire::Decode(nullptr, 0, &out, &why));
    // out still held the dictionary from the decode above, so null here shows that an empty body
    // replaces the old value.
    EXPECT_EQ(out.get(), nullptr);
}

Bytes Le32(std::uint32_t v)
{
    Bytes b(4);
    vx::PutLE32(b.data(), v);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct BadBody
{
    const char* name;
    Bytes bytes;
};

class IcaWireRefuses : public ::testing::TestWithParam<BadBody>
{};

TEST_P(IcaWireRefuses, MalformedBody)
{
    const Bytes& b = GetParam().bytes;
    PlistPtr out;
    std::string why;
    EXPECT_FALSE(wire::Decode(b.data(), b.size(), &out, &why));
    EXPECT_FALSE(why.empty());
}

// Each level is the tag 'a' and a count of 1, five bytes, and the innermost value is a boolean.
// Deep(2) is 12 bytes: two such headers, then 'b', 1. Counts and lengths are right, which leaves
// the depth as the reason to refuse it.
Bytes Deep(int levels)
{
    Bytes b;
    for (int i = 0; i < levels; ++i) {
        b.push_back('a');
        const Bytes one = Le32(1);
        b.insert(b.end(), one.begin(), one.end());
    }
    b.push_back('b');
    b.push_back(1);
    return b;
}

// Each body breaks one rule. The length 0xFFFFFFFF is chosen for wrap-around: added to the 5 bytes
// before it in 32 bits it would give 4, which looks like it fits. The names become part of the
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Bodies, IcaWireRefuses,
    ::testing::Values(BadBody{"UnknownTag", {'x'}}, BadBody{"IntegerCutShort", {'u', 1, 2, 3}},
                      BadBody{"StringLongerThanBody", Cat({{'s'}, Le32(100), {'a', 'b'}})},
                      BadBody{"StringLengthPastFourGigabytes", Cat({{'s'}, Le32(0xFFFFFFFF)})},
                      BadBody{"NulInsideString", Cat({{'s'}, Le32(3), {'a', 0, 'b'}})},
                      BadBody{"ArrayCountLies", Cat({{'a'}, Le32(0x7FFFFFFF), {'b', 1}})},
                      BadBody{"DictionaryCountLies", Cat({{'d'}, Le32(1000), Le32(1), {'k'}})},
                      BadBody{"NulInsideKey", Cat({{'d'}, Le32(1), Le32(2), {'k', 0}, {'b', 0}})},
                      BadBody{"BooleanNotZeroOrOne", {'b', 7}},
                      BadBody{"BytesAfterTheValue", {'b', 1, 'b'}},
                      BadBody{"NestedTooDeeply", Deep(wire::kMaxDepth + 2)}),
    [](const auto& info) { return std::string(info.param.name); });

class IcaWireFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_a.reset(fds[0]);
        m_b.reset(fds[1]);
    }
    // Sends bytes without the Writer, so a test can put a header or body on the stream that the
    // Writer would not be asked for. A failed ASSERT here leaves Raw, not the calling test.
    void Raw(const Bytes& bytes)
    {
        ASSERT_TRUE(vx::WriteAll(m_a.get(), bytes.data(), bytes.size()));
    }
    // Five little-endian words, 20 bytes in all. The fourth is always zero here, and length is
    // whatever the test claims, whether or not that many bytes follow.
    Bytes Header(std::uint32_t magic, std::uint32_t kind, std::uint32_t id, std::uint32_t length)
    {
        return Cat({Le32(magic), Le32(kind), Le32(id), Le32(0), Le32(length)});
    }
    vx::UniqueFd m_a, m_b;
};

TEST_F(IcaWireFrames, FramesCarryKindIdCodeAndBody)
{
    wire::Writer writer(m_a.get());
    const PlistPtr body = Sample();
    ASSERT_TRUE(writer.Write(wire::Kind::Notification, 77, 1, body.get()));
    ASSERT_TRUE(writer.Write(wire::Kind::NotificationReply, 77, -128, nullptr));
    wire::Frame f;
    std::string why;
    ASSERT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Ok) << why;
    EXPECT_EQ(f.kind, wire::Kind::Notification);
    EXPECT_EQ(f.id, 77u);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(ToXml(f.body.get()), ToXml(body.get()));
    ASSERT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Ok);
    EXPECT_EQ(f.code, -128);
    // f is reused from the first frame, so a null body shows that reading a frame without one
    // clears the old value.
    EXPECT_EQ(f.body.get(), nullptr);
}

TEST_F(IcaWireFrames, OversizedOrBadBodyIsReportedAndTheStreamStaysInStep)
{
    // A body past the limit is read past (in a thread: it does not fit the
    // socket's buffer), then a body that does not decode, then a sound frame.
    const std::uint32_t big = std::uint32_t(wire::kMaxBody + 10);
    // The lambda borrows big and the fixture by reference, so the thread must be joined before the
    // test returns. The checks below are therefore EXPECT: an ASSERT that returned early would
    // destroy a joinable thread and end the process.
    std::thread writer([&] {
        Raw(Header(wire::kMagic, 1, 5, big));
        Bytes filler(big, 'x');
        Raw(filler);
        Raw(Header(wire::kMagic, 1, 6, 1));
        Raw({'x'});
        wire::Writer w(m_a.get());
        w.Write(wire::Kind::Request, 7, 0, Sample().get());
    });
    wire::Frame f;
    std::string why;
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Malformed);
    EXPECT_EQ(f.id, 5u);
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Malformed);
    EXPECT_EQ(f.id, 6u);
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Ok);
    EXPECT_EQ(f.id, 7u);
    writer.join();
}

TEST_F(IcaWireFrames, BadMagicOrKindBreaksTheStreamAndAClosedPeerCloses)
{
    wire::Frame f;
    std::string why;
    Raw(Header(0x12345678, 1, 1, 0));
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Broken);
    Raw(Header(wire::kMagic, 9, 1, 0));
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Broken);
    Raw({1, 2, 3}); // a header cut short by the peer's end
    // Closing the writing end turns the missing rest of the header into an end of stream. Without
    // it the read would wait for more bytes.
    m_a.reset();
    EXPECT_EQ(wire::ReadFrame(m_b.get(), &f, &why), wire::ReadStatus::Closed);
}

TEST_F(IcaWireFrames, WritingToAClosedPeerFailsWithoutASignal)
{
    m_b.reset();
    wire::Writer writer(m_a.get());
    // Writing to a closed peer raises SIGPIPE by default, which would end the process, so reaching
    // a false result is itself part of the check.
    EXPECT_FALSE(writer.Write(wire::Kind::Reply, 1, 0, Sample().get()));
}

} // namespace
