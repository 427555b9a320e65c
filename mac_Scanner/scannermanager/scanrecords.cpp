/*
 * Turns low-level driver codes into the library's result codes, gives those codes their log text,
 * and copies text into fixed-size character fields. The functions share no state and need no order
 * of calls. A driver code that the map does not name keeps its number, so callers must expect
 * values outside ScanResult; the text lookup answers such values with an empty view.
 */
#include "mac_Scanner/scannermanager/scanrecords.h"

#include <cstring>

int MapLldResult(int lldCode)
{
    switch (lldCode) {
    case 0:
        return kScanOk;
    case 1:
    case 3:
        return kScanUnreachable;
    case 2:
        return kScanNoAnswer;
    case 5:
        return kScanBusy;
    case 6:
    case 22:
        return kScanAdfMissPick;
    case 7:
        return kScanAdfJam;
    case 8:
        return kScanCoverOpen;
    case 9:
        return kScanAdfEmpty;
    case 16:
        return kScanCancelled;
    case 30:
        return kScanNotReady;
    case 33:
        return kScanPaperSizeUnsupported;
    case 34:
        return kScanFlatbedCoverOpen;
    case 35:
        return kScanAdfUnsupported;
    case 37:
        return kScanDisabled;
    default:
        return lldCode;
    }
}

std::string_view ScanResultText(int code)
{
    switch (code) {
    case kScanCancelled:
        return "abort";
    case kScanError:
        return "common error";
    case kScanTimeout:
        return "timeout";
    case kScanCoverOpen:
        return "cover open";
    case kScanAdfEmpty:
        return "adf empty";
    case kScanAdfJam:
        return "adf jam";
    case kScanBusy:
        return "scan busy";
    case kScanFlatbedCoverOpen:
        return "fb cover open";
    case kScanAdfUnsupported:
        return "unsupport adf";
    case kScanNotReady:
        return "scanner not ready";
    case kScanNoDiskSpace:
        return "scanner not enough disk space";
    case kScanAdfMissPick:
        return "adf miss pick";
    default:
        return {};
    }
}

std::size_t CopyBounded(char* field, std::size_t size, std::string_view text)
{
    // The size - 1 below would wrap to a huge value for size 0, so that case has to leave first.
    if (!field || size == 0)
        return 0;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0)
        std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n;
}
