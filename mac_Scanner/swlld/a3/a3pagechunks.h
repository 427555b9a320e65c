// The page side's view of one page in the from-device pool: every packet the
// scan thread received is stored there as a 36-byte chunk record followed by
// the packet's image bytes. PageChunks collects what the records say about the
// page (its kind of data, and for raw pages the lines, width and depth the
// device announced); RawPageBytes says how much of the spooled data makes
// whole lines. Pure bookkeeping: no pool, no file, no engine state.
#pragma once

#include <cstdint>

// The record in front of each packet's bytes: nine 32-bit host-order values.
struct A3ChunkRecord
{
    std::uint32_t DataType; // 14 JPEG; raw: 0, 1, 10, 11, 12 colour, others gray
    std::uint32_t NumberOfRows;
    std::uint32_t PixelsPerRow;
    std::uint32_t row;
    std::uint32_t BytesPerPixelPerColor;
    std::uint32_t zero;
    std::uint32_t resolution; // requested resolution for raw data, 0 for JPEG
    std::uint32_t bytes;      // image bytes that follow
    std::uint32_t DuplexSide;
};
static_assert(sizeof(A3ChunkRecord) == 36);

namespace a3pages {

constexpr std::uint32_t kJpegType = 14;

// Raw data types whose pixels are R,G,B (three bytes); every other raw type
// is one byte a pixel.
bool IsColourRawType(std::uint32_t dataType);

class PageChunks
{
public:
    // A new page: nothing known.
    void Reset() { *this = PageChunks(); }

    // A chunk record was read: the page's kind is its first chunk's.
    void NoteRecord(const A3ChunkRecord& rec);
    // The chunk's image bytes were spooled (some arrived): raw pages count
    // its lines and take its width and depth.
    void NoteSpooled(const A3ChunkRecord& rec);
    // An empty chunk that carries a row count announces the page's height
    // (pages of varying size); true when it did.
    bool NoteReportedHeight(const A3ChunkRecord& rec);

    bool Known() const { return m_firstType >= 0; }
    bool Jpeg() const { return m_firstType == static_cast<int>(kJpegType); }
    bool Raw() const { return Known() && !Jpeg(); }
    int FirstType() const { return m_firstType; }
    unsigned int Lines() const { return m_lines; }
    unsigned int Width() const { return m_width; }
    unsigned int Depth() const { return m_depth; } // bytes a pixel: 1 or 3
    unsigned int ReportedHeight() const { return m_reportHeight; }

    // Bytes of a raw page to read from a spool file of fileBytes: whole lines
    // of the announced width and depth, no more lines than announced.
    std::uint64_t RawPageBytes(std::uint64_t fileBytes) const;

private:
    int m_firstType = -1;
    unsigned int m_lines = 0, m_width = 0, m_depth = 0, m_reportHeight = 0;
};

} // namespace a3pages
