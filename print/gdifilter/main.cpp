// gdifilter: the CUPS filter of the series' printers.
#include "print/gdifilter/filterjob.h"

int main(int argc, char** argv)
{
    return gdi::RunFilterJob(argc, argv);
}
