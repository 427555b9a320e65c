// The framework's loop against a module made of test callbacks, served in
// this process and driven through the host library: requests become
// callbacks one at a time, malformed requests become error replies,
// notifications wait for their answer while the main thread is busy, and
// the module's objects live exactly as long as the host can name them.
#include "platform/ica/icadevices.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/endian.h"
#include "platform/ica/testhost.h"
#include "platform/ica/wire.h"
#include "platform/io/fileio.h"

namespace {

using namespace vx::ica;

// What the test module saw; the callbacks run on the module's thread.
struct Seen
{
    // Guards calls only. The counters and flags beside it are atomic, so a test can poll them
    // without the lock; file and savers are touched by callbacks alone.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<int> open{0};
    std::atomic<int> periodic{0};
    std::atomic<int> startAnswer{999};
    std::atomic<bool> onMainThread{false};
    std::vector<std::uint8_t> file{'p', 'a', 'g', 'e', '-', 'b', 'y', 't', 'e', 's'};
    // How many children GetObjectInfo offers. With 2, indexes 0 and 1 exist and 2 is out of range;
    // a "del1" message lowers the count by one.
    int savers = 2;
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
};
// The callbacks are plain functions with no context argument of their own, so they reach the
// running test's record through this pointer. SetUp sets it before a module starts, and TearDown
// clears it once the module is gone.
Seen* g_seen = nullptr;
// Only its address matters: a non-null privateData marks a record whose open succeeded, which is
// what Close checks.
int g_device = 0; // the module's own device object

// The name is recorded before the refusal, so a refused open also shows up in calls. It returns
// with privateData unset and open not raised, and Close then leaves the count alone.
ICAError OpenTcp(plist_t params, ScannerObjectInfo* info)
{
    const auto name = StringValue(DictGet(params, kICABonjourServiceNameKey)).value_or("");
    g_seen->Add("open " + name);
    if (name == "refuse")
        return kICADeviceNotFoundErr;
    info->icaObjectInfo.objectType = kICADeviceObjectType;
    info->privateData = &g_device;
    // snprintf cuts a long name to the field and still terminates it. "printer-1" becomes "Test
    // printer-1", the name the host later sees in its device list.
    std::snprintf(reinterpret_cast<char*>(info->name), sizeof info->name, "Test %s", name.c_str());
    ++g_seen->open;
    return kICANoErr;
}

// Location 0 names no device: the callback connects 0x14200000 instead and returns that result
// without filling in info. Any other location is opened directly and counted.
ICAError OpenUsb(std::uint32_t location, ScannerObjectInfo* info)
{
    g_seen->Add("usb " + std::to_string(location));
    if (location == 0)
        return ICDConnectUSBDevice(0x14200000);
    info->icaObjectInfo.objectType = kICADeviceObjectType;
    info->privateData = &g_device;
    ++g_seen->open;
    return kICANoErr;
}

// Also runs after a failed open, with privateData still null. Lowering open only for a filled
// record keeps the count equal to the devices really open.
ICAError Close(ScannerObjectInfo* info)
{
    g_seen->Add(info->privateData ? "close" : "close empty");
    if (info->privateData)
        --g_seen->open;
    return kICANoErr;
}

ICAError Periodic(ScannerObjectInfo*)
{
    ++g_seen->periodic;
    return kICANoErr;
}

ICAError Session(const ScannerObjectInfo*, ICD_ScannerOpenSessionPB*)
{
    g_seen->Add("session");
    return kICANoErr;
}

// The result travels back in the dictionary the framework supplies; the host finds it under "dict"
// in the reply body.
ICAError GetParams(const ScannerObjectInfo*, ICD_ScannerGetParametersPB* pb)
{
    DictSetInt(pb->theDict, "answer", 42);
    return kICANoErr;
}

ICAError SetParams(const ScannerObjectInfo*, ICD_ScannerSetParametersPB* pb)
{
    // A missing dictionary is recorded as "set none" and answered with -1, so a test can tell that
    // the request got as far as this callback.
    g_seen->Add(pb->theDict ? "set " + ToXml(DictGet(pb->theDict, "x")) : "set none");
    return pb->theDict ? kICANoErr : ICAError(-1);
}

// The scan: a notification the module waits on (its answer is the result)
// between two it does not wait on, all while the main thread is held here.
ICAError Start(const ScannerObjectInfo* info, ICD_ScannerStartPB*)
{
    g_seen->onMainThread = ICDIsMainThread();
    // One dictionary serves for the three notifications. Object and image stay in it, and only the
    // type is replaced before the last one.
    PlistPtr n = NewDict();
    DictSetInt(n.get(), kICANotificationICAObjectKey, info->icaObject);
    DictSetString(n.get(), kICANotificationTypeKey, kICANotificationTypeScanProgressStatus);
    const std::uint8_t rows[6] = {1, 2, 3, 4, 5, 6};
    // Two rows of three bytes make the six bytes of rows; the host test reads back the same bytes
    // and a row count of 2.
    ICDAddImageInfoToNotificationDictionary(n.get(), 3, 2, 3, 0, 2, sizeof rows, rows);
    ICDSendNotification(n.get());
    // Blocks until the host replies. The host's code is returned below, so it also becomes the
    // result of the start request: a reply of kICAUserCanceledErr ends the scan with that same
    // code.
    const ICAError answer = ICDSendNotificationAndWaitForReply(n.get());
    g_seen->startAnswer = answer;
    DictSetString(n.get(), kICANotificationTypeKey, kICANotificationTypeScannerScanDone);
    ICDSendNotification(n.get());
    return answer;
}

ICAError GetObjectInfo(const ScannerObjectInfo* parent, std::uint32_t index,
                       ScannerObjectInfo* child)
{
    if (int(index) >= g_seen->savers)
        return kICAIndexOutOfRangeErr;
    // The child leaves here carrying its parent's handle, yet the host is given a different one.
    // The handle the host uses therefore comes from the framework and not from this assignment.
    child->icaObject = parent->icaObject;
    child->icaObjectInfo.objectType = kICAFileObjectType;
    // Makes each child recognisable by its index: child 1 reports a width of 101.
    child->dataWidth = 100 + index;
    child->privateData = parent->privateData;
    return kICANoErr;
}

// length is both input and output: the room in buffer on entry, the bytes copied on return. With
// the 10-byte file, offset 5 and length 100 give min(100, 5) = 5 bytes, "bytes". An offset at or
// past the end gives 0 and still succeeds.
ICAError ReadFile(const ScannerObjectInfo*, std::uint32_t, void* buffer, std::uint32_t offset,
                  std::uint32_t* length)
{
    const std::vector<std::uint8_t>& f = g_seen->file;
    const std::uint32_t n =
        offset >= f.size() ? 0 : std::min<std::uint32_t>(*length, std::uint32_t(f.size() - offset));
    // The offset is clamped as well as the count, because even a copy of zero bytes must not start
    // from a pointer beyond the end of the data.
    std::memcpy(buffer, f.data() + std::min<std::size_t>(offset, f.size()), n);
    *length = n;
    return kICANoErr;
}

// A handled message calls completion before returning, and the host sees this as "completed" in
// the reply. An unknown message sets the header's error and returns it without calling completion.
ICAError SendMessage(const ScannerObjectInfo*, ICD_ScannerObjectSendMessagePB* pb,
                     ICDCompletion completion)
{
    if (pb->message.messageType == ICDFourCC("del1")) {
        --g_seen->savers;
        completion(&pb->header);
        return kICANoErr;
    }
    // The size is checked first because exactly four bytes are written back over the caller's
    // data. Any other size falls through to the parameter error.
    if (pb->message.messageType == ICDFourCC("btn?") && pb->message.dataSize == 4) {
        const std::uint32_t code = ICDFourCC("scan");
        std::memcpy(pb->message.dataPtr, &code, 4);
        completion(&pb->header);
        return kICANoErr;
    }
    pb->header.err = kICAParamErr;
    return kICAParamErr;
}

class IcaFramework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback table is global to the process, so it is saved here and put back in
        // TearDown. Slots not assigned below keep whatever the table already held.
        m_saved = gICDScannerCallbackFunctions;
        g_seen = &m_seen;
        ICD_ScannerCallbackFunctions& t = gICDScannerCallbackFunctions;
        t.scannerOpenTCPIPDevice = OpenTcp;
        t.scannerOpenUSBDevice = OpenUsb;
        t.scannerCloseDevice = Close;
        t.scannerPeriodicTask = Periodic;
        t.scannerOpenSession = Session;
        t.scannerGetParameters = GetParams;
        t.scannerSetParameters = SetParams;
        t.scannerStart = Start;
        t.scannerGetObjectInfo = GetObjectInfo;
        t.scannerReadFileData = ReadFile;
        t.scannerSendMessage = SendMessage;
        // An emptied slot, unlike one left at its default, has no function to call. The Cleanup
        // request must still be answered with kICAUnimplementedErr.
        t.scannerCleanup = nullptr;
    }
    void TearDown() override
    {
        // The module has to end first. Ending it closes devices that are still open, which calls
        // Close through the table and writes to g_seen, so both must stay valid until then.
        m_module.reset();
        gICDScannerCallbackFunctions = m_saved;
        ICDSetApplicationDelegate(nullptr);
        g_seen = nullptr;
    }
    // Starts a module with these command line options and returns its host side. The reference is
    // valid only while m_module holds that module; a second call would replace it.
    IcaHost& Host(std::vector<std::string> args = {})
    {
        m_module = std::make_unique<InProcessModule>(std::move(args));
        return m_module->host();
    }
    // Returns the new device's handle, or 0 if the reply holds no integer. A failed open is
    // reported without stopping the test, so callers that depend on the handle assert that it is
    // not 0.
    std::uint32_t OpenNamed(IcaHost& host, const std::string& name)
    {
        PlistPtr params = NewDict();
        DictSetString(params.get(), kICABonjourServiceNameKey, name);
        const HostReply r = host.OpenTCPIPDevice(std::move(params));
        EXPECT_EQ(r.code, kICANoErr);
        return std::uint32_t(IntValue(DictGet(r.body.get(), "object")).value_or(0));
    }

    ICD_ScannerCallbackFunctions m_saved{};
    Seen m_seen;
    // Declared after m_seen, so it is destroyed before the record its callbacks write to.
    std::unique_ptr<InProcessModule> m_module;
};

