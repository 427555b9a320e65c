// The package's install layout: `cmake --install` into a staging root lays
// out every file where a Debian system expects it, the uninstall script
// takes exactly that away again (and the series' queues), and the Debian
// package carries the same files and the libraries' packages as dependencies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/process/process.h"
#include "tests/cups/privatecupsd.h"

namespace {

namespace fs = std::filesystem;
using vx::process::RunArgv;

const std::string kBuild = VX_TEST_BINARY_DIR;
const std::string kProduct = VX_PRODUCT_ROOT;

struct TempRoot
{
    std::string path;
    TempRoot()
    {
        char tmpl[] = "/tmp/vxpkgXXXXXX";
        path = ::mkdtemp(tmpl);
        ::chmod(path.c_str(), 0755);
    }
    ~TempRoot() { fs::remove_all(path); }
};

std::string Install(const std::string& destdir)
{
    const auto r =
        RunArgv({"env", "DESTDIR=" + destdir, "cmake", "--install", kBuild}, {"", true, true});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return r.output;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry below root with its kind: "d /usr", "f /usr/bin/x".
std::set<std::string> Snapshot(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().string().substr(root.size());
        out.insert((e.is_directory() ? "d " : "f ") + rel);
    }
    return out;
}

bool ProductOwned(const std::string& path)
{
    return path.rfind(kProduct + "/", 0) == 0 ||
           path.rfind(VX_CUPS_DATADIR "/model/varnix/", 0) == 0;
}

TEST(Package, InstallLaysOutEveryFileAndListsExactlyThose)
{
    TempRoot stage;
    Install(stage.path);
    const std::string s = stage.path;
    const std::string prefix = VX_INSTALL_PREFIX;
    const std::string expected[] = {
        prefix + "/bin/removaltool",
        VX_CUPS_SERVERBIN "/filter/gdifilter",
        VX_CUPS_SERVERBIN "/filter/pdfprefilter",
        VX_CUPS_DATADIR "/model/varnix/Varnix_KS785N.ppd",
        kProduct + "/ProductModules/product.cfg",
        kProduct + "/ProductModules/libinfomodule.so",
        kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh",
        prefix + "/share/applications/varnix-removaltool.desktop",
        prefix + "/share/applications/varnix-wifisetup.desktop",
        kProduct + "/ProductModules/" VX_SERIES "/Strings/en.lproj/VarnixLocalizable.strings",
        kProduct + "/ProductModules/" VX_SERIES "/Resources/Gif/paper_out.gif",
        VX_UDEV_RULES_DIR "/60-varnix-qd7176.rules",
        prefix + "/bin/twainhost",
        VX_INSTALL_LIBDIR "/libvxtwaindsm.so",
        VX_TWAIN_SOURCES_DIR "/twainds.ds/Contents/Info.plist",
        VX_TWAIN_SOURCES_DIR "/twainds.ds/Contents/MacOS/twainds",
        VX_TWAIN_SOURCES_DIR "/twainds.ds/Contents/Resources/English.lproj/StringTable.strings",
        VX_TWAIN_SOURCES_DIR "/twainds.ds/Contents/Resources/ru.lproj/StringTable.strings",
        VX_TWAIN_SOURCES_DIR "/twainds.ds/Contents/Resources/ru.lproj/WebHelp/index.html",
        kProduct + "/icascan/icascan",
        kProduct + "/icascan/Resources/ScannerProperties.plist",
        VX_SANE_BACKEND_DIR "/libsane-vxica.so.1",
        VX_SYSCONFDIR "/sane.d/dll.d/vxica",
        VX_AGENTS_DIR "/panelscan",
        VX_AGENTS_DIR "/usbwatch",
        VX_SYSCONFDIR "/xdg/autostart/varnix-usbwatch.desktop",
        prefix + "/lib/systemd/user/varnix-usbwatch.service",
        prefix + "/lib/systemd/user/graphical-session.target.wants/varnix-usbwatch.service",
    };
    for (const std::string& p : expected)
        EXPECT_TRUE(fs::exists(s + p)) << p;
    // The session starts usbwatch where the package put it.
    const std::string autostart = s + VX_SYSCONFDIR "/xdg/autostart/varnix-usbwatch.desktop";
    EXPECT_NE(ReadText(autostart).find("Exec=" VX_AGENTS_DIR "/usbwatch\n"), std::string::npos);
    const std::string unit = s + prefix + "/lib/systemd/user/varnix-usbwatch.service";
    EXPECT_NE(ReadText(unit).find("ExecStart=" VX_AGENTS_DIR "/usbwatch\n"), std::string::npos);
    struct stat st
    {};
    ASSERT_EQ(::stat((s + VX_CUPS_SERVERBIN "/filter/gdifilter").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // cupsd runs no filter writable by others
    // The series' eight PPDs, no other series'.
    int ppds = 0;
    for (const auto& e : fs::directory_iterator(s + VX_CUPS_DATADIR "/model/varnix"))
        ppds += e.path().extension() == ".ppd";
    EXPECT_EQ(ppds, 8);
    EXPECT_FALSE(fs::exists(s + VX_CUPS_DATADIR "/model/varnix/Varnix_KR8555.ppd"));

    const auto listed = ReadLines(s + kProduct + "/installed-files.txt");
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(s))
        if (!e.is_directory())
            files.insert(e.path().string().substr(s.size()));
    files.erase(kProduct + "/installed-files.txt");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), files);
}

