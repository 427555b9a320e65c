// Companion of bench/docimage_vs_unpaper.sh: writes synthetic scanned A4 pages
// (PGM, 300 dpi, a sheet turned by a known angle on the white lid, with text
// and noise) and measures our deskew and crop on the same files, so both
// tools see identical input.
//
//   docimage_compare write DIR COUNT [SEED]   pages DIR/page_NNN.pgm + DIR/truth.txt
//   docimage_compare measure DIR              one line per page: name measured_deg deskew_ms
//   crop_ms
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/autocrop.h"
#include "mac_Scanner/imageeffect/docimage/deskew.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"

namespace {

bool WritePgm(const std::string& path, const cv::Mat& gray)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", gray.cols, gray.rows);
    bool ok = true;
    for (int y = 0; y < gray.rows && ok; ++y)
        ok = std::fwrite(gray.ptr(y), 1, std::size_t(gray.cols), f) == std::size_t(gray.cols);
    return std::fclose(f) == 0 && ok;
}

cv::Mat ReadPgm(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return cv::Mat();
    int w = 0, h = 0, maxv = 0;
    cv::Mat m;
    if (std::fscanf(f, "P5 %d %d %d", &w, &h, &maxv) == 3 && w > 0 && h > 0 && maxv == 255 &&
        std::fgetc(f) != EOF) {
        m.create(h, w, CV_8UC1);
        if (std::fread(m.data, 1, m.total(), f) != m.total())
            m.release();
    }
    std::fclose(f);
    return m;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int Write(const std::string& dir, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> angle(-10.0, 10.0);
    std::uniform_int_distribution<int> shift(-60, 60);
    std::ofstream truth(dir + "/truth.txt");
    for (int i = 0; i < count; ++i) {
        docimage_test::SheetSpec s;
        s.dpi = 300;
        s.canvasWidth = 2550;  // 8.5 in bed
        s.canvasHeight = 3508; // 11.69 in
        s.sheetWidth = 2210;   // a sheet a little smaller than A4, so it turns freely
        s.sheetHeight = 3120;
        s.centreX = s.canvasWidth / 2 + shift(rng);
        s.centreY = s.canvasHeight / 2 + shift(rng);
        s.angle = angle(rng);
        s.lid = 255; // the setting unpaper is made for: a sheet on white
        s.paper = 245;
        s.noise = 3;
        s.seed = seed * 1000u + unsigned(i);
        char name[32];
        std::snprintf(name, sizeof name, "page_%03d.pgm", i);
        if (!WritePgm(dir + "/" + name, docimage_test::MakeScannedSheet(s))) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
        // The tilt to undo, counter-clockwise positive as shown: the sheet was
        // turned counter-clockwise by s.angle.
        truth << name << ' ' << -s.angle << '\n';
    }
    return truth ? 0 : 1;
}

int Measure(const std::string& dir)
{
    std::ifstream truth(dir + "/truth.txt");
    std::string name;
    double want = 0;
    while (truth >> name >> want) {
        cv::Mat page = ReadPgm(dir + "/" + name);
        if (page.empty()) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        IMG_INFO rec;
        rec.inputDataHeight = std::uint32_t(page.rows);
        rec.inputDataWidth = std::uint32_t(page.cols);
        rec.inputDataChannels = 1;
        rec.InputDataLineByte = std::uint32_t(page.cols);
        rec.inputDataByteSize = std::uint32_t(page.total());
        rec.inputDataResloution = 300;
        rec.thre = 240;
        double measured = 0;
        const int m = measureSkew(page.data, &rec, &measured);
        std::vector<unsigned char> out(page.total());
        int rounded = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int d = scanDeskew(page.data, &rec, out.data(), &rounded);
        const auto t1 = std::chrono::steady_clock::now();
        CROP_IMG_INFO crop;
        crop.cropImgChannels = 1;
        int c = getScanCropSize(out.data(), &rec, &crop);
        std::vector<unsigned char> cut(crop.cropImgByteSize);
        if (c == 0)
            c = getScanCropImage(out.data(), &rec, &crop, cut.data());
        const auto t2 = std::chrono::steady_clock::now();
        if (m != 0 || d != 0)
            std::printf("%s fail %.3f 0\n", name.c_str(), Ms(t0, t1));
        else
            std::printf("%s %.3f %.3f %.3f\n", name.c_str(), measured, Ms(t0, t1), Ms(t1, t2));
        (void)c;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0)
        return Write(argv[2], std::atoi(argv[3]), argc > 4 ? unsigned(std::atoi(argv[4])) : 1u);
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0)
        return Measure(argv[2]);
    std::fprintf(stderr, "usage: %s write DIR COUNT [SEED] | measure DIR\n", argv[0]);
    return 2;
}