TEST_F(IcaFramework, RequestsBecomeCallbacksOnRecordsTheHostCanName)
{
    IcaHost& host = Host();
    const std::uint32_t object = OpenNamed(host, "printer-1");
    ASSERT_NE(object, 0u);
    // A refused open is closed again at once and never listed.
    PlistPtr refuse = NewDict();
    DictSetString(refuse.get(), kICABonjourServiceNameKey, "refuse");
    EXPECT_EQ(host.OpenTCPIPDevice(std::move(refuse)).code, kICADeviceNotFoundErr);

    std::vector<HostDevice> devices;
    ASSERT_EQ(host.ListDevices(false, {}, &devices).code, kICANoErr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].object, object);
    // With only a service name in the parameters, the key is "net:" followed by that name.
    EXPECT_EQ(devices[0].key, "net:printer-1");
    EXPECT_EQ(devices[0].name, "Test printer-1");

    EXPECT_EQ(host.OpenSession(object).code, kICANoErr);
    const HostReply params = host.GetParameters(object);
    // The reply body wraps the module's dictionary, hence the two lookups.
    EXPECT_EQ(IntValue(DictGet(DictGet(params.body.get(), "dict"), "answer")), 42);
    PlistPtr dict = NewDict();
    DictSetInt(dict.get(), "x", 7);
    EXPECT_EQ(host.SetParameters(object, std::move(dict)).code, kICANoErr);
    // A slot the module left at the framework's default, and an emptied one.
    EXPECT_EQ(host.Status(object).code, kICAUnimplementedErr);
    EXPECT_EQ(host.Cleanup(object).code, kICAUnimplementedErr);

    EXPECT_EQ(host.CloseDevice(object).code, kICANoErr);
    EXPECT_EQ(host.OpenSession(object).code, kICAParamErr); // the record is gone
    std::lock_guard<std::mutex> lock(m_seen.mutex);
    // Checks the order as well as the content. "close empty" directly follows "open refuse", and
    // the parameter query is absent because GetParams records nothing.
    EXPECT_EQ(m_seen.calls,
              (std::vector<std::string>{"open printer-1", "open refuse", "close empty", "session",
                                        "set " + ToXml(Int(7).get()), "close"}));
}

