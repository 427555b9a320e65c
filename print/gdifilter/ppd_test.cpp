// The shipped PPDs carry what the filter reads from them.
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "print/gdifilter/job/jobopts.h"
#include "print/gdifilter/job/papertable.h"

namespace gdi {
namespace {

// A directory that cannot be opened gives an empty list, which the caller's check on the count
// turns into a failure.
std::vector<std::string> ShippedPpds()
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(VX_GDI_PPD_DIR)) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The size test keeps out a file named just ".ppd".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".ppd") == 0)
                out.push_back(std::string(VX_GDI_PPD_DIR) + "/" + n);
        }
        ::closedir(d);
    }
    return out;
}

TEST(ShippedPpds, EveryOptionOfTheTableHasTheFiltersDefault)
{
    const std::vector<std::string> ppds = ShippedPpds();
    ASSERT_GE(ppds.size(), 9u);
    int smallOffice = 0;
    for (const std::string& path : ppds) {
        ppd_file_t* ppd = ppdOpenFile(path.c_str());
        ASSERT_NE(ppd, nullptr) << path;
        const std::string model = ppd->modelname;
        // A substring is enough here, whereas ModelGroupOf compares whole names.
        const bool inGroup =
            model.find("KS785") != std::string::npos || model.find("KS875") != std::string::npos;
        smallOffice += inGroup;
        // The defaults, parsed as the filter parses job options, give the table's defaults.
        ppdMarkDefaults(ppd);
        cups_option_t* opts = nullptr;
        int n = 0;
        for (const PrntFuncEntry& e : DefaultPrntFuncInfo()) {
            ppd_option_t* opt = ppdFindOption(ppd, e.name);
            ASSERT_NE(opt, nullptr) << path << " lacks " << e.name;
            // cupsAddOption returns the new count and may move the array, so both n and opts carry
            // over from one round to the next.
            n = cupsAddOption(e.name, opt->defchoice, n, &opts);
        }
        PrntFuncInfo table = DefaultPrntFuncInfo();
        FillPrntFuncInfo(table, n, opts);
        cupsFreeOptions(n, opts);
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i].value, DefaultPrntFuncInfo()[i].value)
                << path << " " << table[i].name;
        // Every page size is a row of the paper table by name and by size.
        ppd_option_t* sizes = ppdFindOption(ppd, "PageSize");
        ASSERT_NE(sizes, nullptr);
        for (int c = 0; c < sizes->num_choices; ++c) {
            if (!std::strcmp(sizes->choices[c].choice, "Custom"))
                continue; // the custom size libcups adds
            // Looking up by name and by size must lead to the same row, so a paper found through
            // its dimensions is the one the PPD named.
            const int row = FindPaperByName(sizes->choices[c].choice);
            ASSERT_GE(row, 0) << path << " " << sizes->choices[c].choice;
            ppd_size_t* size = ppdPageSize(ppd, sizes->choices[c].choice);
            ASSERT_NE(size, nullptr);
            // PPD sizes are fractional points, and adding 0.5 before the cast rounds to the
            // nearest: 595.28 x 841.89 is looked up as 595 x 842.
            EXPECT_EQ(FindPaperBySize(int(size->width + 0.5f), int(size->length + 0.5f), nullptr),
                      row)
                << sizes->choices[c].choice;
        }
        char text[1024] = "";
        // A null return means the PPD has no such entry; the text itself must be exactly True or
        // False.
        ASSERT_NE(ppdLocalizeIPPReason(ppd, "SupportManualDuplex", nullptr, text, sizeof text),
                  nullptr);
        EXPECT_TRUE(std::strcmp(text, "True") == 0 || std::strcmp(text, "False") == 0) << text;
        EXPECT_NE(ppdLocalizeIPPReason(ppd, "MDuplex", nullptr, text, sizeof text), nullptr);
        // Checks both directions: PPDs of the group must have PinNum1, the others must not.
        EXPECT_EQ(ppdFindOption(ppd, "PinNum1") != nullptr, inGroup) << path;
        ppd_attr_t* filter = ppdFindAttr(ppd, "cupsFilter2", nullptr);
        ASSERT_NE(filter, nullptr);
        // The leading space makes the program name start a field of its own, so a path ending in
        // /gdifilter would not match.
        EXPECT_NE(std::strstr(filter->value, " gdifilter"), nullptr);
        ppdClose(ppd);
    }
    // With at least nine PPDs and exactly eight in the group, at least one lies outside it, so
    // both outcomes of the PinNum1 check occur.
    EXPECT_EQ(smallOffice, 8);
}

} // namespace
} // namespace gdi
