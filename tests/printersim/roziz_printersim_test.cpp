// The communication framework against the simulated printer: USB search,
// ACL exchanges, the information read decoded by the real product module,
// SNMP against the simulated agent, the Wi-Fi list and the Bonjour report.
#include "platform/dnssd/dnssd.h"
#include "platform/roziz/roziz.h"
#include "platform/roziz/textrules.h"
#include "platform/usb/vendorid.h"
#include "tests/printersim/printersim.h"
#include "tools/infomodule/infomodule_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using printersim::AclReply;
using printersim::Bytes;
using printersim::Printer;
using vx::roziz::Data;
using vx::roziz::Error;

// Lines the framework logged, for the checks on what never reaches a log.
struct LogSink
{
    // The framework may log from its own threads while the test reads, so both sides lock.
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this sink, so the sink must outlive any server that
    // logs to it.
    vx::LogFn Fn()
    {
        return [this](vx::LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(line);
        };
    }
    std::string All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const auto& l : lines)
            all += l + "\n";
        return all;
    }
};

// Waits for callbacks that arrive on the framework's threads.
template <typename T> class Mailbox
{
public:
    void Put(T value)
    {
        // Notified under the lock: once a waiter has its item, no Put is
        // still touching this mailbox.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(value));
        m_cv.notify_all();
    }
    // The n-th item (0-based), waiting up to 10 s for it.
    T At(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Items are never taken out, so a test may ask for the same index again. On a timeout the
        // failure is recorded and an empty T comes back, which lets the test go on instead of
        // hanging.
        const bool ok = m_cv.wait_for(lock, 10s, [&] { return m_items.size() > n; });
        EXPECT_TRUE(ok) << "callback " << n << " never came";
        return ok ? m_items[n] : T{};
    }
    // Does not wait. Tests that expect no further callback sleep a little first and then compare
    // the count.
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<T> m_items;
};

// What a data callback received, plus the thread it ran on, so that a test can compare that with
// its own thread.
struct DataResult
{
    std::optional<Data> data;
    std::optional<Error> error;
    std::thread::id thread;
};

// What an information callback received. A format of -1 means no callback filled the result in.
struct InfoResult
{
    std::optional<Data> data;
    int format = -1;
    std::optional<Error> error;
};

// The server wants the folder, while the build supplies the path of the module file itself.
std::string ModuleDir() { return std::filesystem::path(INFOMODULE_SO_PATH).parent_path().string(); }

// Missing data becomes a text that is not valid JSON, so a comparison with expected JSON fails and
// shows why.
std::string Text(const std::optional<Data>& d)
{
    return d ? std::string(d->begin(), d->end()) : std::string("<none>");
}

// Gives each test a fresh bus with one default printer plugged in. Servers are made by the tests
// as locals, so they go before the bus and the log sink they point to.
class RozizSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Printer::Identity id;
        printer = std::make_unique<Printer>(id);
        bus.Plug(printer->Device());
    }

    // Passes on the addresses of the fixture's bus and log, so the server must not outlive the
    // fixture. The scanner is shared, which lets a test change its networks after the server
    // exists.
    std::unique_ptr<vx::roziz::Server> MakeServer(std::string moduleDir = ModuleDir())
    {
        vx::roziz::ServerConfig c;
        c.log = log.Fn();
        c.bus = &bus;
        c.modulePath = std::move(moduleDir);
        c.wlan = wlan;
        return std::make_unique<vx::roziz::Server>(std::move(c));
    }

    // Repeats the default values of Printer::Identity; if those change, this has to change with
    // them.
    std::string Uri() const
    {
        return vx::roziz::MakeUsbUri("Varnix", "KS785N Series", "SIM0000001");
    }

    // One ACL exchange; the header callback asks for the header's data length.
    DataResult Exchange(vx::roziz::Server& server, std::uint16_t command, unsigned timeoutMs,
                        std::vector<std::optional<Data>>* headers = nullptr, bool stop = false)
    {
        // Lives on this stack frame and is captured by reference, which works because the function
        // waits for the data callback before it returns. The header list is shared instead, so the
        // header callback keeps it alive by itself.
        Mailbox<DataResult> done;
        auto headerBox = std::make_shared<std::vector<std::optional<Data>>>();
        server.SendAcl(
            Uri(), Printer::Frame(command, {}), vx::roziz::kACLHeadSize, timeoutMs,
            [headerBox, stop](const Data* header, std::uint32_t* length, bool* halt) {
                // A null header is stored as an empty entry, so a test can tell a callback without
                // a header from no callback at all.
                headerBox->push_back(header ? std::optional<Data>(*header) : std::nullopt);
                // Bytes 6 and 7 hold the reply's data length, high byte first: 00 10 asks for 16
                // more bytes.
                if (header && header->size() >= 8)
                    *length = std::uint32_t((*header)[6] << 8 | (*header)[7]);
                *halt = stop;
            },
            [&done](std::optional<Data> data, std::optional<Error> error) {
                // The thread id is taken inside the callback, since that is the thread in
                // question.
                done.Put({std::move(data), std::move(error), std::this_thread::get_id()});
            });
        DataResult r = done.At(0);
        std::this_thread::sleep_for(20ms); // a second data callback would land here
        EXPECT_EQ(done.Count(), 1u) << "the data callback must run exactly once";
        if (headers)
            *headers = *headerBox;
        return r;
    }

    vx::usb::SimBus bus;
    std::unique_ptr<Printer> printer;
    LogSink log;
    std::shared_ptr<vx::wlan::FakeScanner> wlan = std::make_shared<vx::wlan::FakeScanner>();
};

