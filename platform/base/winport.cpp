#include "platform/base/winport.h"

#include "platform/base/clock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

void Sleep(unsigned int ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time back on EINTR; go on sleeping that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

unsigned int GetTickCount()
{
    // The monotonic clock: setting the date must not fire or hold a time-out.
    return static_cast<unsigned int>(vx::MonotonicMs()); // wraps every ~49.7 days by design
}

static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const char* stristr(const char* haystack, const char* needle)
{
    if (haystack == nullptr || needle == nullptr)
        return nullptr;
    if (*needle == '\0')
        return haystack;
    for (const char* start = haystack; *start != '\0'; ++start) {
        const char* h = start;
        const char* n = needle;
        while (*h != '\0' && *n != '\0' && Upper(*h) == Upper(*n)) {
            ++h;
            ++n;
        }
        if (*n == '\0')
            return start;
        if (*h == '\0')
            return nullptr; // the rest of haystack is shorter than needle
    }
    return nullptr;
}

char* stristr(char* haystack, const char* needle)
{
    return const_cast<char*>(stristr(static_cast<const char*>(haystack), needle));
}
