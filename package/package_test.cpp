// The package's install layout: `cmake --install` into a staging root lays
// out every file the README's table "What the package installs" names and
// nothing else, the uninstall script takes exactly that away again (and the
// series' queues), and the Debian package carries the same files, stripped,
// with its dependencies and maintainer scripts. The package is then used as
// installed: its PPDs pass cupstestppd, its filters print from their
// installed paths (alone and behind a private cupsd), its programs find
// their libraries.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/pdf/testpdf.h"
#include "platform/process/process.h"
#include "tests/cups/privatecupsd.h"
#include "tests/gdidecode/gdidecode.h"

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

// Every file and symbolic link below root, as paths on the target system.
std::set<std::string> Files(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink())
            out.insert(e.path().string().substr(root.size()));
    return out;
}

bool ProductOwned(const std::string& path)
{
    return path.rfind(kProduct + "/", 0) == 0 ||
           path.rfind(VX_CUPS_DATADIR "/model/varnix/", 0) == 0;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// The README names the paths of a system package (prefix /usr); this build
// may use other folders: each leading folder maps to this build's own.
std::string InThisBuild(const std::string& path)
{
    const std::string prefix = VX_INSTALL_PREFIX;
    const std::pair<std::string, std::string> roots[] = {
        {"/usr/lib/cups/", VX_CUPS_SERVERBIN "/"},
        {"/usr/share/cups/", VX_CUPS_DATADIR "/"},
        {"/usr/lib/varnix/", kProduct + "/"},
        {"/usr/lib/udev/rules.d/", VX_UDEV_RULES_DIR "/"},
        {"/usr/lib/" VX_LIBRARY_ARCHITECTURE "/", prefix + "/" VX_INSTALL_LIBDIR "/"},
        {"/etc/", VX_SYSCONFDIR "/"},
        {"/usr/", prefix + "/"},
    };
    for (const auto& [from, to] : roots)
        if (StartsWith(path, from))
            return to + path.substr(from.size());
    return path;
}

// The first column of the README's table "What the package installs": one
// path (a shell pattern where one row stands for several files) per row.
std::vector<std::string> ReadmeDeliverables()
{
    std::vector<std::string> out;
    std::ifstream in(VX_TEST_SOURCE_DIR "/README.md");
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (!inTable) {
            inTable = StartsWith(line, "| installed as |");
            continue;
        }
        if (!StartsWith(line, "|"))
            break;
        const auto open = line.find('`');
        const auto close = line.find('`', open + 1);
        if (open == std::string::npos || close == std::string::npos ||
            line.find('|', 1) < open) // the separator row, or a row without a path
            continue;
        out.push_back(InThisBuild(line.substr(open + 1, close - open - 1)));
    }
    return out;
}

// Every README row matches a file of `files`, and every file matches a row.
void ExpectFilesAreTheReadmes(const std::set<std::string>& files)
{
    const std::vector<std::string> rows = ReadmeDeliverables();
    ASSERT_GE(rows.size(), 10u) << "the README's table \"What the package installs\" is missing";
    std::set<std::string> covered;
    for (const std::string& row : rows) {
        bool found = false;
        for (const std::string& f : files)
            if (::fnmatch(row.c_str(), f.c_str(), FNM_PATHNAME) == 0) {
                found = true;
                covered.insert(f);
            }
        EXPECT_TRUE(found) << "README row " << row << " matches no installed file";
    }
    for (const std::string& f : files)
        EXPECT_TRUE(covered.count(f)) << f << " is installed but has no row in the README's table";
}

