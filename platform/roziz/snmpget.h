// One SNMP GET through net-snmp's single-session API (thread-safe between
// sessions). The printer's agent is asked in SNMP v2c; when it stays silent,
// one v1 request tells a printer that speaks only another version
// ("InvalidSnmpVersion") from one that cannot be reached at all
// ("ConnectServerFailed").
#pragma once

#include "platform/roziz/roziz.h"

namespace vx::roziz {

struct SnmpReply
{
    std::optional<Data> value; // the OCTET STRING (or the text of another type)
    std::optional<Error> error;
};

// oid is numeric ("1.3.6.1.4.1.99999.10.4.2", a leading dot allowed).
SnmpReply SnmpGet(const std::string& host, const SnmpSettings& settings, const std::string& oid);

} // namespace vx::roziz
