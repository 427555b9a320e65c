/*
 * Finds USB printers and talks to them over ACL commands to read their abilities and addresses and
 * to send Wi-Fi settings. One roziz server, created on first use, carries both the search and the
 * exchanges. An exchange builds a frame, checks the reply header in one callback and, in a second,
 * queues the result to the main thread through m_context. The product configuration, read once in
 * the constructor, decides which printers are listed and which print-page form is used. The
 * printer list and the server each have their own mutex, and the destructor must stop the server
 * before the context goes.
 */
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

#include "platform/roziz/textrules.h"
#include "platform/usb/vendorid.h"
#include "tools/foundation/BaseClass/vxcommand.h"
#include "tools/foundation/BaseClass/vxlog.h"

#include <cjson/cJSON.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vx::wifisetup {

using foundation::VXCommand;

namespace {

// Not owned: whoever calls SetShared keeps the manager alive, and the destructor clears the
// pointer if it still names that manager.
VXManager* g_shared = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// True when something is left after trimming, so a text of blanks counts as missing.
bool Safe(const std::string& text) { return !roziz::Trim(text).empty(); }

// Bytes as the log shows them: "<00ac ff21 ...>", four bytes a group.
QString HexOf(const Bytes& data)
{
    std::string out = "<";
    char buf[3];
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A space goes before bytes 4, 8 and so on: the six bytes 00 ac ff 21 00 02 give
        // "<00acff21 0002>". No bytes give "<>".
        if (i && i % 4 == 0)
            out += ' ';
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        out += buf;
    }
    out += '>';
    return Q(out);
}
QString HexOf(const std::optional<Bytes>& data)
{
    return data ? HexOf(*data) : QStringLiteral("(null)");
}

// Reads two bytes with the high one first, so FF 21 gives 0xFF21. It does not check bounds:
// callers must know that at + 1 is inside the data.
std::uint16_t BE16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Accepts the forms a configuration value may take: a number, a boolean as 1 or 0, or a string
// that is a number to its last character. "1" gives 1, while "1x", a blank string and a missing
// key give nullopt, which callers can tell from a real 0.
std::optional<double> NumberOf(const cJSON* item)
{
    if (cJSON_IsNumber(item))
        return item->valuedouble;
    if (cJSON_IsBool(item))
        return cJSON_IsTrue(item) ? 1 : 0;
    if (cJSON_IsString(item) && Safe(item->valuestring)) {
        char* end = nullptr;
        const double v = std::strtod(item->valuestring, &end);
        if (end && *end == '\0')
            return v;
    }
    return std::nullopt;
}

// The kept reply header of one exchange, shared by its two callbacks.
struct KeptHeader
{
    // The header callback writes and the later result code reads, possibly on different threads.
    // The struct is held by shared_ptr because both callbacks outlive the method that made it.
    std::mutex mutex;
    // Stays empty when no header came or AcceptHeader refused it; vx_cmd then reports code 1.
    std::optional<Bytes> header;
    // Used by the settings exchange, which needs the status and not the whole header; 0 until a
    // header is accepted.
    std::uint16_t status = 0;
};

// Steps 1 to 3 of every header callback: log, refuse a header of the wrong
// length or one that echoes another command. True when the header is accepted.
bool AcceptHeader(std::uint16_t cmd, const roziz::Data* header, bool* stop, bool settingsForm)
{
    if (header) {
        if (settingsForm)
            VXLogInfo(QStringLiteral("recv ACL:0x%1, header:%2")
                          .arg(QString::number(cmd, 16).toUpper(), HexOf(*header)));
        else
            VXLogInfo(QString::fromUtf8("返回 ACL:0x%1, headData:%2")
                          .arg(QString::number(cmd, 16).toUpper(), HexOf(*header)));
    }
    if (!header)
        return false; // nothing to read: the framework ends the exchange
    // The length is checked before any field is read, since BE16 relies on it. Setting stop ends
    // the exchange early.
    if (header->size() != roziz::kACLHeadSize || header->empty()) {
        *stop = true;
        return false;
    }
    // Bytes 2 and 3 repeat the command the reply belongs to; a late answer to another command must
    // not be taken for this one.
    const std::uint16_t echoed = BE16(*header, 2);
    if (echoed != cmd) {
        VXLogWarn(
            QStringLiteral("CMD not matched! msg:%1")
                .arg(QString::fromUtf8("acl 失败，失败原因：cmd not matched! send:0x%1, recv:0x%2")
                         .arg(QString::number(cmd, 16).toUpper(),
                              QString::number(echoed, 16).toUpper())));
        *stop = true;
        return false;
    }
    return true;
}

} // namespace