TEST(Package, UninstallScriptLeavesTheRootAsItWasAndRemovesTheSeriesQueues)
{
    // Learn the layout, then prepare a root with the system's own folders
    // (those exist on every system) and a file that is not ours.
    TempRoot probe;
    Install(probe.path);
    const auto listed = ReadLines(probe.path + kProduct + "/installed-files.txt");
    TempRoot stage;
    const std::string s = stage.path;
    for (const std::string& f : listed)
        if (!ProductOwned(f))
            fs::create_directories(s + fs::path(f).parent_path().string());
    // The folders that hold the product's own folders exist too.
    fs::create_directories(s + VX_CUPS_DATADIR "/model");
    fs::create_directories(s + fs::path(kProduct).parent_path().string());
    std::ofstream(s + VX_CUPS_SERVERBIN "/filter/someone-elses-filter") << "#!/bin/sh\n";
    const std::set<std::string> before = Snapshot(s);

    Install(s);
    ASSERT_NE(Snapshot(s), before);

    std::unique_ptr<vx::testing::PrivateCupsd> cupsd;
    if (vx::testing::PrivateCupsd::Unavailable().empty()) {
        std::string error;
        cupsd = vx::testing::PrivateCupsd::Start(&error);
        ASSERT_TRUE(cupsd) << error;
        const std::string ppds = VX_TEST_SOURCE_DIR "/print/gdifilter/ppd/";
        for (const auto& [queue, ppd] :
             std::vector<std::pair<std::string, std::string>>{{"KS785N", "Varnix_KS785N.ppd"},
                                                              {"KS875ADW", "Varnix_KS875ADW.ppd"},
                                                              {"KR8555", "Varnix_KR8555.ppd"}})
            ASSERT_TRUE(cupsd->AddQueue(queue, ppds + ppd, &error)) << error;
    }
    std::vector<std::string> argv = {"env"};
    if (cupsd) {
        argv.push_back("CUPS_SERVER=" + cupsd->server());
        argv.push_back("CUPS_STATEDIR=" + cupsd->root() + "/run");
    }
    argv.insert(argv.end(),
                {"sh", s + kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh",
                 s + kProduct + "/removaltool"});
    const auto r = RunArgv(argv, {"", true, true});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    EXPECT_EQ(Snapshot(s), before);

    if (cupsd) {
        std::string out;
        cupsd->RunClient({"/usr/bin/lpstat", "-h", cupsd->server(), "-e"}, &out);
        EXPECT_EQ(out, "KR8555\n"); // the other series' queue stays
    }
    // A folder that is not this package's resources folder is refused.
    EXPECT_NE(
        RunArgv({"sh", probe.path + kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh",
                 "/etc"},
                {"", true, true})
            .status,
        0);
}

TEST(Package, DebianPackageCarriesTheLayoutAndItsLibraries)
{
    TempRoot out;
    const auto r =
        RunArgv({"cpack", "-G", "DEB", "-B", out.path, "--config", kBuild + "/CPackConfig.cmake"},
                {kBuild, true, true});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    std::string deb;
    for (const auto& e : fs::directory_iterator(out.path))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << r.output;
    EXPECT_NE(deb.find(VX_DEB_NAME), std::string::npos);

    const std::string content = RunArgv({"dpkg-deb", "-c", deb}).output;
    const std::string prefix = VX_INSTALL_PREFIX;
    for (const std::string& p :
         {prefix + "/bin/removaltool", std::string(VX_CUPS_SERVERBIN "/filter/gdifilter"),
          std::string(VX_CUPS_SERVERBIN "/filter/pdfprefilter"),
          std::string(VX_CUPS_DATADIR "/model/varnix/Varnix_KS875ADW.ppd"),
          kProduct + "/ProductModules/product.cfg", kProduct + "/installed-files.txt",
          kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh",
          std::string(VX_UDEV_RULES_DIR "/60-varnix-qd7176.rules")})
        EXPECT_NE(content.find("." + p), std::string::npos) << p << "\n" << content;

    EXPECT_NE(RunArgv({"dpkg-deb", "-f", deb, "Recommends"}).output.find("system-config-printer"),
              std::string::npos);
    const std::string depends = RunArgv({"dpkg-deb", "-f", deb, "Depends"}).output;
    for (const char* pkg : {"libcups2", "libqt6widgets6", "libqt6core6", "libsecret-1-0", "libnm0",
                            "cups-filters", "pkexec"})
        EXPECT_NE(depends.find(pkg), std::string::npos) << pkg << " in " << depends;
}

} // namespace
