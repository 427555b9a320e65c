// Test helpers of the page-file tests: a private root (the temporary folder
// and a destination folder inside it), JPEG fixtures, whole-file reads and a
// listing of what a folder holds.
#pragma once

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/imageio/imageio.h"
#include "platform/paths/paths.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pagetest {

class RootedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pagefiles_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        vx::paths::SetRoot(m_root);
        m_tmp = vx::paths::TempDir();
        m_dest = m_root + "/dest";
        ASSERT_EQ(api_mkdir(m_dest), 0);
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        api_rmdir(m_root);
    }

    std::string m_root;
    std::string m_tmp;  // the temporary folder under the root
    std::string m_dest; // a destination folder
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in a folder, sorted ("." and ".." left out).
inline std::vector<std::string> List(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A JPEG file of the given size and resolution: gray ramp with a dark frame.
inline bool MakeJpeg(const std::string& path, int width, int height, int dpi, bool color = false)
{
    using namespace vx::imageio;
    const PixelFormat format = color ? PixelFormat::Rgb8 : PixelFormat::Gray8;
    const std::size_t bpr = PackedRowBytes(format, width);
    std::vector<std::uint8_t> pixels(bpr * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < bpr; ++i) {
            const bool frame = y < 2 || y >= height - 2 || i < 2 || i + 2 >= bpr;
            pixels[std::size_t(y) * bpr + i] =
                frame ? 0 : static_cast<std::uint8_t>(64 + (i + y) % 160);
        }
    ImageView v;
    v.pixels = pixels.data();
    v.width = width;
    v.height = height;
    v.bytesPerRow = bpr;
    v.format = format;
    v.dpiX = v.dpiY = dpi;
    std::string error;
    auto dest = ImageDestination::Create(path, ImageType::Jpeg, 1, &error);
    return dest && dest->AddImage(v) && dest->Finalize();
}

} // namespace pagetest
