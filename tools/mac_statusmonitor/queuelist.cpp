/*
 * Asks the default CUPS server for its queues and turns the flat attribute list of the reply into
 * one QueueEntry per printer. The request names just the four attributes needed, then two status
 * checks, one on the request and one on the reply itself, decide whether there is a list at all. A
 * single pass over the attributes collects the entries, and each text goes through the UTF-8 check
 * before it is stored. The reply belongs to the caller of cupsDoRequest, so each return that may
 * hold one frees it first.
 */
#include "tools/mac_statusmonitor/queuelist.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstring>

namespace vx::statusmonitor {

namespace {

// The lead byte gives the number of following bytes and the first bits of the code point; each
// following byte adds six. E2 82 AC: two more bytes, 0x2, then 0x82, then 0x20AC.
bool ValidUtf8(const unsigned char* s)
{
    while (*s) {
        const unsigned char c = *s;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0)
            return false;
        std::uint32_t cp = extra == 0   ? c
                           : extra == 1 ? c & 0x1F
                           : extra == 2 ? c & 0x0F
                                        : c & 0x07;
        ++s;
        for (int i = 0; i < extra; ++i, ++s) {
            // Also stops at a text cut off in mid-character: the final zero byte is no
            // continuation byte, so nothing beyond it is read.
            if ((*s & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*s & 0x3F);
        }
        // Refuses code points written longer than necessary (C0 80 would give 0), those above
        // 0x10FFFF, and the surrogate range.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
            return false;
    }
    return true;
}

std::string Hex4(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", unsigned(v));
    return buf;
}

} // namespace

std::string IPPStringFromCString(const char* text)
{
    if (!text || !*text || !ValidUtf8(reinterpret_cast<const unsigned char*>(text)))
        return {};
    return text;
}

std::optional<std::vector<QueueEntry>> GetSystemPrinterList(const LogFn& log)
{
    static const char* const kAttributes[] = {"device-uri", "printer-make-and-model",
                                              "printer-info", "printer-name"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                  kAttributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"); // consumes request
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return std::nullopt;
    }
    // Statuses up to this one are the successful ones, including those with remarks.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const char* why = cupsLastErrorString();
        Log(log, LogLevel::Error,
            "ipp status: " + Hex4(status) + ", " + EscapeForLog(why ? why : ""));
        ippDelete(response);
        return std::nullopt;
    }
    std::vector<QueueEntry> list;
    if (!response)
        return list;
    if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        Log(log, LogLevel::Error, "response->request.status.status_code: " + Hex4(status));
        ippDelete(response);
        return std::nullopt;
    }
    bool inRun = false;
    QueueEntry entry;
    // The loop has no end condition because the null after the last attribute must still pass
    // through the closing branch; otherwise the last queue would be lost.
    for (ipp_attribute_t* a = ippFirstAttribute(response);; a = ippNextAttribute(response)) {
        const bool printer = a && ippGetGroupTag(a) == IPP_TAG_PRINTER && ippGetName(a);
        if (!printer) {
            // A separator, another group or the end closes the run.
            if (inRun)
                list.push_back(entry);
            inRun = false;
            entry = QueueEntry{};
            if (!a)
                break;
            continue;
        }
        inRun = true;
        const char* name = ippGetName(a);
        const ipp_tag_t tag = ippGetValueTag(a);
        // The value type is checked too: a value of another type leaves the field empty.
        if (!std::strcmp(name, "device-uri") && tag == IPP_TAG_URI)
            entry.deviceUri = IPPStringFromCString(ippGetString(a, 0, nullptr));
        else if (!std::strcmp(name, "printer-make-and-model") && tag == IPP_TAG_TEXT)
            entry.makeAndModel = IPPStringFromCString(ippGetString(a, 0, nullptr));
        else if (!std::strcmp(name, "printer-info") && tag == IPP_TAG_TEXT)
            entry.info = IPPStringFromCString(ippGetString(a, 0, nullptr));
        else if (!std::strcmp(name, "printer-name") && tag == IPP_TAG_NAME)
            entry.name = IPPStringFromCString(ippGetString(a, 0, nullptr));
    }
    ippDelete(response);
    return list;
}

} // namespace vx::statusmonitor
