// The uninstaller's view of CUPS and of helper programs: the queue list of
// the local CUPS server (IPP_private), the record of one listed queue
// (VXPrinter), and running helper programs (VXScript) -- always as an argv,
// so a queue or process name stays one word whatever it holds.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::removaltool {

// One CUPS queue; "" for an attribute the queue does not have.
struct QueueRecord
{
    QString deviceUri;    // "device-uri"
    QString makeAndModel; // "printer-make-and-model"
    QString info;         // "printer-info"
    QString name;         // "printer-name"
};

class IPP_private
{
public:
    // CUPS-Get-Printers on the default server (CUPS_SERVER, or the local
    // one). Never fails: every CUPS failure is logged and gives an empty list.
    static std::vector<QueueRecord> getSystemPrinterList();
    // The same, but nothing when CUPS could not be asked (no queue at all is
    // an empty list).
    static std::optional<std::vector<QueueRecord>> TryGetSystemPrinterList();
    // Active jobs of all users on the queue; -1 when CUPS fails.
    static int activeJobCount(const QString& queue);
};

struct VXPrinter
{
    QString printerType; // printer-info: the name shown in the list
    QString hostName;    // printer-make-and-model
    QString ppdName;     // the CUPS queue name
};

struct ScriptResult
{
    bool ok = false; // the program ran and exited 0
    QString output;  // its standard output (UTF-8; "" when undecodable)
};

class VXScript
{
public:
    // Runs argv; logs "cmd👉🏻<argv joined by blanks>".
    static ScriptResult vx_runScript(const std::vector<std::string>& argv);
    // "lpadmin -x <queue>", the name one argument. ok tells whether the
    // queue is gone afterwards, by listing the queues again: lpadmin's own
    // status is not enough (and a queue the uninstall script already removed
    // makes lpadmin fail although the queue is gone).
    static ScriptResult vx_deletePrinter(const QString& queue);
};

} // namespace vx::removaltool