// Fills in what the caller left out: system timers, the default configuration path and the maker's
// vendor id. The path has to be settled before getInstallList reads the file.
VXManager::VXManager(Env env) : m_env(std::move(env))
{
    if (!m_env.timers)
        m_env.timers = &foundation::SystemTimers();
    if (m_env.productConfigPath.empty())
        m_env.productConfigPath = ProductConfigPath();
    if (m_env.vendorIds.empty()) {
        char buf[8];
        // Written as 0x and at least four upper-case digits, the text form in which
        // RegisterUsbSearch is given the ids.
        std::snprintf(buf, sizeof buf, "0x%04X", unsigned(usb::kMakerVendorId));
        m_env.vendorIds.push_back(buf);
    }
    getInstallList();
}

// The order matters. The server's callbacks use this and m_context, so its threads must end first;
// destroying the context then discards results already queued, and no callback runs for a manager
// that is gone.
VXManager::~VXManager()
{
    if (g_shared == this)
        g_shared = nullptr;
    std::unique_ptr<roziz::Server> server;
    {
        std::lock_guard<std::mutex> lock(m_serverMutex);
        // The server is moved out under the lock but destroyed after its release, so a thread
        // being joined cannot block on m_serverMutex.
        server.swap(m_server);
    }
    server.reset();    // joins the framework's threads while the manager still exists
    m_context.reset(); // drops the results still queued
}

VXManager* VXManager::shared() { return g_shared; }
void VXManager::SetShared(VXManager* manager) { g_shared = manager; }

// Creates the server on the first call; the lock keeps two threads from each making one. The
// configuration is copied at that moment, so later path changes have to be passed on separately,
// as discoverPrinter does.
roziz::Server& VXManager::server()
{
    std::lock_guard<std::mutex> lock(m_serverMutex);
    if (!m_server) {
        roziz::ServerConfig config = m_env.serverBase;
        // A log function supplied in Env is kept; otherwise messages go to the tool's shared
        // logger.
        if (!config.log)
            config.log = foundation::Logger::Shared().AsLogFn();
        config.logLevel = 255;
        config.logFilePath = m_logPath;
        config.cfgPath = m_env.productConfigPath;
        config.modulePath = m_env.modulePath;
        m_server = std::make_unique<roziz::Server>(std::move(config));
        // The handler holds a bare this, which is valid because the destructor ends the server
        // before the manager's members go.
        m_server->SetUsbListHandler([this](const std::vector<roziz::UsbPrinterEntry>& list) {
            refreshUSBPrinterList(list);
        });
    }
    return *m_server;
}

// ---------------------------------------------------------------- search

void VXManager::vx_startDiscoverPrinter()
{
    {
        // Empties the old results first, so printers from an earlier search are not shown while
        // the new one runs.
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_printerList.clear();
    }
    VXLogInfo(QStringLiteral("vx_startDiscoverPrinter"));
    discoverPrinter();
}

void VXManager::discoverPrinter()
{
    VXLogDebug(QStringLiteral("logPath:%1").arg(Q(m_logPath)));
    VXLogDebug(QStringLiteral("cfgPath:%1").arg(Q(m_env.productConfigPath)));
    VXLogDebug(QStringLiteral("modulePath:%1").arg(Q(m_env.modulePath)));
    roziz::Server& s = server();
    // The server may have been created by an earlier call with other values, so the current paths
    // are set again before each search.
    s.SetLogFilePath(m_logPath);
    s.SetCfgPath(m_env.productConfigPath);
    s.SetModulePath(m_env.modulePath);
    if (!s.RegisterUsbSearch(m_env.vendorIds))
        VXLogError(QStringLiteral("USB search refused the vendor ids"));
}

