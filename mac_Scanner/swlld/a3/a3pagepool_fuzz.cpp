// libFuzzer target: a page of the from-device pool as the page side reads it
// back from its file: chunk records (36 bytes each) followed by the image
// bytes they announce, whatever the records say. The input is written to the
// pool as the scan thread would write it, then read back record by record as
// the data-adjustment thread does; every byte written comes back once, in
// order, and the page bookkeeping never claims more bytes than the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/a3/a3pagechunks.h"
#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "mac_Scanner/swlld/core/lldtypes.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CDataPoolFile pool;
    pool.SetPollIntervalMs(0);
    pool.SetAutoSize(1);
    pool.SetScanSource(1);
    pool.SetDataSize(static_cast<unsigned long>(size));
    pool.StartJob();
    pool.ResetPool();
    TagPageInfo info{};
    pool.SetImageInfo(&info);
    unsigned int written = 0;
    if (size > 0)
        Check(pool.Put(data, static_cast<unsigned int>(size), &written) == size);
    pool.EndData();
    pool.EndJob();

    a3pages::PageChunks chunks;
    std::vector<unsigned char> back;
    std::vector<unsigned char> work(4096);
    std::uint64_t spooled = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const int w = pool.WaitForDateLen(sizeof(A3ChunkRecord));
        if (w == lld::ERROR_IMAGE_INFO) {
            TagPageInfo got{};
            pool.GetImageInfo(&got);
            continue;
        }
        if (w == lld::END_OF_JOB || w == lld::ERROR_MisPick)
            break;
        if (w != 0 && w != lld::ERROR_EndOfData)
            continue;
        A3ChunkRecord rec{};
        unsigned int n = 0;
        int r = pool.Get(&rec, sizeof rec, &n);
        back.insert(back.end(), reinterpret_cast<unsigned char*>(&rec),
                    reinterpret_cast<unsigned char*>(&rec) + n);
        if (n < sizeof rec) {
            if (r == lld::END_OF_PAGE)
                continue;
            continue;
        }
        chunks.NoteRecord(rec);
        chunks.NoteReportedHeight(rec);
        // The announced length is the device's word only: read what is there.
        std::uint32_t got = 0;
        while (got < rec.bytes && r != lld::END_OF_PAGE) {
            unsigned int piece = 0;
            const unsigned int want =
                static_cast<unsigned int>(std::min<std::uint64_t>(rec.bytes - got, work.size()));
            r = pool.Get(work.data(), want, &piece);
            back.insert(back.end(), work.begin(), work.begin() + piece);
            got += piece;
            if (piece == 0)
                break;
        }
        spooled += got;
        if (got > 0)
            chunks.NoteSpooled(rec);
    }
    Check(back.size() == size);
    Check(size == 0 || std::memcmp(back.data(), data, size) == 0);
    Check(chunks.RawPageBytes(spooled) <= spooled);
    return 0;
}
