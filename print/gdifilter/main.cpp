// gdifilter: the CUPS filter of the series' printers.
#include <malloc.h>

#include "print/gdifilter/filterjob.h"

int main(int argc, char** argv)
{
    // Every page allocates and frees rasters of tens of megabytes. Served by
    // mmap, each would come back as fresh zeroed pages and cost a page fault
    // per 4 KiB on every page; kept in the heap they are reused page after page.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return gdi::RunFilterJob(argc, argv);
}