void VXManager::vx_stopDiscoverPrinter()
{
    VXLogInfo(QStringLiteral("vx_stopDiscoverPrinter"));
    server().RemoveUsbSearch();
}

// Turns one search result into printer records and replaces the whole list, so a printer that was
// unplugged disappears with the next result. A printer is kept only if the configuration both
// knows its model and gives it Wi-Fi.
void VXManager::refreshUSBPrinterList(const std::vector<roziz::UsbPrinterEntry>& printers)
{
    QStringList names;
    for (const auto& p : printers)
        names << Q(p.printerType + " " + p.uri);
    VXLogInfo(QStringLiteral("USB Printers count:%1, (%2)")
                  .arg(qlonglong(printers.size()))
                  .arg(names.join(QStringLiteral(", "))));
    std::vector<std::shared_ptr<VXPrinter>> list;
    for (const auto& entry : printers) {
        auto printer = std::make_shared<VXPrinter>(entry.printerType, m_env.productConfigPath);
        printer->setPrinterType(entry.printerType);
        printer->serialNumber = entry.serialNumber;
        printer->connectionType = 1;
        auto usb = std::make_shared<VXUSB>();
        usb->PID = entry.productId;
        usb->VID = entry.vendorId;
        usb->locationID = entry.locationId;
        // Keeps the full name from the search, while the printer record holds the name reduced to
        // its model part.
        usb->printerName = entry.printerType;
        usb->serialNumber = entry.serialNumber;
        usb->manufacturer = entry.manufacturer;
        // With the search's own URI set, VXUSB::URI() answers it instead of making one from
        // manufacturer, name and serial.
        usb->SetURI(entry.uri);
        printer->usbObj = usb;
        if (isVaildFile(printer->printerType()) && isWifiPrinter(printer->printerType()))
            list.push_back(std::move(printer));
    }
    // The lock covers just the swap; the records, which read the configuration file, are built
    // before it, so readers of the list are not held up.
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_printerList = std::move(list);
}

// Returns a copy of the list, so the caller can walk it while a new result arrives; the printer
// objects themselves are shared.
std::vector<std::shared_ptr<VXPrinter>> VXManager::printerList() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_printerList;
}

void VXManager::setLogPath(const std::string& path)
{
    // Stored for later: a server that already runs gets the path at the next discoverPrinter.
    m_logPath = path;
    VXLogDebug(QString::fromUtf8("设置中间日志的路径：%1").arg(Q(path)));
}

// ------------------------------------------------- product configuration

void VXManager::getInstallList()
{
    // Cleared first, so a file that is missing or cannot be parsed leaves an empty list, which the
    // model checks below treat as no restriction.
    m_installFileList.clear();
    std::ifstream in(m_env.productConfigPath, std::ios::binary);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    cJSON* root = cJSON_Parse(text.str().c_str());
    // cJSON accepts a null root here and answers null, so broken JSON falls through to an empty
    // list without a separate test.
    const cJSON* info = cJSON_GetObjectItemCaseSensitive(root, "printer_info");
    if (cJSON_IsArray(info)) {
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, info)
        {
            InstallEntry e;
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "device_name");
            if (cJSON_IsString(name))
                e.deviceName = name->valuestring;
            e.supportWifi = NumberOf(cJSON_GetObjectItemCaseSensitive(entry, "supportWifi"));
            e.isOldACL = NumberOf(cJSON_GetObjectItemCaseSensitive(entry, "isOldACL"));
            // An entry without a usable name is stored too. It matches no model, but it makes the
            // list non-empty, and the checks then no longer let every model through.
            m_installFileList.push_back(std::move(e));
        }
    }
    cJSON_Delete(root);
}

