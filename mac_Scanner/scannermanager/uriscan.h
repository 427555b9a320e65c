// A whole scan by device URI through the scanner manager, the way the host
// programs scan, with every page written as a BMP file; and the device URIs
// that discovery finds. Used by the command-line scan program.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/scannermanager.h"

struct UriScanRequest
{
    std::string uri;
    // "MDL:%s" or "LID:%x;MDL:%s"; "" looks the model up: USB by its ids, a
    // network device through DNS-SD and, failing that, by asking the device
    // itself (its answer to the SLP attribute request).
    std::string identity;
    std::string modelQueryPort; // UDP port of that request; "" the standard 427
    int resolution = 300;
    // ScanColorType. Black and white is scanned in gray (as every host of the
    // library does) and thresholded here the way the driver's own black and
    // white is (gamma 1.0 on the gray curve, threshold 128): 1-bit pages.
    int colorType = kColorRGB;
    int source = kSourceFlatbed;
    double widthMm = 210, heightMm = 297;
    std::string outFolder = ".";
    const std::atomic<bool>* cancel = nullptr; // polled; set: the job is cancelled
};

struct UriScanResult
{
    int code = 0;  // 0 or the library's result code
    int pages = 0; // BMP files written ("page-001.bmp" ...)
    std::string error;
};

UriScanResult ScanUriToBmp(const UriScanRequest& request, ScannerManagerDeps deps = {});

// One line per supported device: its device URI, the identity to pass with
// it and the model name ("usb://bad/6301/14200000/scan_safe LID:14200000;MDL:... ").
std::vector<std::string> DiscoverDeviceUris(const DiscoveryEnv& env = {});