// ------------------------------------------------------------------ search

TEST_F(RozizSim, UsbSearchReportsWholeListAtStartAttachAndRemoval)
{
    auto server = MakeServer();
    Mailbox<std::vector<vx::roziz::UsbPrinterEntry>> reports;
    server->SetUsbListHandler([&](const auto& list) { reports.Put(list); });
    // Two vendor ids are searched at once, written with upper-case and lower-case hex digits; both
    // forms must be accepted.
    ASSERT_TRUE(server->RegisterUsbSearch({"0x0BAD", "0x1a2b"}));

    // The first report comes without a bus event, since the printer was plugged in by SetUp before
    // the search began.
    auto first = reports.At(0);
    ASSERT_EQ(first.size(), 1u);
    // The type is the model without its " Series" ending, while the URI keeps the whole model with
    // the space written as %20.
    EXPECT_EQ(first[0].printerType, "KS785N");
    EXPECT_EQ(first[0].manufacturer, "Varnix");
    EXPECT_EQ(first[0].serialNumber, "SIM0000001");
    EXPECT_EQ(first[0].uri, "usb://Varnix/KS785N%20Series?serial=SIM0000001");
    EXPECT_EQ(first[0].vendorId, vx::usb::kMakerVendorId);
    EXPECT_EQ(first[0].locationId, 0x14100000u);

    // A second printer comes; a scanner-only device of the maker is no printer.
    Printer::Identity id2;
    // Location and serial must both differ: the bus unplugs by location, and the serial tells two
    // printers of one model apart in the URI.
    id2.locationId = 0x14200000;
    id2.serial = "SIM0000002";
    id2.model = "KR8555 Series";
    Printer second(id2);
    bus.Plug(second.Device());
    vx::usb::DeviceId scannerId{vx::usb::kMakerVendorId, 0x0202, 0x14300000, "SCN"};
    bus.Plug(std::make_shared<vx::usb::SimDevice>(
        scannerId, std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)}));
    auto two = reports.At(1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].printerType, "KR8555");

    bus.Unplug(0x14100000);
    // Index 2 also checks the scanner. Had plugging it in caused a report, that one would stand
    // here with two entries and the size check below would fail.
    auto one = reports.At(2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].serialNumber, "SIM0000002");

    server->RemoveUsbSearch();
    bus.Unplug(0x14200000);
    // Leaves time for a stray report to arrive; without the wait the count would prove little.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.Count(), 3u) << "no report after the search was removed";
}

// A bus without hotplug: the search polls.
class NoHotplugBus final : public vx::usb::Bus
{
public:
    // Forwards to the real simulated bus, so printers plugged into or out of that one show up here
    // as well.
    explicit NoHotplugBus(vx::usb::SimBus& inner) : m_inner(inner) {}
    std::vector<vx::usb::DeviceId> Enumerate(std::uint16_t v, std::uint16_t p) override
    {
        return m_inner.Enumerate(v, p);
    }
    vx::usb::Status OpenDevice(const vx::usb::DeviceId& id,
                               std::unique_ptr<vx::usb::Device>* out) override
    {
        return m_inner.OpenDevice(id, out);
    }
    // A negative id tells the caller that no watch was set up, which is what makes the search fall
    // back to polling.
    int Watch(WatchHandler) override { return -1; }
    void Unwatch(int) override {}

private:
    vx::usb::SimBus& m_inner;
};