// A loose test of whether the model is known: case is ignored and either name may contain the
// other. Model "KS785N" matches an entry "ks785n series" as well as an entry "KS785". Without any
// entries every model passes.
bool VXManager::isVaildFile(const std::string& model) const
{
    if (m_installFileList.empty())
        return true;
    if (!Safe(model))
        return false;
    const std::string m = Lower(model);
    for (const InstallEntry& e : m_installFileList) {
        // A blank entry has to be skipped, because an empty name is found inside any model and
        // would match them all.
        if (!Safe(e.deviceName))
            continue;
        const std::string n = Lower(e.deviceName);
        if (m.find(n) != std::string::npos || n.find(m) != std::string::npos)
            return true;
    }
    return false;
}

// Stricter than isVaildFile: both names are reduced to their model part and must then be equal,
// including case. The first match decides, even if a later entry has other values. The pointer
// leads into m_installFileList and is good until that list is filled again.
const VXManager::InstallEntry* VXManager::MatchReduced(const std::string& model) const
{
    if (!Safe(model))
        return nullptr;
    const std::string m = roziz::ExtractPrinterType(model);
    for (const InstallEntry& e : m_installFileList)
        if (Safe(e.deviceName) && roziz::ExtractPrinterType(e.deviceName) == m)
            return &e;
    return nullptr;
}

bool VXManager::isWifiPrinter(const std::string& model) const
{
    if (m_installFileList.empty())
        return true;
    const InstallEntry* e = MatchReduced(model);
    // Any non-zero value means Wi-Fi, so -1 counts as yes; a matched entry without the setting
    // counts as no.
    return e && e->supportWifi && *e->supportWifi != 0;
}

bool VXManager::oldAclPrinter(const std::string& model) const
{
    // Without a configuration the printer is taken for an old one, so printingWiFiInfoFromPrinter
    // sends the old form of the command.
    if (m_installFileList.empty())
        return true;
    const InstallEntry* e = MatchReduced(model);
    return e && e->isOldACL && *e->isOldACL != 0;
}

// ------------------------------------------------------------ wire formats

std::optional<Bytes> VXManager::WiFiConfigBlock(const std::string& ssid,
                                                const std::string& password)
{
    // A password that is too long is refused, not cut, because a shortened one would be a
    // different password. A long network name, by contrast, is cut to its field.
    if (password.size() > kPasswordFieldBytes)
        return std::nullopt;
    Bytes block;
    block.reserve(kWiFiConfigBlockSize);
    block.insert(block.end(), ssid.begin(),
                 ssid.begin() + std::ptrdiff_t(std::min(ssid.size(), kSsidFieldBytes)));
    // Growing to one byte more than the field leaves at least one zero after even a full-length
    // name. The 0x05 then stands at kSsidFieldBytes + 1 and the password starts right behind it,
    // which has to agree with kPasswordOffset.
    block.resize(kSsidFieldBytes + 1, 0);
    block.push_back(0x05);
    block.insert(block.end(), password.begin(), password.end());
    // Fills the rest of the password field with zeros, so the block has one fixed size whatever
    // the lengths of name and password.
    block.resize(kPasswordOffset + kPasswordFieldBytes, 0);
    block.resize(kWiFiConfigBlockSize, 0);
    return block;
}

// Makes the copy of a settings frame that goes to the log, with the password blanked; the frame to
// be sent is not touched. The network name before it stays readable.
Bytes VXManager::RedactedSettingsFrame(const Bytes& frame)
{
    Bytes copy = frame;
    static const std::uint8_t head[4] = {0x00, 0xAC, 0xFF, 0x80};
    // The command header is searched for because the frame has other bytes wrapped around it. If
    // it is not found, the copy is returned unchanged.
    auto at = std::search(copy.begin(), copy.end(), head, head + 4);
    if (at != copy.end()) {
        const std::size_t block = std::size_t(at - copy.begin()) + roziz::kACLHeadSize;
        // Zeroes from the password to the end of the block, not just the password's own length, so
        // the log does not show how long it was. The second bound covers a frame that ends early.
        for (std::size_t i = block + kPasswordOffset;
             i < block + kWiFiConfigBlockSize && i < copy.size(); ++i)
            copy[i] = 0;
    }
    return copy;
}

