// Small stand-ins for the few system calls the scanner library was written
// against: a millisecond sleep, a millisecond tick counter and a
// case-insensitive substring search. Every thread of the scanner library uses
// them; none of them keeps state.
#pragma once

// Sleeps for ms milliseconds (resumes after signals until the time is up).
void Sleep(unsigned int ms);

// Milliseconds of the monotonic clock (never moved by a change of the date),
// truncated to 32 bits: only differences between two calls mean anything, and
// they are taken as unsigned so that a wrap between the two calls is harmless.
unsigned int GetTickCount();

// First position of needle in haystack, comparing the upper-case forms of the
// characters (C locale). An empty needle gives haystack itself; no match, or a
// null argument, gives nullptr.
const char* stristr(const char* haystack, const char* needle);
char* stristr(char* haystack, const char* needle);