TEST_F(IcaFramework, NamedDevicesAreOpenedOnceAndListed)
{
    IcaHost& host = Host();
    std::vector<PlistPtr> named;
    named.push_back(NetworkDeviceParams("127.0.0.9", 9300, "KS785ADN Series"));
    // The open callback refuses this entry. It is left out of the list, and the call as a whole
    // still returns kICANoErr.
    named.push_back(NetworkDeviceParams("refuse", 0, ""));
    std::vector<HostDevice> devices;
    ASSERT_EQ(host.ListDevices(false, named, &devices).code, kICANoErr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].key, "net:127.0.0.9:9300");
    EXPECT_EQ(devices[0].model, "KS785ADN Series");
    // The same vector is passed again and must still hold one entry, so the listing replaces its
    // contents and does not append to them.
    ASSERT_EQ(host.ListDevices(false, named, &devices).code, kICANoErr);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(m_seen.open.load(), 1); // not opened a second time
}

TEST_F(IcaFramework, MalformedRequestsGetErrorRepliesAndTheModuleGoesOn)
{
    IcaHost& host = Host();
    const std::uint32_t object = OpenNamed(host, "s");
    // Goes through the generic Call so that arguments can be given wrong types and ranges, or left
    // out.
    const auto call = [&](const std::string& name, PlistPtr args) {
        return host.Call(name, std::move(args), 5000).code;
    };
    // An initializer list gives only const access to its elements, so the values cannot be moved
    // out. Each is copied into the dictionary, and the originals are freed with the list.
    const auto args = [&](std::initializer_list<std::pair<const char*, PlistPtr>> entries) {
        PlistPtr d = NewDict();
        for (auto& e : entries)
            DictSet(d.get(), e.first, Copy(e.second.get()));
        return d;
    };
    EXPECT_EQ(call("noSuchCall", nullptr), kICAParamErr);
    // A string of digits is not converted to a handle; the argument must be an integer.
    EXPECT_EQ(call("openSession", args({{"object", String("1")}})), kICAParamErr);
    // A negative handle has to be refused before it is narrowed: as an unsigned 32-bit number, -3
    // would turn into 4294967293.
    EXPECT_EQ(call("openSession", args({{"object", Int(-3)}})), kICAParamErr);
    EXPECT_EQ(call("openSession", args({{"object", Int(999)}})), kICAParamErr);
    // 1 << 33 does not fit in 32 bits, and its low 32 bits are all zero. Cut down instead of
    // refused, it would reach OpenUsb as location 0 and connect a device.
    EXPECT_EQ(call("openUSBDevice", args({{"locationID", Int(std::int64_t(1) << 33)}})),
              kICAParamErr);
    EXPECT_EQ(call("openTCPIPDevice", args({{"params", String("x")}})), kICAParamErr);
    // The index is missing. It must not default to 0, which is a valid child of this device.
    EXPECT_EQ(call("getObjectInfo", args({{"object", Int(object)}})), kICAParamErr);
    EXPECT_EQ(call("readFileData", args({{"object", Int(object)},
                                         {"offset", Int(0)},
                                         {"length", Int(64 * 1024 * 1024)}})),
              kICAParamErr);
    EXPECT_EQ(call("sendMessage", args({{"object", Int(object)},
                                        {"messageType", Int(ICDFourCC("btn?"))},
                                        {"data", String("not data")}})),
              kICAParamErr);
    EXPECT_EQ(
        call("sendMessage",
             args({{"object", Int(object)}, {"messageType", Int(1)}, {"dataSize", Int(1 << 20)}})),
        kICAParamErr);
    // A dictionary of the wrong type reaches the module as none.
    EXPECT_EQ(call("setParameters", args({{"object", Int(object)}, {"dict", String("x")}})), -1);

    // A correct request on the same handle still succeeds, so the refused ones ended neither the
    // loop nor the device's record.
    EXPECT_EQ(host.Call("openSession", args({{"object", Int(object)}}), 5000).code, kICANoErr);
}

