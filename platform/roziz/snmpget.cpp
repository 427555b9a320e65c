/*
 * Fetches one value from an agent. SnmpGet checks its arguments, sets the library up, builds the
 * net-snmp peer string and calls Ask, which opens, uses and closes a session of its own. Ask
 * returns how the exchange ended and leaves the value or the error in the reply. Only silence
 * leads to a second Ask, whose reply is dropped: its outcome merely selects the error. No session
 * outlives a call, so calls share nothing but the library's own set-up.
 */
#include "platform/roziz/snmpget.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <mutex>

namespace vx::roziz {

namespace {

// net-snmp keeps its library state per process; it is set up once, without
// reading configuration files or MIBs and without persistent state files.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The options have to be set before init_snmp, because that call would otherwise read the
        // configuration they switch off.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
        netsnmp_set_mib_directory("");
        init_snmp("vxroziz");
    });
}

bool ParseNumericOid(const std::string& text, oid* out, std::size_t* length)
{
    std::size_t n = 0;
    std::size_t i = text.empty() || text[0] != '.' ? 0 : 1;
    while (i < text.size()) {
        // Tested before the write, so out must have room for MAX_OID_LEN numbers and a longer text
        // fails instead of overrunning it.
        if (n == MAX_OID_LEN)
            return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str() + i, &end, 10);
        // strtoul did not move, so there is no number here, as after the first dot of "1..3".
        if (end == text.c_str() + i)
            return false;
        out[n++] = oid(v);
        i = std::size_t(end - text.c_str());
        if (i < text.size()) {
            if (text[i] != '.')
                return false;
            ++i;
        }
    }
    *length = n;
    // BER encodes the first two numbers together, so an OID needs at least two. Empty text ends
    // here with n at 0.
    return n >= 2;
}

// Tells whether the agent was heard, not whether it gave a value: Answered also covers error
// replies. Silent is a timeout and leaves the reply untouched, so the caller must supply the
// error.
enum class Outcome
{
    Answered,
    Silent,
    Failed
};

Outcome Ask(const std::string& peer, long version, const SnmpSettings& settings, const oid* name,
            std::size_t nameLength, SnmpReply* reply)
{
    netsnmp_session config;
    snmp_sess_init(&config);
    std::string peerName = peer;
    std::string community = settings.community;
    config.peername = peerName.data();
    config.version = version;
    config.community = reinterpret_cast<u_char*>(community.data());
    config.community_len = community.size();
    config.timeout = long(settings.timeoutMs) * 1000; // microseconds
    config.retries = settings.retries;
    void* session = snmp_sess_open(&config);
    if (!session) {
        reply->error = Error{kDomainConnectServerFailed, kErrorNoReply,
                             "cannot open an SNMP session to " + peer};
        return Outcome::Failed;
    }
    // snmp_sess_synch_response takes over the request, so it is not freed here; the response is
    // ours to free.
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(request, name, nameLength);
    netsnmp_pdu* response = nullptr;
    const int status = snmp_sess_synch_response(session, request, &response);
    Outcome outcome = Outcome::Answered;
    if (status == STAT_TIMEOUT) {
        outcome = Outcome::Silent;
    } else if (status != STAT_SUCCESS || !response) {
        outcome = Outcome::Failed;
        reply->error =
            Error{kDomainConnectServerFailed, kErrorNoReply, "SNMP request to " + peer + " failed"};
    } else if (response->errstat != SNMP_ERR_NOERROR) {
        reply->error =
            Error{kDomainSnmpError, int(response->errstat),
                  std::string("agent answered: ") + snmp_errstring(int(response->errstat))};
    } else if (!response->variables) {
        reply->error = Error{kDomainSnmpError, kErrorShortReply, "agent answered no value"};
    } else {
        const netsnmp_variable_list* var = response->variables;
        // Only the first variable is read. An INTEGER, type 2, ends in the last branch as "value
        // of type 2".
        if (var->type == ASN_OCTET_STR || var->type == ASN_OPAQUE) {
            reply->value = Data(var->val.string, var->val.string + var->val_len);
        } else if (var->type == SNMP_NOSUCHOBJECT || var->type == SNMP_NOSUCHINSTANCE ||
                   var->type == SNMP_ENDOFMIBVIEW) {
            // v2c reports a missing object through the variable's type while errstat stays at no
            // error, so it needs this branch of its own.
            reply->error = Error{kDomainSnmpError, SNMP_ERR_NOSUCHNAME, "no such object"};
        } else {
            reply->error = Error{kDomainSnmpError, SNMP_ERR_WRONGTYPE,
                                 "value of type " + std::to_string(int(var->type))};
        }
    }
    if (response)
        snmp_free_pdu(response);
    snmp_sess_close(session);
    return outcome;
}

} // namespace

SnmpReply SnmpGet(const std::string& host, const SnmpSettings& settings, const std::string& oidText)
{
    SnmpReply reply;
    oid name[MAX_OID_LEN];
    std::size_t nameLength = 0;
    if (host.empty() || !ParseNumericOid(oidText, name, &nameLength)) {
        reply.error = Error{kDomainBadArgument, kErrorBadArgument, "bad host or OID"};
        return reply;
    }
    InitOnce();
    // A colon marks an IPv6 address, so host must carry no port. The brackets keep address and
    // port apart: "fe80::1" with port 161 gives "udp6:[fe80::1]:161".
    const bool v6 = host.find(':') != std::string::npos;
    const std::string peer =
        (v6 ? "udp6:[" + host + "]" : "udp:" + host) + ":" + std::to_string(settings.port);
    const Outcome first = Ask(peer, SNMP_VERSION_2c, settings, name, nameLength, &reply);
    if (first != Outcome::Silent)
        return reply;
    // Silent in v2c: does it answer v1?
    SnmpReply probe;
    SnmpSettings once = settings;
    // Without retries the probe sends a single request, so a dead host costs one more timeout and
    // not a whole series.
    once.retries = 0;
    if (Ask(peer, SNMP_VERSION_1, once, name, nameLength, &probe) == Outcome::Answered) {
        reply.error = Error{kDomainInvalidSnmpVersion, kErrorNoReply,
                            "the agent at " + peer + " answers SNMP v1 only"};
    } else {
        reply.error =
            Error{kDomainConnectServerFailed, kErrorNoReply, "no SNMP answer from " + peer};
    }
    return reply;
}

} // namespace vx::roziz
