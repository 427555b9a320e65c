/*
 * Talks to CUPS for the uninstaller and runs its helper programs. The queue list is one IPP
 * request whose answer is split into a record per printer; a failed request is kept apart from an
 * empty list, and getSystemPrinterList drops that difference for callers that only display queues.
 * Deleting a queue joins both halves: it runs lpadmin, then lists the queues again and judges by
 * that list alone. The calls block and keep no state between them.
 */
#include "tools/mac_uninstaller/Manager/queues.h"

#include <cups/cups.h>

#include "platform/process/process.h"

namespace vx::removaltool {

using vx::foundation::kLogError;
using vx::foundation::kLogInfo;

namespace {

// Takes the first value only. The text belongs to the response, so it is copied into a QString
// before the response is deleted.
QString AttrText(ipp_attribute_t* a)
{
    const char* v = ippGetString(a, 0, nullptr);
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

std::vector<QueueRecord> IPP_private::getSystemPrinterList()
{
    return TryGetSystemPrinterList().value_or(std::vector<QueueRecord>());
}

std::optional<std::vector<QueueRecord>> IPP_private::TryGetSystemPrinterList()
{
    std::vector<QueueRecord> out;
    static const char* const kRequested[] = {"device-uri", "printer-make-and-model", "printer-info",
                                             "printer-name"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    // The count 4 must match the length of kRequested.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                  kRequested);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // cupsDoRequest frees the request itself, so only the response is deleted on the ways out. The
    // status is read at once, before another CUPS call can replace it.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    const ipp_status_t status = cupsLastError();
    // CUPS answers "not found" when it has no queues at all, so this is an empty list and is not
    // logged.
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return out;
    }
    // Codes up to IPP_STATUS_OK_CONFLICTING are the successful ones. Others are logged as four hex
    // digits, 0x0502 for example.
    if (status > IPP_STATUS_OK_CONFLICTING) {
        VX_LOG(kLogError, QStringLiteral("ipp status: 0x%1, %2")
                              .arg(static_cast<int>(status), 4, 16, QLatin1Char('0'))
                              .arg(QString::fromUtf8(cupsLastErrorString())));
        ippDelete(response);
        return std::nullopt;
    }
    if (!response)
        return out;
    if (ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        VX_LOG(kLogError,
               QStringLiteral("response->request.status.status_code: 0x%1")
                   .arg(static_cast<int>(ippGetStatusCode(response)), 4, 16, QLatin1Char('0')));
        ippDelete(response);
        return out;
    }
    ipp_attribute_t* a = ippFirstAttribute(response);
    while (a) {
        // Skips the operation attributes at the start and the separators between printers.
        while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER)
            a = ippNextAttribute(response);
        if (!a)
            break;
        QueueRecord r;
        // A separator is outside the printer group, so it ends this loop and the record; two
        // printers never share one. An attribute with an unexpected value type is ignored and its
        // field stays empty.
        for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            if (!name)
                continue;
            const ipp_tag_t tag = ippGetValueTag(a);
            const std::string n = name;
            if (n == "device-uri" && tag == IPP_TAG_URI)
                r.deviceUri = AttrText(a);
            else if (n == "printer-make-and-model" && tag == IPP_TAG_TEXT)
                r.makeAndModel = AttrText(a);
            else if (n == "printer-info" && tag == IPP_TAG_TEXT)
                r.info = AttrText(a);
            else if (n == "printer-name" && tag == IPP_TAG_NAME)
                r.name = AttrText(a);
        }
        out.push_back(r);
    }
    ippDelete(response);
    return out;
}

int IPP_private::activeJobCount(const QString& queue)
{
    cups_job_t* jobs = nullptr;
    // The 0 asks for everybody's jobs, not just this user's. Only the count is wanted, and a
    // result of -1 must not reach cupsFreeJobs as a count.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0,
                               CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n > 0 ? n : 0, jobs);
    return n;
}

ScriptResult VXScript::vx_runScript(const std::vector<std::string>& argv)
{
    // The joined line is for the log only. An argument with a blank in it looks like two words
    // there but is passed on as one.
    QStringList words;
    for (const std::string& a : argv)
        words << QString::fromStdString(a);
    VX_LOG(kLogInfo,
           QString::fromUtf8("cmd\U0001F449\U0001F3FB%1").arg(words.join(QLatin1Char(' '))));
    vx::process::RunOptions options;
    options.nullStdin = false;
    const vx::process::RunResult r = vx::process::RunArgv(argv, options);
    ScriptResult out;
    out.ok = r.Succeeded();
    if (vx::process::IsValidUtf8(r.output))
        out.output = QString::fromStdString(r.output);
    return out;
}

// The result of lpadmin's run is overwritten: ok starts as "the list could be read" and turns
// false if the name is still in it. The output stays that of lpadmin.
ScriptResult VXScript::vx_deletePrinter(const QString& queue)
{
    ScriptResult r = vx_runScript({"lpadmin", "-x", queue.toStdString()});
    const auto queues = IPP_private::TryGetSystemPrinterList();
    r.ok = queues.has_value();
    for (const QueueRecord& q : queues.value_or(std::vector<QueueRecord>())) {
        if (q.name == queue) {
            r.ok = false;
            break;
        }
    }
    if (!r.ok)
        VX_LOG(kLogError, QStringLiteral("lpadmin -x failed for %1").arg(queue));
    return r;
}

} // namespace vx::removaltool