std::string VXManager::ipByData(const Bytes& data, std::size_t offset, std::size_t length)
{
    std::string text;
    for (std::size_t i = offset; i < offset + length && i < data.size() && data[i] != 0; ++i)
        text += char(data[i]);
    VXLogInfo(QStringLiteral("IP:%1").arg(Q(text)));
    return text;
}

bool VXManager::IsIPv4(const std::string& text)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Reading stops at four digits: enough for "1234" to be seen as too long, and few enough
        // that value cannot overflow.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) {
            value = value * 10 + unsigned(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (parts == 4)
            return i == text.size();
        if (i >= text.size() || text[i] != '.')
            return false;
        ++i;
    }
}

bool VXManager::IsIPv6(const std::string& text)
{
    in6_addr addr;
    // An address with a zone such as fe80::1%en0 is refused by the search for %. The parsed bytes
    // are dropped, as just the yes or no is needed.
    return !text.empty() && text.find('%') == std::string::npos &&
           inet_pton(AF_INET6, text.c_str(), &addr) == 1;
}

// Picks the address to show from the reply: IPv4 if valid, else the first IPv6 field, else the
// second. On success address holds it. For missing or short data it holds a message instead, and
// when no field is valid it is empty, so callers must look at the code before using the text.
std::int64_t VXManager::AddressFromReply(const std::optional<Bytes>& data, std::string* address)
{
    address->clear();
    if (!data || data->empty()) {
        VXLogError(QStringLiteral("Null recv data"));
        *address = "acl 获取到的数据为空!!!!!";
        return kAddressNoData;
    }
    if (data->size() < 16) {
        VXLogError(QStringLiteral("data.length < 16"));
        *address = "acl 获取数据失败，失败原因：数据长度不够！";
        return kAddressShortData;
    }
    const std::string v4 = ipByData(*data, 0, 16);
    // The fields lie at 0 to 15, 48 to 111 and 112 to 175. Each is read only when the reply
    // reaches its end, so a reply of 112 bytes gives the first IPv6 field but not the second.
    const std::string v6a = data->size() >= 112 ? ipByData(*data, 48, 64) : std::string();
    const std::string v6b = data->size() >= 176 ? ipByData(*data, 112, 64) : std::string();
    VXLogInfo(QStringLiteral("IPv4:%1, IPv6:%2, unstatus:%3").arg(Q(v4), Q(v6a), Q(v6b)));
    std::string found;
    if (IsIPv4(v4))
        found = v4;
    else if (IsIPv6(v6a))
        found = v6a;
    else if (IsIPv6(v6b))
        found = v6b;
    if (!Safe(found))
        return kAddressNoValid;
    *address = found;
    return kAddressFound;
}

Bytes VXManager::WakeUpFrame() { return VXCommand::PJLWithCMD(0xFF21); }
Bytes VXManager::CapabilityFrame() { return VXCommand::PJLWithCMD(0xFF81, Bytes{}); }
Bytes VXManager::AddressFrame() { return VXCommand::PJLWithCMD(0xFF0F, std::nullopt); }

// The old form sends the command with the two data bytes 00 02; the other form is a bare 16-byte
// header.
Bytes VXManager::PrintPageFrame(bool oldForm)
{
    if (oldForm)
        return VXCommand::PJLWithACLData(VXCommand::ACLWithCMD(0xFF84, Bytes{0x00, 0x02}));
    // The newer firmware takes a header whose length field reads 2 with no
    // data after it.
    Bytes header = {0x00, 0xAC, 0xFF, 0x84, 0x00, 0x02};
    header.resize(16, 0);
    return VXCommand::PJLWithACLData(header);
}

// --------------------------------------------------------------- exchanges

