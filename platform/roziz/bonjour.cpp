// The Bonjour search of the framework on the platform's DNS-SD layer: a
// thread browses the printer service types in turn, resolves what it finds
// and reports the whole current set whenever it changes.
#include "platform/dnssd/dnssd.h"
#include "platform/roziz/roziz.h"
#include "platform/roziz/textrules.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vx::roziz {

namespace {

const char* const kServiceTypes[] = {"_pdl-datastream._tcp", "_ipp._tcp", "_printer._tcp"};

// Turns "host.local." into "host.local", so that names with and without the root dot compare
// equal.
std::string NoTrailingDot(std::string s)
{
    while (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// One worker thread does the searching. m_mutex guards only m_stopping; m_browser needs no lock,
// because Start uses it only after Stop has joined the previous worker and before the next one
// exists.
class LayerBrowser final : public DnssdBrowser
{
public:
    LayerBrowser(std::unique_ptr<dnssd::Browser> browser, unsigned windowMs)
        : m_browser(std::move(browser)), m_windowMs(windowMs)
    {
    }
    ~LayerBrowser() override { Stop(); }

    bool Start(Handler handler, std::string* error) override
    {
        Stop();
        // A zero-length browse tells at once whether the daemon is there.
        if (m_browser->Browse(kServiceTypes[0], "local.", 0, 0,
                              [](const dnssd::Service&, bool) { return false; }) < 0) {
            *error = "the DNS-SD service is not reachable";
            return false;
        }
        {
            // The Stop() above has set the flag, and Run would end at once if it stayed set.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = false;
        }
        m_thread = std::thread([this, handler = std::move(handler)] { Run(handler); });
        return true;
    }

    // Joins the worker, so it must not be called from the handler, which runs on that thread. The
    // flag is set under the mutex so that the wake-up cannot fall between the worker's check and
    // its wait. Without a running worker the call does no more than set the flag.
    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    static NetPrinterEntry EntryOf(const dnssd::Service& s)
    {
        NetPrinterEntry e;
        e.deviceName = s.name;
        e.hostName = NoTrailingDot(s.hostName);
        std::string model = dnssd::TxtValue(s, "ty");
        if (model.empty())
            model = dnssd::TxtValue(s, "product");
        // Removes the brackets around a product name: "(X 10)" has 6 characters, and substr(1, 4)
        // leaves "X 10".
        if (model.size() > 2 && model.front() == '(' && model.back() == ')')
            model = model.substr(1, model.size() - 2);
        e.printerType = ExtractPrinterType(model);
        const std::string domain = NoTrailingDot(s.domain.empty() ? "local" : s.domain);
        e.uri =
            "dnssd://" + PercentEncode(s.name) + "." + NoTrailingDot(s.type) + "." + domain + "./";
        return e;
    }

private:
    // Takes m_mutex, which is not recursive, so it must not be called with that lock held.
    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopping;
    }

    void Run(const Handler& handler)
    {
        bool first = true;
        std::map<std::string, NetPrinterEntry> last;
        while (!Stopping()) {
            // The set is built anew in each round, so a printer that no longer answers drops out
            // without a removal event.
            std::map<std::string, NetPrinterEntry> now;
            for (const char* type : kServiceTypes) {
                m_browser->Browse(type, "local.", m_windowMs, 2000,
                                  [&](const dnssd::Service& s, bool) {
                                      NetPrinterEntry e = EntryOf(s);
                                      now[e.uri] = e;
                                      return !Stopping();
                                  });
                // A round cut short is thrown away, as its partial set would look like printers
                // that have gone.
                if (Stopping())
                    return;
            }
            auto same = [](const auto& a, const auto& b) {
                if (a.size() != b.size())
                    return false;
                // Both maps are sorted by uri, so equal sets match pair by pair.
                for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
                    if (i->first != j->first || i->second.hostName != j->second.hostName)
                        return false;
                return true;
            };
            // The first round is reported even when it is empty, so the receiver learns that
            // nothing was found. The handler runs without m_mutex held.
            if (first || !same(now, last)) {
                first = false;
                last = now;
                std::vector<NetPrinterEntry> list;
                for (const auto& [uri, e] : now)
                    list.push_back(e);
                handler(list);
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            // Pauses between rounds, but Stop() ends the wait early. With windowMs 1500, three
            // browses of that length plus this pause make a round of about 6 seconds.
            m_wake.wait_for(lock, std::chrono::milliseconds(m_windowMs),
                            [this] { return m_stopping; });
        }
    }

    std::unique_ptr<dnssd::Browser> m_browser;
    unsigned m_windowMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DnssdBrowser> MakeBonjourBrowser(std::unique_ptr<dnssd::Browser> browser,
                                                 unsigned windowMs)
{
    return std::make_unique<LayerBrowser>(std::move(browser), windowMs);
}

} // namespace vx::roziz