TEST(Package, InstallLaysOutTheReadmesFilesAndListsExactlyThose)
{
    TempRoot stage;
    Install(stage.path);
    const std::string s = stage.path;
    std::set<std::string> files = Files(s);
    ExpectFilesAreTheReadmes(files);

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
    std::vector<std::string> env = {"env"};
    if (cupsd) {
        env.push_back("CUPS_SERVER=" + cupsd->server());
        env.push_back("CUPS_STATEDIR=" + cupsd->root() + "/run");
    }
    const std::string script = s + kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh";
    const std::string resources = s + kProduct + "/removaltool";
    if (cupsd) {
        // The Debian package's prerm: the queues only, every file stays.
        std::vector<std::string> argv = env;
        argv.insert(argv.end(), {"sh", script, resources, "--queues-only"});
        const auto r = RunArgv(argv, {"", true, true});
        EXPECT_TRUE(r.Succeeded()) << r.output;
        std::string out;
        cupsd->RunClient({"/usr/bin/lpstat", "-h", cupsd->server(), "-e"}, &out);
        EXPECT_EQ(out, "KR8555\n"); // the other series' queue stays
        EXPECT_TRUE(fs::exists(script));
        ASSERT_TRUE(cupsd->AddQueue("KS785N",
                                    VX_TEST_SOURCE_DIR "/print/gdifilter/ppd/"
                                                       "Varnix_KS785N.ppd",
                                    &out))
            << out;
    }
    std::vector<std::string> argv = env;
    argv.insert(argv.end(), {"sh", script, resources});
    const auto r = RunArgv(argv, {"", true, true});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    EXPECT_EQ(Snapshot(s), before);

    if (cupsd) {
        std::string out;
        cupsd->RunClient({"/usr/bin/lpstat", "-h", cupsd->server(), "-e"}, &out);
        EXPECT_EQ(out, "KR8555\n");
    }
    // A folder that is not this package's resources folder is refused, and
    // so is an unknown option.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"/etc"},
          std::vector<std::string>{probe.path + kProduct + "/removaltool", "--everything"}}) {
        std::vector<std::string> a = {"sh", probe.path + kProduct +
                                                "/removaltool/Projects/" VX_SERIES "/uninstall.sh"};
        a.insert(a.end(), bad.begin(), bad.end());
        EXPECT_EQ(RunArgv(a, {"", true, true}).status, 2) << bad.back();
    }
    EXPECT_TRUE(fs::exists(probe.path + kProduct + "/installed-files.txt"));
}

// The Debian package, made once per test program and mode, unpacked into a
// root of its own as dpkg would lay it out. The package as users get it is
// compressed a second time, tightly and slowly (package/repack-deb.cmake);
// tests that do not weigh it take CPack's package as it comes.
struct Deb
{
    TempRoot out;
    std::string cpackOutput, path, root;
};

const Deb& MakeDeb(bool asShipped)
{
    static std::unique_ptr<Deb> made[2];
    std::unique_ptr<Deb>& d = made[asShipped ? 1 : 0];
    if (d)
        return *d;
    d = std::make_unique<Deb>();
    const auto r = RunArgv({"env", asShipped ? "VX_DEB_QUICK=0" : "VX_DEB_QUICK=1", "cpack", "-G",
                            "DEB", "-B", d->out.path, "--config", kBuild + "/CPackConfig.cmake"},
                           {kBuild, true, true});
    d->cpackOutput = r.output;
    if (!r.Succeeded())
        return *d;
    for (const auto& e : fs::directory_iterator(d->out.path))
        if (e.path().extension() == ".deb")
            d->path = e.path().string();
    if (!d->path.empty() && RunArgv({"dpkg-deb", "-x", d->path, d->out.path + "/root"}).Succeeded())
        d->root = d->out.path + "/root";
    return *d;
}

class DebianPackage : public ::testing::Test
{
protected:
    void Make(bool asShipped)
    {
        const Deb& d = MakeDeb(asShipped);
        s_deb = d.path;
        s_root = d.root;
        ASSERT_FALSE(s_deb.empty()) << d.cpackOutput;
        ASSERT_FALSE(s_root.empty()) << "dpkg-deb -x " << s_deb << " failed";
    }

    static std::string Field(const std::string& name)
    {
        std::string v = RunArgv({"dpkg-deb", "-f", s_deb, name}).output;
        while (!v.empty() && v.back() == '\n')
            v.pop_back();
        return v;
    }

    // The ELF files of the package (programs and libraries).
    static std::vector<std::string> ElfFiles()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(s_root)) {
            if (!e.is_regular_file() || e.is_symlink())
                continue;
            char magic[4] = {};
            std::ifstream(e.path(), std::ios::binary).read(magic, 4);
            if (std::string(magic, 4) == "\x7f"
                                         "ELF")
                out.push_back(e.path().string());
        }
        return out;
    }

    static std::string s_deb, s_root;
};
std::string DebianPackage::s_deb, DebianPackage::s_root;