// Frames written past the host library: a body that does not decode, one
// past the size limit and one that is no dictionary each get an error reply
// with their id, and the channel stays in step for the next request.
TEST_F(IcaFramework, RawFramesAreCheckedBeforeUse)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // This end plays the host. The other end is passed to the module by number, as its --host-fd
    // argument.
    vx::UniqueFd mine(fds[0]);
    int result = -1;
    // Runs the real entry point on its own thread. result is a plain int and may be read only
    // after the join.
    std::thread module([&] {
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"module", "--host-fd", fd.c_str()};
        result = ICD_ScannerMain(3, argv);
    });
    // Writes only the header, as little-endian 32-bit fields at offsets 0 to 16, so that each case
    // can choose its declared length and body freely. The ASSERT leaves just this lambda, not the
    // test.
    const auto header = [&](std::uint32_t id, std::uint32_t length) {
        std::uint8_t h[wire::kHeaderSize];
        vx::PutLE32(h, wire::kMagic);
        vx::PutLE32(h + 4, std::uint32_t(wire::Kind::Request));
        vx::PutLE32(h + 8, id);
        vx::PutLE32(h + 12, 0);
        vx::PutLE32(h + 16, length);
        ASSERT_TRUE(vx::WriteAll(mine.get(), h, sizeof h));
    };
    const auto expectReply = [&](std::uint32_t id, int code) {
        wire::Frame f;
        std::string why;
        ASSERT_EQ(wire::ReadFrame(mine.get(), &f, &why), wire::ReadStatus::Ok) << why;
        EXPECT_EQ(f.kind, wire::Kind::Reply);
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(f.code, code);
    };
    // The three body bytes match the declared length, so the framing is correct and only the
    // decoding can fail.
    header(11, 3);
    ASSERT_TRUE(vx::WriteAll(mine.get(), "xyz", 3));
    expectReply(11, kICAParamErr);

    // One byte over the limit, the smallest body that must be refused.
    const std::uint32_t big = std::uint32_t(wire::kMaxBody + 1);
    // A body this large may not fit in the socket's buffer, so the write can block until the
    // module takes the bytes. A second thread writes it while this one reads the reply; on one
    // thread, both sides could end up waiting for each other.
    std::thread filler([&] {
        header(12, big);
        std::vector<char> bytes(big, 'd');
        vx::WriteAll(mine.get(), bytes.data(), bytes.size());
    });
    expectReply(12, kICAParamErr);
    // The oversized body must be fully written before the next frame, or the bytes of the two
    // would mix on the channel.
    filler.join();

    wire::Writer writer(mine.get());
    // A lone integer decodes correctly but is no dictionary, so it can hold no call name.
    ASSERT_TRUE(writer.Write(wire::Kind::Request, 13, 0, Int(5).get()));
    expectReply(13, kICAParamErr);
    PlistPtr list = NewDict();
    DictSetString(list.get(), "call", "listDevices");
    ASSERT_TRUE(writer.Write(wire::Kind::Request, 14, 0, list.get()));
    expectReply(14, kICANoErr);

    // Closing the host's end is what makes the module's loop finish. Without it the join below
    // would wait for ever.
    mine.reset();
    module.join();
    EXPECT_EQ(result, 0);
}

