// The ID-card scan: both sides of a card scanned on the flatbed in two
// passes (the user turns the card over between them), combined on one
// colour page in one of four layouts, and handed to the host as the job's
// only page.
//
// The page of the job's window, 8.28 x 11.69 inches at 300 dpi, is W x H
// pixels as the settings check rounds it; each pass scans the card window
// of the layout, w x h pixels. The sides land on a white W-pixel-wide RGB
// page (rows of 3W bytes):
//
//   layout 0 (page updown)       front (0, 0)          back (0, H/2)          H rows
//   layout 1 (half page updown)  front (3W/4 B, 0)     back (3W/4 B, H/4)     H rows
//   layout 2 (half leftright)    front (0, H/8)        back (3W/2 B, H/8)     H rows
//   layout 3 (A5 long side)      front (0, H/8)        back (3W/2 B, H/8)     H/2 rows
//
// x in bytes ("B"), y in rows; layout 0 takes a card window of 828 x 584
// hundredths of an inch, the others 414 x 292.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/scanrecords.h"

class VarnixScannerManager;

constexpr int kIDCardScanDpi = 300;
constexpr int kIDCardPageRight = 828; // hundredths of an inch
constexpr int kIDCardPageBottom = 1169;

struct IDCardGeometry
{
    int cardRight, cardBottom;  // the card window, hundredths of an inch
    std::size_t frontX, frontY; // bytes into a row, rows from the top
    std::size_t backX, backY;
    int pageHeight; // rows
};
// The geometry of a layout for a W x H page; an unknown layout is laid out
// as layout 2.
IDCardGeometry IDCardGeometryFor(int mode, int pageWidth, int pageHeight);

// One scanned side: its first rows, rowBytes apart, in at most 3w x h bytes
// (data.size()).
struct IDCardSide
{
    std::vector<std::uint8_t> data;
    std::size_t rowBytes = 0; // r: the side's page rows as scanned
};

// The white combined page with the h card rows of each side copied in at
// the layout's places: at most min(r, 3w) bytes of each row, never past
// the side's buffer, the page's row or its last row.
std::vector<std::uint8_t> CombineIDCardPage(const IDCardGeometry& geometry, int pageWidth,
                                            int cardWidth, int cardHeight, const IDCardSide& front,
                                            const IDCardSide& back);

// The side's buffer: 3w x h white bytes with the page file's bytes over
// their start (as many as fit). False when the file cannot be read.
bool ReadIDCardSide(const ScanedImageStruct& page, int cardWidth, int cardHeight, IDCardSide* side);

// Writes the combined page to a new file "idcard-XXXXXX.raw" (mode 0600)
// in folder and describes it as the job's page (RGB, 300 dpi); nothing when
// the file cannot be made or written (nothing is left behind) or its path
// does not fit a page record.
std::optional<ScanedImageStruct> WriteIDCardPage(const std::vector<std::uint8_t>& page,
                                                 int pageWidth, int pageHeight,
                                                 const std::string& folder);

// What the scan's two passes reach outside themselves.
struct IDCardScanDeps
{
    VarnixScannerManager* facade = nullptr; // g_PSM when null
    // Asks the user to turn the card over and waits for the answer; true for
    // OK. Without one the question counts as cancelled.
    std::function<bool()> askTurnOver;
    // Where the combined page is written ("": the data source's private folder).
    std::string folder;
    // Hands the combined page to the host; DeliverOwnPage when empty. False:
    // the host took nothing (the page's file is deleted).
    std::function<bool(const ScanedImageStruct&)> deliver;
    // Given to each pass's scan (the scan job's cancel on the host leaving).
    ScanPhaseCallback callback = nullptr;
};

// The whole job on the calling thread (the scan thread): the chosen device
// looked up, the front scanned, the question asked, the back scanned, the
// page combined and handed over. Answers 0 when the page was handed over,
// else the failing step's result (-1 for a cancelled question, no device,
// an empty pass or a page that could not be written).
int IDScan(int mode, const IDCardScanDeps& deps);
