/*
 * Works out from the chunk records whether a page is JPEG or raw, and how many spooled bytes make
 * whole raw rows. NoteRecord has to precede NoteSpooled for a chunk, since NoteSpooled counts
 * lines unless the kind is already known to be JPEG.
 */
#include "mac_Scanner/swlld/a3/a3pagechunks.h"

#include <algorithm>

namespace a3pages {

bool IsColourRawType(std::uint32_t dataType)
{
    return dataType == 0 || dataType == 1 || dataType == 10 || dataType == 11 || dataType == 12;
}

void PageChunks::NoteRecord(const A3ChunkRecord& rec)
{
    if (m_firstType < 0)
        m_firstType = static_cast<int>(rec.DataType);
}

void PageChunks::NoteSpooled(const A3ChunkRecord& rec)
{
    if (Jpeg())
        return;
    m_lines += rec.NumberOfRows;
    m_width = rec.PixelsPerRow;
    m_depth = IsColourRawType(rec.DataType) ? 3 : 1;
}

bool PageChunks::NoteReportedHeight(const A3ChunkRecord& rec)
{
    if (rec.bytes != 0 || rec.NumberOfRows == 0)
        return false;
    m_reportHeight = rec.NumberOfRows;
    return true;
}

std::uint64_t PageChunks::RawPageBytes(std::uint64_t fileBytes) const
{
    const std::uint64_t lineBytes = std::uint64_t(m_width) * m_depth;
    if (lineBytes == 0)
        return 0;
    // With 76 lines of 828 bytes noted, 9107 file bytes give 10 rows, 8280 bytes.
    return std::min<std::uint64_t>(std::uint64_t(m_lines), fileBytes / lineBytes) * lineBytes;
}

} // namespace a3pages
