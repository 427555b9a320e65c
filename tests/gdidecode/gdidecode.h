// Reads a printer data stream back: PJL lines, GDI command records, zero-byte
// fillers and JBIG band records, and rebuilds every page's bitmap with
// JBIG-KIT. Used by the tests and the demo to see what the filter sent; it is
// written from the stream's format alone, apart from the filter's encoder, so
// that a mistake in one shows against the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gdidecode {

// Page specification record (code 0x12), 16-bit fields least significant first.
struct PageSpec
{
    int paperCode = 0, mediaType = 0, resX = 0,
        resY = 0; // resolution in dpi (record holds dpi / 10)
    int tray = 0, byte8 = 0, copies = 0, marginX = 0, marginY = 0, pageNumber = 0;
};

// Custom paper record (code 0x13): physical size and print area in pixels.
struct CustomPaper
{
    int physWidth = 0, physHeight = 0, areaWidth = 0, areaHeight = 0;
};

struct Page
{
    std::size_t offset = 0; // where its page specification starts in the stream
    PageSpec spec;
    bool hasCustomPaper = false;
    CustomPaper custom;
    int dotsValue = -1; // value of the page-dots record (1: blank page inserted by the filter)
    int plane = 0;
    int depthFlags = 0;        // raster header byte 4: colour depth | data packing | compression
    int width = 0, height = 0; // whole image, pixels
    int bitsPerPixel = 1;      // 2 when the raster header says so
    int bands = 0;
    bool ended = false; // an end-of-page record followed
    // Rows of width * bitsPerPixel bits, padded to whole bytes; most
    // significant bit first; set bits are toner.
    std::vector<std::uint8_t> bits;
    std::size_t RowBytes() const { return (std::size_t(width) * bitsPerPixel + 7) / 8; }
    // Pixel value 0 (no toner) .. 2^bits - 1.
    int Pixel(int x, int y) const;
};

// One item of the stream in order: a page, a manual-duplex stop or a reset.
struct Event
{
    enum Kind
    {
        kPage,
        kManualDuplex,
        kReset
    } kind;
    int page = -1; // index into Job::pages for kPage
};

struct Job
{
    std::vector<std::string> pjl; // PJL and UEL lines without their line ends
    std::vector<Event> events;
    std::vector<Page> pages;
    int zeroFillers = 0; // 00 00 pairs between records
    int jobFlags = -1;   // job settings record: flags byte
    std::uint32_t jobId = 0;
    int density = -1;  // density record
    int fineMode = -1; // fine-mode record
    std::vector<std::uint8_t> tonerRecord;
    bool endsWithCrLf = false; // the final UEL is followed by CR LF
    std::string error;         // empty when the whole stream was understood

    // The page numbers in stream order, e.g. "1 3 5 M B 4 2" (M: manual-duplex
    // stop, B: blank page inserted by the filter, R: reset).
    std::string Sequence(bool withResets = false) const;
};

// Decodes a whole stream. Never throws for bad input: Job::error says where
// the stream stopped making sense; everything before it is kept.
Job Decode(const std::uint8_t* data, std::size_t size);
Job Decode(const std::vector<std::uint8_t>& data);

// Gray PNG of a page: white where no toner, black for full toner (2-bit pages
// in four levels). Returns false with a reason when the file cannot be written.
bool WritePagePng(const Page& page, const std::string& path, std::string* error);

} // namespace gdidecode