TEST_F(DebianPackage, CarriesTheReadmesFilesStrippedWithItsDependenciesAndScripts)
{
    Make(true);
    EXPECT_NE(fs::path(s_deb).filename().string().find(VX_DEB_NAME), std::string::npos);
    ExpectFilesAreTheReadmes(Files(s_root));

    const std::vector<std::string> elf = ElfFiles();
    EXPECT_GE(elf.size(), 7u);
    for (const std::string& f : elf) {
        const std::string kind = RunArgv({"file", "-b", f}).output;
        EXPECT_NE(kind.find(", stripped"), std::string::npos) << f << ": " << kind;
    }
#ifdef VX_PACKAGE_MAX_BYTES
    // A Release build's package: stripped and compressed, the size users download.
    EXPECT_LE(fs::file_size(s_deb), static_cast<std::uintmax_t>(VX_PACKAGE_MAX_BYTES));
#endif

    const std::string depends = Field("Depends");
    for (const char* pkg : {"libcups2", "libqt6widgets6", "libqt6core6", "libsecret-1-0", "libnm0",
                            "libusb-1.0-0", "cups-filters", "cups-client", "pkexec"})
        EXPECT_NE(depends.find(pkg), std::string::npos) << pkg << " in " << depends;
    const std::string recommends = Field("Recommends");
    for (const char* pkg : {"system-config-printer", "xdg-utils"})
        EXPECT_NE(recommends.find(pkg), std::string::npos) << pkg << " in " << recommends;

    TempRoot control;
    ASSERT_TRUE(RunArgv({"dpkg-deb", "-e", s_deb, control.path}).Succeeded());
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        struct stat st
        {};
        ASSERT_EQ(::stat((control.path + "/" + script).c_str(), &st), 0) << script;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << script;
        const auto r = RunArgv({"sh", "-n", control.path + "/" + script}, {"", true, true});
        EXPECT_TRUE(r.Succeeded()) << script << ": " << r.output;
    }
    // prerm hands over to the uninstall script, which it finds where the
    // package puts it.
    std::ifstream prerm(control.path + "/prerm");
    const std::string prermText((std::istreambuf_iterator<char>(prerm)), {});
    const std::string script = kProduct + "/removaltool/Projects/" VX_SERIES "/uninstall.sh";
    EXPECT_NE(prermText.find(script), std::string::npos) << prermText;
    EXPECT_TRUE(fs::exists(s_root + script));
    // Every file under the configuration folder is a conffile.
    const auto conffiles = ReadLines(control.path + "/conffiles");
    for (const std::string& f : Files(s_root)) {
        if (StartsWith(f, VX_SYSCONFDIR "/")) {
            EXPECT_NE(std::find(conffiles.begin(), conffiles.end(), f), conffiles.end()) << f;
        }
    }
    for (const std::string& f : conffiles)
        EXPECT_TRUE(fs::exists(s_root + f)) << f;
    // The package's libraries in the library folder reach the linker's cache.
    const auto triggers = ReadLines(control.path + "/triggers");
    EXPECT_NE(std::find(triggers.begin(), triggers.end(), "activate-noawait ldconfig"),
              triggers.end());
}

