/*
 * Answers printer discovery requests over UDP, SLP on one socket and DNS on another, with canned
 * replies built from the configuration. Start binds the sockets, creates a stop pipe and launches
 * a thread that runs Serve. Serve polls the pipe and both sockets, filters what arrives and sends
 * the matching reply back to the sender. Stop writes to the pipe and joins the thread, and the
 * destructor calls it, so the thread does not outlive the object.
 */
#include "tests/scansim/discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace scansim {

namespace {

// Returns an empty descriptor on failure, which Start detects with valid(). The port reported
// through bound is the actual one, so a request for port 0 yields the kernel's choice.
vx::UniqueFd BindUdp(const std::string& address, std::uint16_t port, std::uint16_t* bound)
{
    vx::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return {};
    // SO_REUSEADDR has to be set before bind to have an effect there.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return {};
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    if (bound)
        *bound = ntohs(a.sin_port);
    return fd;
}

// Appends the low 16 bits, high byte first: 0x8400 becomes 0x84, 0x00. Higher bits are dropped.
void PutBE16(std::string& s, std::size_t v)
{
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}

// An SLP attribute request: version 2, function 6.
bool IsSlpAttrRequest(const std::uint8_t* d, std::size_t n)
{
    return n >= 16 && d[0] == 2 && d[1] == 6;
}

// A DNS query (QR clear) naming the host-config service.
bool IsDnsQuery(const std::uint8_t* d, std::size_t n)
{
    // The length test comes first: it covers the 12-byte DNS header and so makes reading d[2]
    // valid.
    if (n < 12 || (d[2] & 0x80) != 0)
        return false;
    // A DNS label is a length byte and its text, here 12 and twelve characters. The 13 bytes
    // compared leave out the literal's closing NUL, so the label matches wherever it stands in the
    // packet, without parsing the question.
    static const char kLabel[] = "\x0c_host-config";
    return std::search(d, d + n, kLabel, kLabel + 13) != d + n;
}

} // namespace

DiscoveryResponder::DiscoveryResponder(DiscoveryConfig config) : m_config(std::move(config)) {}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

std::string DiscoveryResponder::SlpReply() const
{
    const std::string attrs =
        "(x-mac-addr=" + m_config.mac + "),(printer-name=" + m_config.printerName +
        "),(printer-make-and-model=Varnix " + m_config.model +
        "),(1284-device-id=MFG:Varnix;CMD:GDI;MDL:" + m_config.model + ";CLS:PRINTER;)";
    std::string r;
    // 16 bytes run from the version through "en", 4 hold the error code and the attribute length,
    // and 1 is the authentication count. With 300 bytes of attributes the total is 321, sent as 00
    // 01 41.
    const std::size_t length = 16 + 4 + attrs.size() + 1;
    r += '\2';
    r += '\7'; // attribute reply
    r += static_cast<char>((length >> 16) & 0xFF);
    PutBE16(r, length & 0xFFFF);
    r += std::string(5, '\0'); // flags, next extension offset
    PutBE16(r, 0x31CC);        // the request's transaction id
    PutBE16(r, 2);
    r += "en";
    PutBE16(r, 0); // no error
    PutBE16(r, attrs.size());
    r += attrs;
    r += '\0'; // no authentication blocks
    return r;
}

std::string DiscoveryResponder::DnsReply() const
{
    std::string r;
    PutBE16(r, 0);      // id
    PutBE16(r, 0x8400); // response, authoritative
    PutBE16(r, 0);
    PutBE16(r, 1); // one answer
    PutBE16(r, 0);
    PutBE16(r, 0);
    // The explicit 28 counts four length bytes and 24 characters; the root label's zero byte
    // follows separately.
    r += std::string("\x03scn\x0c_host-config\x04_udp\x05local", 28);
    r += '\0';
    PutBE16(r, 16); // TXT
    PutBE16(r, 1);  // IN
    // Time to live, 120 seconds. The length argument is needed because the literal starts with NUL
    // bytes.
    r += std::string("\0\0\0\x78", 4);
    const std::string txt[] = {"1284STRID 1 \"" + m_config.model + "\"",
                               "x-mac-addr=" + m_config.mac + "),",
                               "printer-name=" + m_config.printerName + "),"};
    // The data length precedes the strings, so it is summed first, with one length byte for each.
    // A model "X1" makes the first string 16 characters long and adds 17.
    std::size_t rdlen = 0;
    for (const std::string& t : txt)
        rdlen += 1 + t.size();
    PutBE16(r, rdlen);
    for (const std::string& t : txt) {
        // One byte holds the length, so a string may have at most 255 characters.
        r += static_cast<char>(t.size());
        r += t;
    }
    return r;
}

bool DiscoveryResponder::Start()
{
    m_slp = BindUdp(m_config.listenAddress, m_config.slpPort, &m_slpPort);
    m_dns = BindUdp(m_config.listenAddress, m_config.dnsPort, &m_dnsPort);
    if (!m_slp.valid() || !m_dns.valid())
        return false;
    if (!m_config.replyAddress.empty()) {
        // Binds the reply address to the port the listener really got, so answers come from
        // another address but the same port.
        m_slpOut = BindUdp(m_config.replyAddress, m_slpPort, nullptr);
        m_dnsOut = BindUdp(m_config.replyAddress, m_dnsPort, nullptr);
        if (!m_slpOut.valid() || !m_dnsOut.valid())
            return false;
    }
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return false;
    m_stopPipe[0] = vx::UniqueFd(p[0]);
    m_stopPipe[1] = vx::UniqueFd(p[1]);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void DiscoveryResponder::Stop()
{
    // Covers a Stop before Start, after a failed Start and a repeated one.
    if (!m_thread.joinable())
        return;
    // Serve polls without a timeout, so this byte must be written before the join or the join
    // could block forever.
    const char c = 0;
    (void)!::write(m_stopPipe[1].get(), &c, 1);
    m_thread.join();
}

void DiscoveryResponder::Serve()
{
    // Built once per run, so the replies do not vary with the request.
    const std::string slpReply = SlpReply(), dnsReply = DnsReply();
    std::vector<std::uint8_t> buf(2048);
    for (;;) {
        pollfd fds[3] = {
            {m_stopPipe[0].get(), POLLIN, 0}, {m_slp.get(), POLLIN, 0}, {m_dns.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the sockets, so a stop wins over requests that are already waiting.
        if (fds[0].revents != 0)
            return;
        for (int i = 1; i < 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fds[i].fd, buf.data(), buf.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            const bool slp = i == 1;
            const std::size_t size = static_cast<std::size_t>(n);
            if (slp ? !IsSlpAttrRequest(buf.data(), size) : !IsDnsQuery(buf.data(), size))
                continue;
            const std::string& reply = slp ? slpReply : dnsReply;
            // Without a separate reply socket, the answer leaves through the one that received the
            // request.
            const int out = slp ? (m_slpOut.valid() ? m_slpOut.get() : m_slp.get())
                                : (m_dnsOut.valid() ? m_dnsOut.get() : m_dns.get());
            if (::sendto(out, reply.data(), reply.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&from), len) > 0)
                ++m_answered;
        }
    }
}

} // namespace scansim