TEST_F(RozizSim, UsbSearchPollsWhereHotplugIsMissing)
{
    // Declared before the server that uses it, so it is destroyed after it.
    NoHotplugBus polled(bus);
    vx::roziz::ServerConfig c;
    c.bus = &polled;
    // Short enough that the 80 ms wait at the end spans several polls, each of which finds the
    // same list.
    c.usbPollMs = 20;
    vx::roziz::Server server(std::move(c));
    Mailbox<std::size_t> sizes;
    server.SetUsbListHandler([&](const auto& list) { sizes.Put(list.size()); });
    // With no vendor id given, the default printer is still found.
    ASSERT_TRUE(server.RegisterUsbSearch({}));
    EXPECT_EQ(sizes.At(0), 1u);
    bus.Unplug(0x14100000);
    EXPECT_EQ(sizes.At(1), 0u);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(sizes.Count(), 2u) << "an unchanged list is not reported again";
}

// Each id breaks the form in its own way: no 0x prefix, three digits, five digits, and letters
// that are not hex.
TEST_F(RozizSim, UsbSearchRefusesBadVendorIds)
{
    auto server = MakeServer();
    for (const char* bad : {"3A5D", "0x3A5", "0x3A5DD", "0xZZZZ"})
        EXPECT_FALSE(server->RegisterUsbSearch({bad})) << bad;
}

// ------------------------------------------------------------------ ACL

TEST_F(RozizSim, AclExchangeReadsHeaderThenDataOnAFrameworkThread)
{
    AclReply reply;
    // A non-zero status is not an error to the framework. It reaches the caller in the header, and
    // the data callback still gets its data.
    reply.status = 1;
    // Twelve characters of text and four zeros make 16 bytes, the length the expected header below
    // carries.
    reply.data = Bytes{'1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0', 0, 0, 0, 0};
    printer->ScriptAcl(0xFF0F, reply);
    auto server = MakeServer();
    std::vector<std::optional<Data>> headers;
    DataResult r = Exchange(*server, 0xFF0F, 2000, &headers);
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_TRUE(headers[0]);
    EXPECT_EQ(*headers[0], Printer::Header(0xFF0F, 1, 16));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.data, reply.data);
    EXPECT_NE(r.thread, std::this_thread::get_id());
    // One entry shows that the frame was sent once and not repeated.
    ASSERT_EQ(printer->Received().size(), 1u);
    EXPECT_EQ(printer->Received()[0].command, 0xFF0F);
}

// Runs the ways an exchange can end through one server and one printer. In the last case the
// printer echoes 0xFF80 for 0xFF81 and the data is still delivered without an error, so a caller
// that cares about the echo must compare the header itself.
TEST_F(RozizSim, AclEndings)
{
    const struct
    {
        const char* name;
        AclReply::Fault fault;
        bool stop;
        bool header; // the header callback saw a header
        bool data;   // the data callback got data
        int error;   // error code, 0 for none
    } cases[] = {
        {"stop after header", AclReply::Fault::None, true, true, false, 0},
        {"silent printer", AclReply::Fault::Silent, false, false, false, vx::roziz::kErrorNoReply},
        {"stalled pipe", AclReply::Fault::Stall, false, false, false, vx::roziz::kErrorNoReply},
        {"data cut short", AclReply::Fault::CutShort, false, true, false,
         vx::roziz::kErrorShortReply},
        {"other command echoed", AclReply::Fault::WrongCommand, false, true, true, 0},
    };
    // Shared by the cases on purpose: what one exchange leaves in the pipe must not spoil the
    // next.
    auto server = MakeServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AclReply reply;
        // Eight bytes, so that the case with half the data announces 8 and sends 4.
        reply.data = Bytes(8, 0x55);
        reply.fault = c.fault;
        printer->ScriptAcl(0xFF81, reply);
        std::vector<std::optional<Data>> headers;
        // The short timeout keeps the silent case quick, yet leaves room for replies that come at
        // once.
        DataResult r = Exchange(*server, 0xFF81, 150, &headers, c.stop);
        ASSERT_EQ(headers.size(), 1u) << "the header callback runs once, header or not";
        EXPECT_EQ(headers[0].has_value(), c.header);
        EXPECT_EQ(r.data.has_value(), c.data);
        EXPECT_EQ(r.error ? r.error->code : 0, c.error);
    }
    // Whatever the last exchanges left behind (unread data, a stall), the
    // next one gets its own reply.
    AclReply good;
    good.data = Bytes{7, 7};
    printer->ScriptAcl(0xFF81, good);
    DataResult r = Exchange(*server, 0xFF81, 1000);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.data, good.data);
}