TEST_F(DebianPackage, InstalledFilesWorkFromWhereTheyAre)
{
    Make(false);
    // Every program and library finds every library it links: the
    // system's, or the package's own in the library folder.
    const std::string libdir = s_root + VX_INSTALL_PREFIX "/" VX_INSTALL_LIBDIR;
    for (const std::string& f : ElfFiles()) {
        const auto r = RunArgv({"env", "LD_LIBRARY_PATH=" + libdir, "ldd", f}, {"", true, true});
        EXPECT_EQ(r.output.find("not found"), std::string::npos) << f << ":\n" << r.output;
    }
    // The PPDs pass cupstestppd, their filters looked up in the package's root.
    const std::string models = s_root + VX_CUPS_DATADIR "/model/varnix";
    int ppds = 0;
    for (const auto& e : fs::directory_iterator(models)) {
        ++ppds;
        const auto r = RunArgv({"cupstestppd", "-W", "sizes", "-R", s_root, e.path().string()},
                               {"", true, true});
        EXPECT_TRUE(r.Succeeded()) << r.output;
    }
    EXPECT_EQ(ppds, 8);
    // Desktop entries pass the desktop-entry checker.
    for (const std::string& f : Files(s_root))
        if (fs::path(f).extension() == ".desktop") {
            const auto r = RunArgv({"desktop-file-validate", s_root + f}, {"", true, true});
            // Hints (a second main category) are advice, not faults.
            EXPECT_TRUE(r.Succeeded() && r.output.find("error:") == std::string::npos &&
                        r.output.find("warning:") == std::string::npos)
                << f << ": " << r.output;
        }
    const auto help = RunArgv({s_root + VX_INSTALL_PREFIX "/bin/lldscan", "--help"}, {"", true});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--device"), std::string::npos) << help.output;

    // The filters print a two-page PDF from their installed paths, as CUPS
    // runs them: the prefilter, then gdifilter with an installed PPD.
    TempRoot work;
    const std::string pdf = work.path + "/in.pdf";
    vx::pdf::WriteTestPdf(pdf, vx::pdf::LabelledPages(2, 595, 842));
    const std::string filters = s_root + VX_CUPS_SERVERBIN "/filter/";
    const std::string ppd = models + "/Varnix_KS785N.ppd";
    const std::vector<std::string> env = {
        "env",        "VX_ROOT=" + work.path, "VX_NOTIFY_DIR=" + work.path + "/notify",
        "PPD=" + ppd, "PRINTER=pkg-queue",    "FINAL_CONTENT_TYPE=application/vnd.cups-pdf"};
    fs::create_directories(work.path + "/tmp");
    std::vector<std::string> argv = env;
    argv.insert(argv.end(), {filters + "pdfprefilter", "1", "user", "in.pdf", "1", "", pdf});
    const auto pre = RunArgv(argv);
    EXPECT_EQ(pre.status, 0);
    EXPECT_TRUE(StartsWith(pre.output, "%PDF")) << pre.output.substr(0, 40);
    argv = env;
    argv.insert(argv.end(), {filters + "gdifilter", "1", "user", "in.pdf", "1", "", pdf});
    const auto gdi = RunArgv(argv);
    ASSERT_EQ(gdi.status, 0);
    const gdidecode::Job job = gdidecode::Decode(
        reinterpret_cast<const std::uint8_t*>(gdi.output.data()), gdi.output.size());
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.pages.size(), 2u);
}

TEST_F(DebianPackage, PrintsThroughCupsFromTheInstalledPpdAndFilters)
{
    using vx::testing::PrivateCupsd;
    if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Make(false);
    TempRoot work;
    ::chmod(work.path.c_str(), 01777); // filters run as the spooler's user
    PrivateCupsd::Options options;
    const std::string filters = s_root + VX_CUPS_SERVERBIN "/filter/";
    options.filters["pdfprefilter"] = filters + "pdfprefilter";
    options.filters["gdifilter"] = filters + "gdifilter";
    options.setEnv["VX_ROOT"] = work.path;
    options.setEnv["VX_NOTIFY_DIR"] = work.path + "/notify";
    std::string error;
    auto cupsd = PrivateCupsd::Start(&error, options);
    ASSERT_TRUE(cupsd) << error;
    ASSERT_TRUE(cupsd->AddQueue(
        "KS875ADW", s_root + VX_CUPS_DATADIR "/model/varnix/Varnix_KS875ADW.ppd", &error))
        << error;
    const std::string pdf = cupsd->root() + "/work/in.pdf";
    vx::pdf::WriteTestPdf(pdf, vx::pdf::LabelledPages(3, 595, 842));
    const std::string data =
        cupsd->PrintAndWait("KS875ADW", pdf, {}, std::chrono::seconds(120), &error);
    ASSERT_EQ(error, "") << cupsd->ErrorLog();
    const gdidecode::Job job =
        gdidecode::Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.pages.size(), 3u);
}

} // namespace