TEST_F(IcaFramework, ANotificationWaitsForItsAnswerWhileTheScanHoldsTheMainThread)
{
    IcaHost& host = Host();
    const std::uint32_t object = OpenNamed(host, "s");
    // Returns the request's id without waiting for the scan, leaving this thread free to serve the
    // notifications the scan depends on. An id of 0 means that nothing was sent.
    const std::uint32_t start = host.SendStart(object);
    ASSERT_NE(start, 0u);
    HostNotification first, second, third;
    ASSERT_TRUE(host.NextNotification(5000, &first));
    EXPECT_FALSE(first.wantsReply);
    std::vector<std::uint8_t> rows;
    plist_t image = DictGet(first.dict.get(), kICANotificationImageKey);
    ASSERT_TRUE(DataValue(DictGet(image, kICAImageDataKey), &rows));
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(IntValue(DictGet(image, kICAImageDataNumberOfRowsKey)), 2);
    ASSERT_TRUE(host.NextNotification(5000, &second));
    EXPECT_TRUE(second.wantsReply);
    // Unanswered, the scan does not end.
    HostReply reply;
    // A timeout does not drop the request: the same id is awaited again below and then gets its
    // reply.
    EXPECT_FALSE(host.Await(start, 100, &reply));
    EXPECT_EQ(reply.code, kHostTimeoutErr);
    // The answer is matched by the notification's id. Its code releases the wait in Start and
    // comes back as the scan's own result.
    ASSERT_TRUE(host.Reply(second.id, kICAUserCanceledErr));
    ASSERT_TRUE(host.Await(start, 5000, &reply));
    EXPECT_EQ(reply.code, kICAUserCanceledErr);
    // Start sends this one before it returns, so it was already on its way when the reply was
    // awaited. The host library keeps it until it is asked for.
    ASSERT_TRUE(host.NextNotification(5000, &third));
    EXPECT_EQ(StringValue(DictGet(third.dict.get(), kICANotificationTypeKey)),
              kICANotificationTypeScannerScanDone);
    EXPECT_TRUE(m_seen.onMainThread.load());
}

