// Test helper of the data source's tests: a private folder tree as the whole
// system's root (VX_ROOT), and a bundle of the data source's shape built in
// it with the string tables and help pages a test asks for.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "platform/paths/paths.h"
#include "platform/twain/plist.h"

namespace twaintest {

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool MakeDirs(const std::string& path) { return vx::paths::MakeDirs(path, 0755); }

class PrivateRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vxtwainds.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        vx::paths::SetRoot(m_root);
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // A bundle "<name>.ds" under the root with an Info.plist and, for each
    // entry, the file Contents/Resources/<relative path> with its text.
    std::string MakeBundle(const std::string& name, const std::map<std::string, std::string>& files)
    {
        const std::string bundle = m_root + "/" + name + ".ds";
        EXPECT_TRUE(MakeDirs(bundle + "/Contents/Resources"));
        vx::twain::PlistPtr info(plist_new_dict());
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleIdentifier",
                            plist_new_string("com.varnix.twain.qd7176"));
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleDevelopmentRegion",
                            plist_new_string("English"));
        EXPECT_TRUE(vx::twain::WritePlistFile(bundle + "/Contents/Info.plist",
                                              static_cast<plist_t>(info.get())));
        for (const auto& [relative, text] : files) {
            const std::string path = bundle + "/Contents/Resources/" + relative;
            EXPECT_TRUE(MakeDirs(path.substr(0, path.rfind('/'))));
            WriteFile(path, text);
        }
        return bundle;
    }

    std::string m_root;
};

} // namespace twaintest
