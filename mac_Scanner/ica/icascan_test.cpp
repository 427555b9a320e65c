// icascan as a program: started by the host library with the simulated
// scanner named by address, and through SANE's own frontend and dll backend
// loading libsane-vxica.so.1 from the build folder (SANE_CONFIG_DIR names a
// dll.conf that lists "vxica" and a vxica.conf that names the scanner).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ica/icadevices.h"
#include "platform/ica/icahost.h"
#include "platform/process/process.h"
#include "tests/scansim/scansim.h"

namespace {

using namespace vx::ica;

class Icascan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/icascan_test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        // The scanner library's lock files go below this root, in the module too.
        ::setenv("VX_ROOT", (m_dir + "/root").c_str(), 1);
        m_server = std::make_unique<scansim::Server>();
        ASSERT_TRUE(m_server->Start());
        m_name = "net:" + m_server->Address() + ":" + std::to_string(m_server->Port());
    }
    void TearDown() override
    {
        m_server.reset();
        ::unsetenv("VX_ROOT");
        const std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    // SANE's configuration folder for this test.
    std::string SaneConfig()
    {
        const std::string conf = m_dir + "/sane.d";
        ::mkdir(conf.c_str(), 0700);
        std::ofstream(conf + "/dll.conf") << "vxica\n";
        std::ofstream(conf + "/vxica.conf")
            << "module " VX_ICASCAN "\n"
            << "discover-network no\n"
            << "net " << m_server->Address() << ":" << m_server->Port() << " KS785ADN Series\n";
        return conf;
    }
    vx::process::RunResult Scanimage(std::vector<std::string> args)
    {
        std::vector<std::string> argv{"env", "SANE_CONFIG_DIR=" + SaneConfig(),
                                      "LD_LIBRARY_PATH=" VX_SANE_BACKEND_DIR};
        const std::string preload = VX_SANITIZER_PRELOAD;
        if (!preload.empty()) {
            // The sanitized backend inside a frontend that is not.
            argv.push_back("LD_PRELOAD=" + preload);
            argv.push_back("ASAN_OPTIONS=detect_leaks=0");
        }
        argv.push_back("scanimage");
        argv.insert(argv.end(), args.begin(), args.end());
        vx::process::RunOptions options;
        options.captureStderr = true;
        return vx::process::RunArgv(argv, options);
    }

    std::string m_dir;
    std::unique_ptr<scansim::Server> m_server;
    std::string m_name;
};

TEST_F(Icascan, TheHostLibraryStartsItListsTheNamedScannerAndEndsIt)
{
    std::string error;
    auto host = IcaHost::Launch(VX_ICASCAN, {}, {}, &error);
    ASSERT_NE(host, nullptr) << error;
    const pid_t pid = host->ModulePid();
    std::vector<PlistPtr> named;
    named.push_back(NetworkDeviceParams(m_server->Address(), m_server->Port(), "KS785ADN Series"));
    named.push_back(NetworkDeviceParams("127.0.0.1", 9, "KS785ADN Series")); // nothing listens
    std::vector<HostDevice> devices;
    ASSERT_EQ(host->ListDevices(false, named, &devices).code, kICANoErr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].key, m_name);
    EXPECT_EQ(devices[0].model, "KS785ADN Series");

    ASSERT_EQ(host->OpenSession(devices[0].object).code, kICANoErr);
    const HostReply params = host->GetParameters(devices[0].object);
    ASSERT_EQ(params.code, kICANoErr);
    plist_t device = DictGet(DictGet(params.body.get(), "dict"), "device");
    plist_t resolutions = DictGet(DictGet(device, "ICAP_XRESOLUTION"), "value");
    ASSERT_EQ(ArraySize(resolutions), 3u);
    EXPECT_EQ(IntValue(ArrayItem(resolutions, 2)), 600);
    EXPECT_EQ(host->CloseSession(devices[0].object).code, kICANoErr);

    // Closing the channel ends the module by itself.
    host.reset();
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(Icascan, RunByHandItSaysWhoStartsIt)
{
    const vx::process::RunResult r = vx::process::RunArgv({VX_ICASCAN}, {"", true, true});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--host-fd"), std::string::npos) << r.output;
}

TEST_F(Icascan, ScanimageListsTheScannerThroughTheDllBackend)
{
    const vx::process::RunResult r = Scanimage({"-L"});
    ASSERT_TRUE(r.Started()) << "scanimage is missing: scripts/setup installs sane-utils";
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("device `vxica:" + m_name + "' is a Varnix KS785ADN Series"),
              std::string::npos)
        << r.output;
}

TEST_F(Icascan, ScanimageShowsTheOptionsTheDeviceObjectAnswers)
{
    const vx::process::RunResult r = Scanimage({"--help", "-d", "vxica:" + m_name});
    ASSERT_TRUE(r.Started());
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* option :
         {"--source Flatbed|ADF|ADF Duplex [Flatbed]", "--mode Lineart|Gray|Color [Color]",
          "--resolution 200|300|600dpi [300]",
          // The A3 size of the series: 1754 x 2560 pixels at 150 dpi.
          "-x 0..297.011mm [297.011]", "-y 0..433.493mm [433.493]"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option << "\n" << r.output;

    // The feeder is its own functional unit, with the same resolutions here.
    const vx::process::RunResult adf =
        Scanimage({"--help", "-d", "vxica:" + m_name, "--source", "ADF Duplex"});
    EXPECT_NE(adf.output.find("--source Flatbed|ADF|ADF Duplex [ADF Duplex]"), std::string::npos)
        << adf.output;
}

} // namespace
