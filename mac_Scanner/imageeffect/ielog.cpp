#include "mac_Scanner/imageeffect/ielog.h"

#include <cstdarg>
#include <syslog.h>

void IeLog(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsyslog(LOG_NOTICE, fmt, ap);
    va_end(ap);
}
