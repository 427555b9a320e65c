// printersim_snmpagent: the simulated printer's SNMP agent (net-snmp's agent
// library). It answers GET of one OID with the bytes of a record file, read
// afresh for every request, and prints "ready" once it listens.
//   printersim_snmpagent --dir D --port P --oid O --record F
//                        [--community C] [--v1-only] [--delay-ms N]
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" void init_vacm_conf(void);

namespace {

// Written by the signal handlers and polled by the loop in main; a handler may portably write this
// type.
volatile std::sig_atomic_t g_stop = 0;
std::string g_record;
unsigned g_delayMs = 0;

// Runs inside agent_check_and_process on the main thread, so the delay holds up the whole agent,
// once per call and not once per variable. Modes other than GET leave the request's variables
// untouched.
int Handler(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
            netsnmp_request_info* requests)
{
    if (info->mode != MODE_GET)
        return SNMP_ERR_NOERROR;
    if (g_delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
    // SetRecord replaces the file by rename, so one open stream sees either the old record or the
    // new one, whole. A file that cannot be opened gives an empty string as the value.
    std::ifstream in(g_record, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string record = bytes.str();
    for (netsnmp_request_info* r = requests; r; r = r->next)
        snmp_set_var_typed_value(r->requestvb, ASN_OCTET_STR,
                                 reinterpret_cast<const u_char*>(record.data()), record.size());
    return SNMP_ERR_NOERROR;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir, port, oidText, community = "public";
    bool v1Only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it. A trailing "--port" yields an empty
        // string, which the check after the loop rejects.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--dir")
            dir = next();
        else if (a == "--port")
            port = next();
        else if (a == "--oid")
            oidText = next();
        else if (a == "--record")
            g_record = next();
        else if (a == "--community")
            community = next();
        else if (a == "--v1-only")
            v1Only = true;
        else if (a == "--delay-ms")
            g_delayMs = unsigned(std::strtoul(next().c_str(), nullptr, 10));
    }
    if (dir.empty() || port.empty() || oidText.empty() || g_record.empty()) {
        std::fprintf(stderr, "usage: %s --dir D --port P --oid O --record F\n", argv[0]);
        return 2;
    }
    {
        // The block closes the stream, so the file is complete on disk before init_snmp reads it.
        std::ofstream conf(dir + "/printersim.conf");
        conf << "com2sec simsec 127.0.0.1 " << community << "\n"
             << "group simgroup v1 simsec\n";
        // Without this line a v2c request maps to no group and so gets no access, which is how
        // --v1-only works.
        if (!v1Only)
            conf << "group simgroup v2c simsec\n";
        // The three views are for read, write and notify: the whole tree can be read, nothing can
        // be written.
        conf << "view simview included .1\n"
             << "access simgroup \"\" any noauth exact simview none none\n";
    }
    // Must precede init_snmp, which looks for printersim.conf, named after the string passed to
    // it, in this directory.
    setenv("SNMPCONFPATH", dir.c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", dir.c_str(), 1);
    setenv("MIBS", "", 1);
    snmp_disable_log(); // no MIB files here: their warnings are noise
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0); // master
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_ROOT_ACCESS, 1);
    const std::string ports = "udp:127.0.0.1:" + port;
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, ports.c_str());
    init_agent("printersim");
    // Registers the com2sec, group, view and access directives; init_snmp could not parse them
    // otherwise.
    init_vacm_conf();
    oid name[MAX_OID_LEN];
    // Goes in as the capacity of name and comes back as the number of parts read.
    size_t nameLength = MAX_OID_LEN;
    if (!read_objid(oidText.c_str(), name, &nameLength)) {
        std::fprintf(stderr, "bad OID %s\n", oidText.c_str());
        return 2;
    }
    netsnmp_register_handler(netsnmp_create_handler_registration("printersim", Handler, name,
                                                                 nameLength, HANDLER_CAN_RONLY));
    init_snmp("printersim");
    if (init_master_agent() != 0) {
        std::fprintf(stderr, "cannot listen on %s\n", ports.c_str());
        return 1;
    }
    // The handlers are in place before "ready" goes out, so a SIGTERM sent after that word leads
    // to an orderly shutdown.
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::printf("ready\n");
    // Stdout is a pipe under SnmpAgent and thus fully buffered; without the flush Start would wait
    // in vain.
    std::fflush(stdout);
    while (!g_stop)
        agent_check_and_process(1);
    snmp_shutdown("printersim");
    return 0;
}