void VXManager::OnMain(std::function<void()> task)
{
    // Queued even when called on the main thread, so the task runs in a later turn of the loop,
    // after the caller has returned. Destroying m_context removes the tasks still waiting.
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

void VXManager::Send(const std::string& uri, Bytes frame, unsigned timeoutMs,
                     roziz::HeadCallback head, roziz::DataCallback data)
{
    server().SendAcl(uri, std::move(frame), roziz::kACLHeadSize, timeoutMs, std::move(head),
                     std::move(data));
}

// Turns a kept reply header into a result for the caller: code 1 for no usable header, 3 for
// another command's header, 0 with the status from bytes 4 and 5. Code 0 means that the printer
// answered, not that it agreed. callBack is called without a test, so it must not be empty.
void VXManager::vx_cmd(std::uint16_t cmd, const std::optional<Bytes>& header,
                       const CodeStatusCallback& callBack)
{
    VXLogInfo(
        QStringLiteral("send_cmd:0x%1 header data:%2")
            .arg(QStringLiteral("%1").arg(cmd, 4, 16, QLatin1Char('0')).toUpper(), HexOf(header)));
    // Six bytes are the least that hold the command and the status read below. A header refused by
    // AcceptHeader is not kept, so it ends here as code 1 and not as 3.
    if (!header || header->size() < 6) {
        VXLogError(QStringLiteral("no header data!"));
        callBack(1, 0);
        return;
    }
    const std::uint16_t echoed = BE16(*header, 2);
    const std::uint16_t status = BE16(*header, 4);
    VXLogInfo(
        QStringLiteral("recv_cmd:0x%1 result:0x%2")
            .arg(QString::number(echoed, 16).toUpper(), QString::number(status, 16).toUpper()));
    if (echoed != cmd) {
        VXLogError(QStringLiteral("cmd not match!"));
        callBack(3, 0);
        return;
    }
    VXLogInfo(QStringLiteral("cb_success!"));
    callBack(0, status);
}

void VXManager::vx_wakeUpPrinter(const std::string& uri, std::uint32_t locationID,
                                 BoolTextCallback complete)
{
    // Answered directly on the calling thread, before anything is sent; a finished exchange is
    // answered through OnMain instead.
    if (!Safe(uri)) {
        VXLogError(QStringLiteral("invalid URI!"));
        if (complete)
            complete(false, "invalid URI!");
        return;
    }
    if (locationID == 0)
        VXLogWarn(QStringLiteral("invalid locationID!"));
    const Bytes frame = WakeUpFrame();
    VXLogInfo(QStringLiteral("send ACL:0xFF21, uri:%1, data:%2").arg(Q(uri), HexOf(frame)));
    Send(
        uri, frame, kWakeUpTimeoutMs,
        [](const roziz::Data* header, std::uint32_t* length, bool* stop) {
            // Bytes 6 and 7 hold how many bytes of data follow the header.
            if (AcceptHeader(0xFF21, header, stop, false))
                *length = BE16(*header, 6);
        },
        [this, uri, complete](std::optional<roziz::Data> data, std::optional<roziz::Error>) {
            VXLogInfo(QString::fromUtf8("ACL:0x%1, uri:%2, 最终返回 👉 data:%3")
                          .arg(QStringLiteral("FF21"), Q(uri), HexOf(data)));
            // Success here means that the exchange has ended: neither the data nor the error
            // changes the answer.
            if (complete)
                OnMain([complete] { complete(true, std::string()); });
        });
}

// The answer lies in the reply's header, so that is what is kept; the data after it is not used.
// callBack gets the code and status from vx_cmd on the main thread.
void VXManager::checkWiFiCapabilityFromPrinter(const std::string& uri, std::uint32_t locationID,
                                               CodeStatusCallback callBack)
{
    if (!Safe(uri))
        VXLogError(QStringLiteral("checkWiFiCapabilityFromPrinter, printerURI: %1 locationID:0x%2")
                       .arg(Q(uri), QString::number(locationID, 16).toUpper()));
    const Bytes frame = CapabilityFrame();
    VXLogInfo(QStringLiteral("send ACL:0x%1, uri:%2, data:%3")
                  .arg(QStringLiteral("FF81"), Q(uri), HexOf(frame)));
    auto kept = std::make_shared<KeptHeader>();
    Send(
        uri, frame, kCapabilityTimeoutMs,
        [kept](const roziz::Data* header, std::uint32_t* length, bool* stop) {
            if (AcceptHeader(0xFF81, header, stop, false)) {
                *length = BE16(*header, 6);
                std::lock_guard<std::mutex> lock(kept->mutex);
                kept->header = *header;
            }
        },
        [this, kept, callBack](std::optional<roziz::Data>, std::optional<roziz::Error> error) {
            // The lambda takes kept and callBack by value and not this, so it depends on nothing
            // in the manager when it runs later.
            OnMain([kept, callBack, error] {
                if (error)
                    VXLogError(QString::fromUtf8("FF81 返回错误：%1").arg(Q(error->domain)));
                std::optional<Bytes> header;
                {
                    // The header is copied out and the lock released before the callback, which
                    // may take long or start another exchange.
                    std::lock_guard<std::mutex> lock(kept->mutex);
                    header = kept->header;
                }
                if (callBack)
                    vx_cmd(0xFF81, header, callBack);
            });
        });
}

// Sends name and password, then reports one of several outcomes on the main thread: refused,
// password too long, no reply, or accepted after a pause. Blank names and passwords that do not
// fit are reported before anything is sent.
void VXManager::wifiConfigForPrinter(const std::string& uri, std::uint32_t locationID,
                                     const std::string& ssid, const std::string& password,
                                     CodeStatusCallback callBack)
{
    (void)locationID; // never sent: the URI addresses the printer
    if (!Safe(ssid)) {
        // A blank name would leave the wizard waiting for ever: report it.
        VXLogError(QString::fromUtf8("dirty data👉🏻ssid:%1").arg(Q(ssid)));
        if (callBack)
            OnMain([callBack] { callBack(kSettingsRefused, 0); });
        return;
    }
    const std::optional<Bytes> block = WiFiConfigBlock(ssid, password);
    if (!block) {
        VXLogError(QStringLiteral("password of %1 bytes does not fit the settings block (%2 bytes)")
                       .arg(qlonglong(password.size()))
                       .arg(qlonglong(kPasswordFieldBytes)));
        if (callBack)
            OnMain([callBack] { callBack(kSettingsPasswordTooLong, 0); });
        return;
    }
    const Bytes frame = VXCommand::PJLWithCMD(0xFF80, *block);
    // The log gets the blanked copy, while Send below gets the real frame.
    VXLogInfo(QStringLiteral("send ACL:0x%1, uri:%2, data:%3")
                  .arg(QStringLiteral("FF80"), Q(uri), HexOf(RedactedSettingsFrame(frame))));
    auto kept = std::make_shared<KeptHeader>();
    Send(
        uri, frame, kSettingsTimeoutMs,
        [kept](const roziz::Data* header, std::uint32_t* length, bool* stop) {
            if (AcceptHeader(0xFF80, header, stop, true)) {
                std::lock_guard<std::mutex> lock(kept->mutex);
                // The status alone decides the outcome later. If the header is refused, it stays 0
                // and the settings count as refused.
                kept->status = BE16(*header, 4);
                *length = 0;
            }
        },
        [this, kept, callBack](std::optional<roziz::Data> data, std::optional<roziz::Error> error) {
            if (!callBack)
                return;
            std::uint16_t status = 0;
            {
                std::lock_guard<std::mutex> lock(kept->mutex);
                status = kept->status;
            }
            // No reply is tested first, so that silence is told apart from a refusal, which would
            // also show status 0.
            if (!data && error && error->code == roziz::kErrorNoReply) {
                OnMain([callBack] { callBack(kSettingsNoReply, roziz::kErrorNoReply); });
            } else if (status == 1) {
                // The printer restarts its network after accepting: the
                // result waits on a timer of the main thread (a timer
                // belongs to the thread that starts it), not on the
                // framework's thread.
                QObject* context = m_context.get();
                // Pointers are copied out so that the queued task does not need this; the timer
                // source belongs to Env's owner or the system and is not freed here.
                foundation::VXTimerSource* timers = m_env.timers;
                OnMain([context, timers, callBack] {
                    timers->singleShot(kSettingsSettleMs, context,
                                       [callBack] { callBack(kSettingsAccepted, 1); });
                });
            } else {
                // Passes the printer's own status along, so the caller can tell one refusal from
                // another.
                OnMain([callBack, status] { callBack(kSettingsRefused, status); });
            }
        });
}

void VXManager::getIPAddressFromPrinter(const std::string& uri, std::uint32_t locationID,
                                        CodeTextCallback callBack)
{
    (void)locationID;
    const Bytes frame = AddressFrame();
    VXLogInfo(QStringLiteral("send ACL:0x%1, uri:%2, data:%3")
                  .arg(QStringLiteral("FF0F"), Q(uri), HexOf(frame)));
    Send(
        uri, frame, kAddressTimeoutMs,
        [](const roziz::Data* header, std::uint32_t* length, bool* stop) {
            if (!AcceptHeader(0xFF0F, header, stop, true))
                return;
            const std::uint16_t status = BE16(*header, 4);
            VXLogInfo(QStringLiteral("0xFF0F:%1").arg(status));
            // Data is asked for only with a non-zero status; with 0 the length is left as the
            // framework set it.
            if (status != 0)
                *length = BE16(*header, 6);
        },
        [this, callBack](std::optional<roziz::Data> data, std::optional<roziz::Error>) {
            // The reply is decoded on the main thread, and the queued task owns its copy of the
            // data.
            OnMain([data, callBack] {
                std::string address;
                const std::int64_t code = AddressFromReply(data, &address);
                // No valid address goes out with an empty text, while the other failures pass
                // their message on in the text argument.
                if (code == kAddressNoValid) {
                    if (callBack)
                        callBack(code, std::string());
                    VXLogError(QString::fromUtf8("🤢🤢🤢"));
                    return;
                }
                if (callBack)
                    callBack(code, address);
            });
        });
}

void VXManager::printingWiFiInfoFromPrinter(const std::string& uri, std::uint32_t locationID,
                                            const std::string& model, CodeStatusCallback callBack)
{
    (void)locationID;
    // The model selects the form of the command, and a model without a matching entry gets the
    // newer one.
    const Bytes frame = PrintPageFrame(oldAclPrinter(model));
    VXLogInfo(QStringLiteral("send ACL:0x%1, uri:%2, data:%3")
                  .arg(QStringLiteral("FF84"), Q(uri), HexOf(frame)));
    auto kept = std::make_shared<KeptHeader>();
    Send(
        uri, frame, kPrintPageTimeoutMs,
        [kept](const roziz::Data* header, std::uint32_t* length, bool* stop) {
            if (AcceptHeader(0xFF84, header, stop, false)) {
                *length = BE16(*header, 6);
                std::lock_guard<std::mutex> lock(kept->mutex);
                kept->header = *header;
            }
        },
        [this, kept, uri, callBack](std::optional<roziz::Data> data,
                                    std::optional<roziz::Error> error) {
            // Only the log differs between the two branches. The result comes from the kept
            // header, so missing data alone does not make the command fail.
            if (!data || error)
                VXLogInfo(QString::fromUtf8("ACL:0x%1, uri:%2, 最终返回 👉 data:%3 error:%4")
                              .arg(QStringLiteral("FF84"), Q(uri), HexOf(data),
                                   error ? Q(error->description) : QStringLiteral("(null)")));
            else
                VXLogInfo(QString::fromUtf8("ACL:0x%1, uri:%2, 最终返回 👉 data:%3")
                              .arg(QStringLiteral("FF84"), Q(uri), HexOf(data)));
            OnMain([kept, callBack] {
                std::optional<Bytes> header;
                {
                    std::lock_guard<std::mutex> lock(kept->mutex);
                    header = kept->header;
                }
                // Reports as the capability check does: code 0 with the printer's status, or code
                // 1 when no header was accepted.
                if (callBack)
                    vx_cmd(0xFF84, header, callBack);
            });
        });
}

} // namespace vx::wifisetup