// A device that cannot be found gives the same error code as a silent printer, and the domain
// tells them apart. The header callback is not run at all here, whereas a silent printer gets it
// run once without a header.
TEST_F(RozizSim, AclToAMissingPrinterEndsWithNoReply)
{
    auto server = MakeServer();
    Mailbox<DataResult> done;
    // A plain bool will do, because it is read after the mailbox has handed over the final
    // callback.
    bool headerCalled = false;
    server->SendAcl(
        "usb://Varnix/KS785N%20Series?serial=NOPE", Printer::Frame(0xFF21, {}), 16, 1000,
        [&](const Data*, std::uint32_t*, bool*) { headerCalled = true; },
        [&](std::optional<Data> d, std::optional<Error> e) {
            done.Put({d, e, {}});
        });
    DataResult r = done.At(0);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, vx::roziz::kErrorNoReply);
    EXPECT_EQ(r.error->domain, vx::roziz::kDomainDeviceNotFound);
    EXPECT_FALSE(headerCalled);
}

// The first command is answered after 100 ms and the second at once. The single data byte, 1 or 2,
// shows which reply each callback was given, and -1 would mean no data came.
TEST_F(RozizSim, ExchangesWithOneDeviceAreSerialised)
{
    AclReply slow;
    slow.delayMs = 100;
    slow.data = Bytes{1};
    printer->ScriptAcl(0xFF21, slow);
    AclReply fast;
    fast.data = Bytes{2};
    printer->ScriptAcl(0xFF81, fast);
    auto server = MakeServer();
    Mailbox<int> order;
    auto head = [](const Data* h, std::uint32_t* length, bool*) {
        if (h)
            *length = std::uint32_t((*h)[6] << 8 | (*h)[7]);
    };
    server->SendAcl(
        Uri(), Printer::Frame(0xFF21, {}), 16, 2000, head,
        [&](std::optional<Data> d, std::optional<Error>) { order.Put(d ? (*d)[0] : -1); });
    server->SendAcl(
        Uri(), Printer::Frame(0xFF81, {}), 16, 2000, head,
        [&](std::optional<Data> d, std::optional<Error>) { order.Put(d ? (*d)[0] : -1); });
    EXPECT_EQ(order.At(0), 1) << "the second frame waits for the first exchange's end";
    EXPECT_EQ(order.At(1), 2);
}

TEST_F(RozizSim, WifiPasswordNeverReachesTheLog)
{
    const std::string password = "Sekr3tPassw0rd!";
    // The SSID starts at byte 0 and the password at byte 34; the rest stays zero except byte 33.
    Bytes block(208, 0);
    const std::string ssid = "HomeNet";
    std::copy(ssid.begin(), ssid.end(), block.begin());
    block[33] = 0x05;
    std::copy(password.begin(), password.end(), block.begin() + 34);
    auto server = MakeServer();
    Mailbox<int> done;
    server->SendAcl(
        Uri(), Printer::Frame(0xFF80, block), 16, 2000, [](const Data*, std::uint32_t*, bool*) {},
        [&](std::optional<Data>, std::optional<Error>) { done.Put(1); });
    done.At(0);
    ASSERT_EQ(printer->Received().size(), 1u);
    // The whole block is compared, which proves that the password is hidden in the log and not
    // altered on its way to the printer.
    EXPECT_EQ(printer->Received()[0].data, block) << "the printer gets the password itself";
    // The log shows frames in hex, four bytes to a group: look for any four
    // consecutive password bytes in either spelling.
    std::string hex;
    for (unsigned char ch : password) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    const std::string all = log.All();
    // Without this check, an empty log would pass the searches for the password below.
    EXPECT_NE(all.find("ACL out"), std::string::npos);
    EXPECT_EQ(all.find(password), std::string::npos);
    // The spaces between the hex groups are removed, so a group boundary cannot hide a match.
    std::string compact;
    for (char ch : all)
        if (ch != ' ')
            compact += ch;
    // Eight hex digits are the first four bytes of the password, "Sekr", or 53656b72.
    EXPECT_EQ(compact.find(hex.substr(0, 8)), std::string::npos) << all;
    // These are the hex digits of "HomeNet". They show that the log still holds the frame's data,
    // with only part of it masked.
    EXPECT_NE(compact.find("486f6d654e6574"), std::string::npos) << "the SSID stays readable";
}

