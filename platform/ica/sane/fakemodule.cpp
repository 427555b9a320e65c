// Tests: a device module program for the SANE backend's tests. It offers one
// scanner for every network device the host names, answers the parameters of
// a small flatbed with a feeder, and scans by what the environment asks for:
//   FAKEMODULE_DELIVERY  file (default): page files of the raw format and
//                        the page-done notifications that name them;
//                        data: the rows in scan-progress notifications;
//                        cancel: progress notifications until the host
//                        answers one with a cancel (later scans deliver
//                        files); busy: the busy status
//   FAKEMODULE_PAGES     pages of a scan (default 1)
//   FAKEMODULE_MARK      a file made when a scan starts
// Page content: byte (x + 3y + 7 page) & 0xFF for every sample.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ica/icadevices.h"

namespace {

using namespace vx::ica;

// Only its address is used, as the private data of the opened device; the value is never read.
int g_device;
std::string g_folder;
// The scan area last accepted from the host: SetParams fills it and Rows and Start read it. Pixel
// type 0 is one bit, 1 is 8-bit grey and 2 is 24-bit colour.
int g_width = 0, g_height = 0, g_pixelType = 2;
// The selected unit, 0 for the flatbed and 3 for the feeder. SetParams changes it, and the next
// GetParams answers for that unit.
int g_unit = 0;

// A variable that is set but empty counts as unset.
std::string Env(const char* name, const char* otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? v : otherwise;
}

// Builds one capability entry. A single value stands directly under "value"; an enumeration holds
// an array there and the position of the current choice under "current", so 1 in {100, 200} means
// 200. The list must not be empty for a single value, since at(0) would throw.
PlistPtr Entry(const char* type, std::vector<int> values, int current)
{
    PlistPtr e = NewDict();
    DictSetString(e.get(), "type", type);
    if (std::string(type) == "TWON_ONEVALUE") {
        DictSetInt(e.get(), "value", values.at(0));
    } else {
        PlistPtr list = NewArray();
        for (int v : values)
            ArrayAppend(list.get(), Int(v));
        DictSet(e.get(), "value", std::move(list));
        DictSetInt(e.get(), "current", current);
    }
    return e;
}

// The name goes into a fixed array of the structure; snprintf cuts it to fit and ends it with a
// zero.
ICAError Open(plist_t, ScannerObjectInfo* info)
{
    info->privateData = &g_device;
    std::snprintf(reinterpret_cast<char*>(info->name), sizeof info->name, "Fake scanner");
    return kICANoErr;
}

ICAError Close(ScannerObjectInfo*) { return kICANoErr; }

// Serves for both opening and closing a session, as main registers it twice.
ICAError Session(const ScannerObjectInfo*, ICD_ScannerOpenSessionPB*) { return kICANoErr; }

// Describes the selected unit to the host. DictSet takes over the value it is given, so each inner
// container is filled first and moved into its parent afterwards; its pointer is null after the
// move.
ICAError GetParams(const ScannerObjectInfo*, ICD_ScannerGetParametersPB* pb)
{
    PlistPtr unit = NewDict();
    PlistPtr types = NewArray();
    // Lists the units on offer by the numbers that SetParams later receives as the selection: the
    // flatbed and the feeder.
    ArrayAppend(types.get(), Int(0));
    ArrayAppend(types.get(), Int(3));
    PlistPtr units = NewDict();
    DictSet(units.get(), "availableFunctionalUnitTypes", std::move(types));
    DictSet(unit.get(), "functionalUnits", std::move(units));
    // The feeder offers fewer resolutions than the flatbed.
    DictSet(unit.get(), "ICAP_XRESOLUTION",
            g_unit == 0 ? Entry("TWON_ENUMERATION", {100, 200}, 1)
                        : Entry("TWON_ENUMERATION", {100}, 0));
    DictSet(unit.get(), "ICAP_PIXELTYPE", Entry("TWON_ENUMERATION", {0, 1, 2}, 1));
    DictSet(unit.get(), "ICAP_XNATIVERESOLUTION", Entry("TWON_ONEVALUE", {100}, 0));
    DictSet(unit.get(), "ICAP_PHYSICALWIDTH", Entry("TWON_ONEVALUE", {850}, 0));
    // Sizes count in units of the native resolution: 1100 / 100 is 11 inches for the flatbed and
    // 1400 / 100 is 14 for the feeder.
    DictSet(unit.get(), "ICAP_PHYSICALHEIGHT", Entry("TWON_ONEVALUE", {g_unit ? 1400 : 1100}, 0));
    DictSet(unit.get(), "CAP_DUPLEX", Entry("TWON_ONEVALUE", {1}, 0));
    DictSet(pb->theDict, "device", std::move(unit));
    return kICANoErr;
}

// The host sends two kinds of "userScanArea": one that selects a unit, and one that describes a
// scan. The first returns early and leaves the stored scan area as it was.
ICAError SetParams(const ScannerObjectInfo*, ICD_ScannerSetParametersPB* pb)
{
    // A missing dictionary needs no check of its own: lookups in null give null and the typed
    // accessors give nothing, so width and height become 0 and the request is refused below.
    plist_t a = DictGet(pb->theDict, "userScanArea");
    if (const auto unit = IntValue(DictGet(a, "selectedFunctionalUnitType"))) {
        g_unit = int(*unit);
        return kICANoErr;
    }
    g_folder = StringValue(DictGet(a, "document folder")).value_or("");
    g_width = int(IntValue(DictGet(a, "width")).value_or(0));
    g_height = int(IntValue(DictGet(a, "height")).value_or(0));
    g_pixelType = int(IntValue(DictGet(DictGet(a, "ICAP_PIXELTYPE"), "value")).value_or(2));
    return g_width > 0 && g_height > 0 ? kICANoErr : kICAInvalidScanErr;
}

// Starts a notification with the two keys common to all of them: the scanner object it concerns
// and its type. Callers add the rest before sending.
PlistPtr Notification(const ScannerObjectInfo* info, const char* type)
{
    PlistPtr n = NewDict();
    DictSetInt(n.get(), kICANotificationICAObjectKey, info->icaObject);
    DictSetString(n.get(), kICANotificationTypeKey, type);
    return n;
}

// The rows of a page as the module stores them (1-bit rows: 1 is white).
std::vector<std::uint8_t> Rows(int page, int* bytesPerRow)
{
    const int channels = g_pixelType == 2 ? 3 : 1;
    // For a width of 100 a row takes 13 bytes in one-bit mode, 100 in grey and 300 in colour; rows
    // have no further padding.
    const int bpr = g_pixelType == 0 ? (g_width + 7) / 8 : g_width * channels;
    *bytesPerRow = bpr;
    std::vector<std::uint8_t> rows(std::size_t(bpr) * g_height);
    for (int y = 0; y < g_height; ++y) {
        for (int i = 0; i < bpr; ++i)
            rows[std::size_t(y) * bpr + i] = std::uint8_t(i + 3 * y + 7 * page);
    }
    return rows;
}

// Runs a whole scan before it returns. A reply other than kICANoErr to a page's notification means
// that the host wants no more: the scan then stops with kICANoErr and sends no scan-done.
ICAError Start(const ScannerObjectInfo* info, ICD_ScannerStartPB*)
{
    // Written before the first notification, so whoever waits for the file knows that the scan has
    // been entered.
    const std::string mark = Env("FAKEMODULE_MARK", "");
    if (!mark.empty())
        std::ofstream(mark) << "started\n";
    // Lives as long as the process: after one cancelled scan, later scans of the same module
    // process deliver files.
    static bool cancelledOnce = false;
    std::string delivery = Env("FAKEMODULE_DELIVERY", "file");
    if (delivery == "cancel" && cancelledOnce)
        delivery = "file";
    // Text that is no number gives 0, which means a scan without pages that goes straight to its
    // end.
    const int pages = std::atoi(Env("FAKEMODULE_PAGES", "1").c_str());
    if (delivery == "busy") {
        // The notification carries the reason as text, and the return value below fails the start
        // itself.
        PlistPtr n = Notification(info, kICANotificationTypeDeviceStatusError);
        DictSetString(n.get(), kICANotificationSubtypeKey, "kICAErrStrScannerBusyErr");
        ICDSendNotification(n.get());
        return kICADeviceBusyErr;
    }
    if (delivery == "cancel") {
        // The bound ends a scan that nobody cancels: 100000 rounds with a pause of 1 ms each last
        // at least 100 seconds. The transaction-cancelled notification follows in that case too.
        for (int i = 0; i < 100000; ++i) {
            PlistPtr n = Notification(info, kICANotificationTypeScanProgressStatus);
            if (ICDSendNotificationAndWaitForReply(n.get()) == kICAUserCanceledErr) {
                cancelledOnce = true;
                break;
            }
            usleep(1000);
        }
        PlistPtr n = Notification(info, kICANotificationTypeTransactionCanceled);
        ICDSendNotification(n.get());
        return kICANoErr;
    }
    for (int page = 1; page <= pages; ++page) {
        int bpr = 0;
        const std::vector<std::uint8_t> rows = Rows(page, &bpr);
        PlistPtr progress = Notification(info, kICANotificationTypeScanProgressStatus);
        PlistPtr done = Notification(info, kICANotificationTypeScannerPageDone);
        if (delivery == "data") {
            // In two pieces, the second first: rows land by their row numbers.
            const int half = g_height / 2;
            // With 50 rows this piece starts at row 25 and holds 25; with 51 it holds 26, so an
            // odd row is not lost. The byte count and the pointer cover this piece only, while
            // width and height describe the whole page.
            ICDAddImageInfoToNotificationDictionary(
                progress.get(), g_width, g_height, bpr, half, g_height - half,
                std::uint32_t(bpr * (g_height - half)), rows.data() + std::size_t(bpr) * half);
            if (ICDSendNotificationAndWaitForReply(progress.get()) != kICANoErr)
                return kICANoErr;
            PlistPtr first = Notification(info, kICANotificationTypeScanProgressStatus);
            ICDAddImageInfoToNotificationDictionary(first.get(), g_width, g_height, bpr, 0, half,
                                                    std::uint32_t(bpr * half), rows.data());
            if (ICDSendNotificationAndWaitForReply(first.get()) != kICANoErr)
                return kICANoErr;
        } else {
            const std::string path = g_folder + "/page " + std::to_string(page) + ".ica";
            // Twelve 32-bit words make 48 bytes, and with the 64 bytes of text the rows start at
            // 112, the offset in the first word. A change to the header's size must change that
            // word as well.
            std::uint32_t words[12] = {112,
                                       1,
                                       std::uint32_t(g_width),
                                       std::uint32_t(g_height),
                                       std::uint32_t(bpr),
                                       g_pixelType == 2 ? 3u : 1u,
                                       g_pixelType == 0 ? 1u : 8u,
                                       g_pixelType == 2   ? 24u
                                       : g_pixelType == 1 ? 8u
                                                          : 1u,
                                       g_pixelType == 2 ? 1u : 0u,
                                       0,
                                       1,
                                       300};
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(words), sizeof words);
            const char text[64] = {};
            out.write(text, sizeof text);
            out.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
            // Closed before the page-done notification goes out, since buffered rows might
            // otherwise be missing when the host opens the file.
            out.close();
            // Reports progress only: the size is 0 and the data pointer null, because the rows
            // travel in the file.
            ICDAddImageInfoToNotificationDictionary(progress.get(), g_width, g_height, bpr, 0,
                                                    g_height, 0, nullptr);
            if (ICDSendNotificationAndWaitForReply(progress.get()) != kICANoErr)
                return kICANoErr;
            DictSetString(done.get(), kICANotificationScannerDocumentNameKey, path);
        }
        // In data mode this goes out without a document name; it then only marks the end of the
        // page.
        if (ICDSendNotificationAndWaitForReply(done.get()) != kICANoErr)
            return kICANoErr;
    }
    // The "jam" delivery has written its pages through the file branch above. It ends with an
    // error status and no scan-done, so the host can tell it from a finished job.
    if (delivery == "jam") {
        // The feeder jams after the pages: the job fails.
        PlistPtr n = Notification(info, kICANotificationTypeDeviceStatusError);
        DictSetString(n.get(), kICANotificationSubtypeKey, "kICAErrStrDFPaperErr");
        ICDSendNotification(n.get());
        return kICADeviceErr;
    }
    PlistPtr end = Notification(info, kICANotificationTypeScannerScanDone);
    ICDSendNotification(end.get());
    return kICANoErr;
}

} // namespace

// The callback table must be filled before ICD_ScannerMain is called, because that call runs the
// module.
int main(int argc, char** argv)
{
    ICD_ScannerCallbackFunctions& t = gICDScannerCallbackFunctions;
    t.scannerOpenTCPIPDevice = Open;
    t.scannerCloseDevice = Close;
    t.scannerOpenSession = Session;
    t.scannerCloseSession = Session;
    t.scannerGetParameters = GetParams;
    t.scannerSetParameters = SetParams;
    t.scannerStart = Start;
    return ICD_ScannerMain(argc, argv);
}