TEST_F(IcaFramework, HostGoingAwayEndsTheLoopAndClosesOpenDevices)
{
    IcaHost& host = Host();
    OpenNamed(host, "a");
    OpenNamed(host, "b");
    ASSERT_EQ(m_seen.open.load(), 2);
    // The host never closed the two devices itself. The module does so as its loop ends, taking
    // the count from 2 to 0, and still exits with 0.
    EXPECT_EQ(m_module->Stop(), 0);
    EXPECT_EQ(m_seen.open.load(), 0);
    // Without a framework, notifications go nowhere and a wait is a cancel.
    PlistPtr n = NewDict();
    EXPECT_EQ(ICDSendNotification(n.get()), kICAHostGoneErr);
    EXPECT_EQ(ICDSendNotificationAndWaitForReply(n.get()), kICAUserCanceledErr);
    EXPECT_FALSE(ICDPerformOnMainThread([] {}, true));
}

TEST_F(IcaFramework, ChildObjectsAreReadAndDeletedByTheirOwnHandles)
{
    IcaHost& host = Host();
    const std::uint32_t object = OpenNamed(host, "s");
    // With two children, 2 is the first index past the end.
    EXPECT_EQ(host.GetObjectInfo(object, 2).code, kICAIndexOutOfRangeErr);
    const HostReply info = host.GetObjectInfo(object, 1);
    ASSERT_EQ(info.code, kICANoErr);
    const auto child = std::uint32_t(IntValue(DictGet(info.body.get(), "child")).value_or(0));
    ASSERT_NE(child, 0u);
    EXPECT_NE(child, object);
    EXPECT_EQ(IntValue(DictGet(DictGet(info.body.get(), "info"), "dataWidth")), 101);
    std::vector<std::uint8_t> data;
    // Five bytes are left after offset 5, so asking for 100 yields a short read and no error.
    ASSERT_EQ(host.ReadFileData(child, 5, 100, &data).code, kICANoErr);
    EXPECT_EQ(std::string(data.begin(), data.end()), "bytes");
    // Device-only requests do not take a child.
    EXPECT_EQ(host.OpenSession(child).code, kICAParamErr);

    std::vector<std::uint8_t> none;
    const HostReply del = host.SendMessage(child, ICDFourCC("del1"), &none);
    EXPECT_EQ(del.code, kICANoErr);
    EXPECT_EQ(BoolValue(DictGet(del.body.get(), "completed")), true);
    // SendMessage only lowers the module's count, yet the child's handle no longer works. The
    // framework drops the handle once the delete has succeeded.
    EXPECT_EQ(host.ReadFileData(child, 0, 4, &data).code, kICAParamErr);

    // The filler differs from the expected answer, so a match proves that the module's four bytes
    // travelled back to the caller.
    std::vector<std::uint8_t> button(4, 0xEE);
    ASSERT_EQ(host.SendMessage(object, ICDFourCC("btn?"), &button).code, kICANoErr);
    std::uint32_t code = 0;
    std::memcpy(&code, button.data(), 4);
    EXPECT_EQ(code, ICDFourCC("scan"));

    // Closing the device takes its children's handles with it.
    const HostReply again = host.GetObjectInfo(object, 0);
    // One child is left after the delete, so index 0 is still valid and yields a live handle to
    // lose with the device.
    const auto other = std::uint32_t(IntValue(DictGet(again.body.get(), "child")).value_or(0));
    ASSERT_EQ(host.CloseDevice(object).code, kICANoErr);
    EXPECT_EQ(host.ReadFileData(other, 0, 4, &data).code, kICAParamErr);
}

TEST_F(IcaFramework, LocationZeroOpensTheDeviceTheModuleConnects)
{
    IcaHost& host = Host();
    const HostReply r = host.OpenUSBDevice(0);
    ASSERT_EQ(r.code, kICANoErr);
    const auto object = std::uint32_t(IntValue(DictGet(r.body.get(), "object")).value_or(0));
    ASSERT_NE(object, 0u);
    std::vector<HostDevice> devices;
    host.ListDevices(false, {}, &devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].object, object);
    // The key carries the location the module connected, in hexadecimal without a prefix, and not
    // the 0 the host asked for.
    EXPECT_EQ(devices[0].key, "usb:14200000");
}