// ------------------------------------------------------------------ information read

TEST_F(RozizSim, InformationReadDecodedByTheModule)
{
    using infomodule::test::RecordBuilder;
    RecordBuilder r(320);
    r.Bytes(0, "V1.0.12").Bytes(8, "B1.03").Bytes(84, "VX7176A00012345");
    r.U8(116, 192).U8(117, 168).U8(118, 1).U8(119, 20).U32(120, 15234);
    printer->SetStaticRecord(r.bytes());
    // The values follow the order of DynamicState: printer status, then toner k, c, m and y, the
    // status items, the job owner and the host id.
    printer->SetDynamicRecord(printersim::DynamicRecord(
        {3, 80, 0, 0, 0, {{0x30102029, 3}, {0x20001, 0}}, "alice", "MACBOOK-01"}));
    auto server = MakeServer();

    Mailbox<InfoResult> got;
    vx::roziz::UsbRequestParameters staticRead;
    // The simulated printer answers value 1 with the static record and other values with the
    // dynamic one, which the second read gets with default parameters.
    staticRead.wValue = 1;
    server->GetUsbPrinterInfo(Uri(), staticRead, vx::roziz::kInfoTypeStatic, "KS785N",
                              [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    server->GetUsbPrinterInfo(Uri(), {}, vx::roziz::kInfoTypeDynamic, "KS785N",
                              [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    // Both reads were queued before either result was looked at, so this also relies on the
    // results coming back in request order.
    InfoResult s = got.At(0), dyn = got.At(1);
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.format, vx::roziz::kFormatRaw);
    ASSERT_EQ(s.data->size(), 320u);
    ASSERT_EQ(dyn.data->size(), 392u) << "the printer sends fewer bytes than wLength asks";

    const std::string staticJson =
        Text(server->DecodeDataFromRaw(*s.data, vx::roziz::kInfoTypeStatic, "KS785N"));
    // The whole text is compared, so the spelling of the keys, their order and the zero fields are
    // all fixed by this test.
    EXPECT_EQ(
        staticJson,
        R"({"firmware_version":"V1.0.12","boot_version":"B1.03","kernerl_version":"",)"
        R"("card_memory_size":0,"product_date":"","product_batch_number":"","engine_version":"",)"
        R"("serial_number":"VX7176A00012345","ip_address":"192.168.1.20","all_paper_count":15234,)"
        R"("m_paper_count":0,"c_paper_count":0,"d_paper_count":0,"o_paper_count":0,"A3_count":0,)"
        R"("A4_count":0,"A5_count":0,"B4_count":0,"JIS_B5_count":0,"ISO_B5_count":0,)"
        R"("11_17_count":0,"letter_count":0,"legal_count":0,"folio_count":0,"ofilio_count":0,)"
        R"("executive_count":0,"statement_count":0,"8k_count":0,"16k_count":0,"cancel_count":0,)"
        R"("jam_count":0,"c_cartidge_life":0,"m_cartidge_life":0,"y_cartidge_life":0,)"
        R"("k_cartidge_life":0,"c_cartidge_count":0,"m_cartidge_count":0,"y_cartidge_count":0,)"
        R"("k_cartidge_count":0})");
    const std::string dynJson =
        Text(server->DecodeDataFromRaw(*dyn.data, vx::roziz::kInfoTypeDynamic, "KS785N"));
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(dynJson.rfind(R"({"data_crc":0,"printer_status":3,"k_toner_remain":80,)", 0), 0u)
        << dynJson;
    EXPECT_NE(dynJson.find(R"("job_owner":"alice")"), std::string::npos);
    // The first item's argument 3 appears as "paper_list_0x03"; the second item has argument 0 and
    // gets no arg1 key.
    EXPECT_NE(dynJson.find(R"("status_list":[{"status_id":"0x30102029","seq":0,)"
                           R"("arg1":"paper_list_0x03"},{"status_id":"0x20001","seq":1}])"),
              std::string::npos)
        << dynJson;
    EXPECT_EQ(dynJson.find("color_type"), std::string::npos) << "no product.cfg: no colour";
}

TEST_F(RozizSim, ColourTypeOfTheModelReachesTheModule)
{
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("roziz-cfg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is given its path.
    std::ofstream(dir / "product.cfg")
        << R"({"printer_info":[{"device_name":"KS785N","color_type":"K"}]})";
    auto server = MakeServer();
    server->SetCfgPath((dir / "product.cfg").string());
    const std::string json = Text(server->DecodeDataFromRaw(printersim::DynamicRecord({}),
                                                            vx::roziz::kInfoTypeDynamic, "KS785N"));
    EXPECT_NE(json.find(R"("color_type":"K")"), std::string::npos) << json;
    std::filesystem::remove_all(dir);
}

TEST_F(RozizSim, ShortRecordIsRefusedBeforeTheModule)
{
    // One byte less than the 392 the record needs, the closest size that must be refused.
    printer->SetDynamicRecord(Bytes(391, 0));
    auto server = MakeServer();
    Mailbox<InfoResult> got;
    server->GetUsbPrinterInfo(Uri(), {}, vx::roziz::kInfoTypeDynamic, "KS785N",
                              [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    InfoResult r = got.At(0);
    // The read itself succeeds and hands over the short record; the size is checked when it is
    // decoded.
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->size(), 391u);
    // The decode copies nothing short into the module (AddressSanitizer
    // would catch the module reading past the end); it answers nothing.
    EXPECT_FALSE(server->DecodeDataFromRaw(*r.data, vx::roziz::kInfoTypeDynamic, "KS785N"));
    // The static record has its own limit, 320, so 319 bytes is again one too few.
    EXPECT_FALSE(server->DecodeDataFromRaw(Bytes(319, 0), vx::roziz::kInfoTypeStatic, "KS785N"));
    EXPECT_FALSE(server->DecodeDataFromRaw(Bytes(392, 0), 7, "KS785N")) << "unknown type";
    EXPECT_NE(log.All().find("record of 391 bytes refused"), std::string::npos) << log.All();
}

TEST_F(RozizSim, InformationReadFaults)
{
    // The printer is there but its control request stalls, which must be reported differently from
    // a printer that is not there.
    printer->SetInfoFault(true);
    auto server = MakeServer();
    Mailbox<InfoResult> got;
    server->GetUsbPrinterInfo(Uri(), {}, vx::roziz::kInfoTypeDynamic, "KS785N",
                              [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    InfoResult a = got.At(0);
    // Sent after the first result has arrived, so index 1 below is sure to belong to this request.
    server->GetUsbPrinterInfo("usb://Varnix/KS785N%20Series?serial=GONE", {},
                              vx::roziz::kInfoTypeDynamic, "KS785N", [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    InfoResult b = got.At(1);
    ASSERT_TRUE(a.error && b.error);
    EXPECT_FALSE(a.data);
    EXPECT_EQ(a.error->domain, vx::roziz::kDomainUsbError);
    EXPECT_EQ(b.error->domain, vx::roziz::kDomainDeviceNotFound);
}

TEST_F(RozizSim, ModuleLoadsFromTheConfiguredFolderOnly)
{
    // A copy of the module in the current folder must never be picked up.
    const auto dir =
        std::filesystem::temp_directory_path() / ("roziz-cwd-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(INFOMODULE_SO_PATH, dir / "libinfomodule.so",
                               std::filesystem::copy_options::overwrite_existing);
    const auto old = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the temporary folder
    // is removed, so later tests do not run in a deleted one.
    std::filesystem::current_path(dir);
    // A record of full size, so a failed decode below comes from the module not being loaded and
    // not from the data.
    const Data record = printersim::DynamicRecord({});
    // The module lies in the current folder, so these would find it if relative or empty paths
    // were searched. Each must be refused.
    for (const char* folder : {"", ".", "./", "relative/dir"}) {
        auto server = MakeServer(folder);
        EXPECT_FALSE(server->DecodeDataFromRaw(record, vx::roziz::kInfoTypeDynamic, "KS785N"))
            << "module folder \"" << folder << "\"";
    }
    // An absolute folder without the module: the server must not fall back to the copy in the
    // current folder.
    auto missing = MakeServer((dir / "nothing-here").string());
    EXPECT_FALSE(missing->DecodeDataFromRaw(record, vx::roziz::kInfoTypeDynamic, "KS785N"));
    // The same copy loads through its absolute path, which shows that the refusals above were due
    // to the path and not to a bad file.
    auto good = MakeServer(dir.string());
    EXPECT_TRUE(good->DecodeDataFromRaw(record, vx::roziz::kInfoTypeDynamic, "KS785N"));
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// ------------------------------------------------------------------ SNMP

constexpr const char* kOid = "1.3.6.1.4.1.99999.10.4.2";

// Turns the callback interface into a plain call that waits for its result. It does not own the
// server, which must outlive it.
struct SnmpCase
{
    vx::roziz::Server* server;
    InfoResult Get(const std::string& host = "127.0.0.1")
    {
        Mailbox<InfoResult> got;
        server->GetNetPrinterInfo(host, 9120, kOid, vx::roziz::kInfoTypeDynamic, "KS785N",
                                  [&](auto d, int f, auto e) {
                                      got.Put({d, f, e});
                                  });
        return got.At(0);
    }
};

std::unique_ptr<vx::roziz::Server> SnmpServer(LogSink& log, std::uint16_t port,
                                              std::string community = "public")
{
    vx::roziz::ServerConfig c;
    c.log = log.Fn();
    c.modulePath = ModuleDir();
    c.snmp.port = port;
    c.snmp.community = std::move(community);
    // With no retries, a request that gets no answer ends after one short wait, which keeps the
    // silent cases below quick.
    c.snmp.timeoutMs = 150;
    c.snmp.retries = 0;
    return std::make_unique<vx::roziz::Server>(std::move(c));
}

TEST(RozizSnmp, AnswerTimeOutAndVersionMismatch)
{
    std::string error;
    const Bytes record = printersim::DynamicRecord({4, 55, 0, 0, 0, {{0x10100002, 0}}, "", ""});
    printersim::SnmpAgent::Options opts;
    opts.oid = kOid;
    // An unusual text, so that finding it in the log at the end could not be a coincidence.
    opts.community = "c0mmunity-s3cret";
    auto agent = printersim::SnmpAgent::Start(opts, record, &error);
    ASSERT_TRUE(agent) << error;
    LogSink log;
    auto server = SnmpServer(log, agent->Port(), opts.community);
    SnmpCase snmp{server.get()};

    InfoResult ok = snmp.Get();
    ASSERT_FALSE(ok.error) << ok.error->domain << ": " << ok.error->description;
    EXPECT_EQ(ok.format, vx::roziz::kFormatRaw);
    // The record must arrive byte for byte; decoding is a separate step.
    EXPECT_EQ(ok.data, record);
    const std::string json =
        Text(server->DecodeDataFromRaw(*ok.data, vx::roziz::kInfoTypeDynamic, "KS785N"));
    EXPECT_NE(json.find(R"("status_list":[{"status_id":"0x10100002","seq":0}])"), std::string::npos)
        << json;

    // The record changes between polls.
    agent->SetRecord(printersim::DynamicRecord({2, 0, 0, 0, 0, {}, "", ""}));
    InfoResult next = snmp.Get();
    ASSERT_TRUE(next.data);
    // Byte 2 is the printer status. It was 4 in the first record, so a 2 shows that the new answer
    // was not taken from an earlier one.
    EXPECT_EQ((*next.data)[2], 2);

    // Wrong community: the agent stays silent, as for an unreachable host.
    auto wrong = SnmpServer(log, agent->Port(), "public");
    InfoResult denied = SnmpCase{wrong.get()}.Get();
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->domain, vx::roziz::kDomainConnectServerFailed);

    agent->Stop();
    // Reuses the server that has just worked, so the failure can only come from the agent being
    // gone.
    InfoResult gone = snmp.Get();
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(gone.error->domain, vx::roziz::kDomainConnectServerFailed);
    EXPECT_FALSE(gone.data);

    // This agent ignores v2c requests but answers v1, and the server must report the wrong version
    // instead of a failed connection.
    opts.v1Only = true;
    auto v1 = printersim::SnmpAgent::Start(opts, record, &error);
    ASSERT_TRUE(v1) << error;
    auto v1server = SnmpServer(log, v1->Port(), opts.community);
    InfoResult mismatch = SnmpCase{v1server.get()}.Get();
    ASSERT_TRUE(mismatch.error);
    EXPECT_EQ(mismatch.error->domain, vx::roziz::kDomainInvalidSnmpVersion);

    // Proves that requests were logged at all, so that the missing community below means
    // something.
    EXPECT_NE(log.All().find("SNMP GET"), std::string::npos);
    EXPECT_EQ(log.All().find(opts.community), std::string::npos) << "community in the log";
}

// An object id with a letter in it and an empty host are both refused, and the refusal comes
// through the callback like any other result.
TEST(RozizSnmp, BadOidOrHostIsRefused)
{
    LogSink log;
    auto server = SnmpServer(log, 161);
    Mailbox<InfoResult> got;
    server->GetNetPrinterInfo("127.0.0.1", 9120, "1.3.x.6", 2, "KS785N",
                              [&](auto d, int f, auto e) {
                                  got.Put({d, f, e});
                              });
    server->GetNetPrinterInfo("", 9120, kOid, 2, "KS785N", [&](auto d, int f, auto e) {
        got.Put({d, f, e});
    });
    EXPECT_EQ(got.At(0).error->domain, vx::roziz::kDomainBadArgument);
    EXPECT_EQ(got.At(1).error->domain, vx::roziz::kDomainBadArgument);
}

// ------------------------------------------------------------------ Wi-Fi and Bonjour

TEST_F(RozizSim, WifiListRunsItsCallbackOnce)
{
    wlan->Set({{"HomeNet", "", vx::wlan::kModeWpa2Personal, 80}});
    auto server = MakeServer();
    Mailbox<std::pair<std::vector<vx::wlan::Network>, std::optional<Error>>> got;
    server->GetWiFiList([&](auto list, auto e) { got.Put({list, e}); });
    auto r = got.At(0);
    ASSERT_EQ(r.first.size(), 1u);
    EXPECT_EQ(r.first[0].ssid, "HomeNet");
    EXPECT_FALSE(r.second);
    // The second argument makes the next scan fail. The server must then report an error with an
    // empty list and not repeat the networks from the first call.
    wlan->Set({}, "radio off");
    server->GetWiFiList([&](auto list, auto e) { got.Put({list, e}); });
    auto failed = got.At(1);
    ASSERT_TRUE(failed.second);
    EXPECT_EQ(failed.second->domain, vx::roziz::kDomainWlan);
    EXPECT_TRUE(failed.first.empty());
}

class FakeBrowser final : public vx::roziz::DnssdBrowser
{
public:
    // Calls the handler before it returns, so the server has to cope with a report that arrives
    // while the search is still being registered.
    bool Start(Handler handler, std::string*) override
    {
        handler({{"dnssd://Varnix%20KS785N%20Series._pdl-datastream._tcp.local./", "ks785n.local",
                  "KS785N", "Varnix KS785N Series"}});
        return true;
    }
    void Stop() override { ++stops; }
    int stops = 0;
};

TEST(RozizBonjour, BrowserReportReachesTheHandler)
{
    vx::roziz::ServerConfig c;
    // The server gets a factory and not a browser, so a test can put in its own.
    c.makeBrowser = [] { return std::make_unique<FakeBrowser>(); };
    vx::roziz::Server server(std::move(c));
    Mailbox<std::vector<vx::roziz::NetPrinterEntry>> got;
    server.SetNetListHandler([&](const auto& list) { got.Put(list); });
    ASSERT_TRUE(server.RegisterNetSearchOnlyBonjour());
    auto list = got.At(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hostName, "ks785n.local");
    server.RemoveNetSearch();
}

TEST(RozizBonjour, PrintersFromTheDnssdLayer)
{
    vx::FakeClock clock;
    // Handed over to the browser inside the factory below, so the service has to be added first
    // and the factory can serve a single search.
    auto registry = std::make_unique<vx::dnssd::FakeRegistry>(clock);
    vx::dnssd::Service s;
    s.name = "Varnix KS785N Series";
    s.type = "_pdl-datastream._tcp";
    s.domain = "local.";
    // The final dot of the DNS name is expected to be gone in the reported host name, while the
    // URI keeps the one after "local".
    s.hostName = "ks785n-office.local.";
    s.port = 9100;
    s.txt = {"ty=Varnix KS785N Series", "product=(Varnix KS785N Series)"};
    registry->Add(s);
    vx::roziz::ServerConfig c;
    c.makeBrowser = [&registry] { return vx::roziz::MakeBonjourBrowser(std::move(registry), 20); };
    vx::roziz::Server server(std::move(c));
    Mailbox<std::vector<vx::roziz::NetPrinterEntry>> got;
    server.SetNetListHandler([&](const auto& list) { got.Put(list); });
    ASSERT_TRUE(server.RegisterNetSearchOnlyBonjour());
    auto list = got.At(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].uri, "dnssd://Varnix%20KS785N%20Series._pdl-datastream._tcp.local./");
    EXPECT_EQ(list[0].hostName, "ks785n-office.local");
    EXPECT_EQ(list[0].printerType, "KS785N");
    EXPECT_EQ(list[0].deviceName, "Varnix KS785N Series");
    // Gives the browser time to look again, so that the count shows it stays quiet while the set
    // is the same.
    std::this_thread::sleep_for(100ms);
    server.RemoveNetSearch();
    EXPECT_EQ(got.Count(), 1u) << "an unchanged set is not reported again";
}

} // namespace
