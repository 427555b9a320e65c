// The status monitor's queue list against a private cupsd.
#include "tests/cups/privatecupsd.h"
#include "tools/mac_statusmonitor/queuelist.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using vx::statusmonitor::GetSystemPrinterList;

// Collects only the error-level messages, so a test can count them. The function returned by Fn
// captures this object by pointer, so the object must outlive every use of that function.
struct Lines
{
    std::vector<std::string> errors;
    vx::LogFn Fn()
    {
        return [this](vx::LogLevel level, std::string_view l) {
            if (level == vx::LogLevel::Error)
                errors.emplace_back(l);
        };
    }
};

TEST(QueueList, PrivateCupsd)
{
    const std::string why = vx::testing::PrivateCupsd::Unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string error;
    auto cupsd = vx::testing::PrivateCupsd::Start(&error);
    ASSERT_TRUE(cupsd) << error;
    // GetSystemPrinterList takes no server argument, so libcups itself has to be pointed at the
    // private daemon before the first call.
    cupsSetServer(cupsd->server().c_str());

    Lines log;
    EXPECT_FALSE(GetSystemPrinterList(log.Fn())) << "no queues: nil, not an empty list";
    EXPECT_TRUE(log.errors.empty()) << "not-found is no error";

    const std::string ppd = std::string(VX_SOURCE_DIR) + "/print/gdifilter/ppd/Varnix_KS785N.ppd";
    ASSERT_TRUE(cupsd->AddQueue("alpha", ppd, &error)) << error;
    ASSERT_TRUE(cupsd->AddQueue("beta", ppd, &error)) << error;
    std::string out;
    ASSERT_EQ(cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-p", "alpha", "-D",
                                "Office printer"},
                               &out),
              0)
        << out;
    ASSERT_EQ(cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-p", "beta", "-D", ""},
                               &out),
              0)
        << out;

    const auto list = GetSystemPrinterList(log.Fn());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // No listing order is assumed. When the first entry is not alpha the second is taken for it,
    // and the name checks below catch a list that holds neither.
    const auto& a = (*list)[0].name == "alpha" ? (*list)[0] : (*list)[1];
    const auto& b = (*list)[0].name == "alpha" ? (*list)[1] : (*list)[0];
    EXPECT_EQ(a.name, "alpha");
    EXPECT_EQ(a.info, "Office printer");
    EXPECT_EQ(a.makeAndModel, "Varnix KS785N Series");
    EXPECT_EQ(a.deviceUri, "file://" + cupsd->OutputPath("alpha"));
    EXPECT_EQ(b.name, "beta");
    EXPECT_EQ(b.info, "") << "a queue without a description, after one that had it";
    EXPECT_TRUE(log.errors.empty());

    // Server down: one error line and nil.
    const std::string server = cupsd->server();
    // The address was copied beforehand because this destroys the object it came from. From here
    // on no daemon answers at that port.
    cupsd.reset();
    cupsSetServer(server.c_str());
    EXPECT_FALSE(GetSystemPrinterList(log.Fn()));
    ASSERT_EQ(log.errors.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the status code open.
    EXPECT_EQ(log.errors[0].rfind("ipp status: 0x", 0), 0u) << log.errors[0];
    // Null puts libcups back to its default server, so later code does not keep the dead address.
    cupsSetServer(nullptr);
}

TEST(QueueList, StringsFromCups)
{
    using vx::statusmonitor::IPPStringFromCString;
    EXPECT_EQ(IPPStringFromCString(nullptr), "");
    EXPECT_EQ(IPPStringFromCString(""), "");
    EXPECT_EQ(IPPStringFromCString("Büro"), "Büro");
    // 0xFC is "ü" in Latin-1 but never occurs in UTF-8. The escape ends before the "r", which is
    // no hex digit.
    EXPECT_EQ(IPPStringFromCString("B\xfcro"), "") << "not UTF-8";
    // These three bytes would encode U+D800, which UTF-8 does not allow.
    EXPECT_EQ(IPPStringFromCString("\xed\xa0\x80"), "") << "a surrogate";
}

} // namespace