TEST_F(IcaFramework, PeriodicTaskAndMainThreadTasksRunOnTheLoop)
{
    IcaHost& host = Host({"--periodic-ms", "5"});
    OpenNamed(host, "s");
    // The deadline turns a task that never runs into a failed check instead of a hung test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_seen.periodic.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(m_seen.periodic.load(), 3);
    bool onMain = false;
    // Passing true waits for the task to finish. That is why onMain can be a plain local captured
    // by reference and read straight afterwards.
    EXPECT_TRUE(ICDPerformOnMainThread([&] { onMain = ICDIsMainThread(); }, true));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(ICDIsMainThread());
}

TEST_F(IcaFramework, TheIdleHandlerRunsOnTheMainThreadWhileTheLoopWaits)
{
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{true};
    // Set before the module starts. The handler refers to locals of this test, so it must not run
    // once they are gone.
    ICDSetIdleHandler(
        [&] {
            // Once false it stays false, so a single run on another thread fails the test even if
            // later runs are right.
            onMain = onMain && ICDIsMainThread();
            ++runs;
        },
        5);
    IcaHost& host = Host();
    OpenNamed(host, "s");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The module is stopped before the handler is removed, so no run can be under way while the
    // handler is replaced or the final values are checked.
    m_module.reset();
    ICDSetIdleHandler(nullptr, 1);
    EXPECT_GE(runs.load(), 3);
    EXPECT_TRUE(onMain.load());
}

// Puts off each request to terminate and counts how often it was asked. The module then goes on
// until ICDReplyToApplicationShouldTerminate is called; the count is atomic because the test polls
// it from its own thread.
class LaterDelegate : public ICDApplicationDelegate
{
public:
    ICDTerminateReply applicationShouldTerminate() override
    {
        ++asked;
        return ICDTerminateReply::Later;
    }
    std::atomic<int> asked{0};
};

TEST_F(IcaFramework, TerminationWaitsForTheDelegatesLaterAnswer)
{
    LaterDelegate delegate;
    ICDSetApplicationDelegate(&delegate);
    IcaHost& host = Host();
    OpenNamed(host, "s");
    ICDTerminateApplication();
    // Still serving: the delegate said "later".
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the delegate has been asked. Otherwise the listing below could succeed merely
    // because the termination had not been looked at yet.
    while (delegate.asked.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(host.ListDevices(false, {}, nullptr).code, kICANoErr);
    // Gives the answer that was put off; true lets the termination go ahead.
    ICDReplyToApplicationShouldTerminate(true);
    HostReply reply;
    // The loop ends and closes the channel: requests fail from then on.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.Connected() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(host.Connected());
    // Read without a further wait, so the devices must be closed before the host sees the channel
    // go down.
    EXPECT_EQ(m_seen.open.load(), 0);
}

TEST(IcaFrameworkTable, StartsWithTheFrameworksDefaults)
{
    const ICD_ScannerCallbackFunctions& d = ICDDefaultScannerCallbackFunctions();
    // Views the table as an array of 24 pointers, which works only while it consists of function
    // pointers with nothing ahead of or between them. A new member of another kind would break
    // this check. Failures print slot numbers counted from 1.
    const auto* slots = reinterpret_cast<void* const*>(&d);
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i + 1;
    ScannerObjectInfo info{};
    EXPECT_EQ(d.scannerOpenUSBDeviceWithPath(0, "", &info), kICAUnimplementedErr);
}

TEST(IcaFrameworkMain, RefusesToRunWithoutAHostChannel)
{
    const char* none[] = {"icascan"};
    EXPECT_EQ(ICD_ScannerMain(1, none), 2);
    const char* file[] = {"icascan", "--host-fd", "0"}; // standard input is no socket
    EXPECT_EQ(ICD_ScannerMain(3, file), 2);
    // The whole argument must be a number: "3x" is refused and not read as descriptor 3.
    const char* bad[] = {"icascan", "--host-fd", "3x"};
    EXPECT_EQ(ICD_ScannerMain(3, bad), 2);
}

TEST(IcaHostLaunch, AProgramThatCannotStartIsAnError)
{
    std::string error;
    // Failure to start is reported by a null result, and the error text names the program that was
    // tried.
    EXPECT_EQ(IcaHost::Launch("/nonexistent/icascan", {}, {}, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/icascan"), std::string::npos);
}

} // namespace
