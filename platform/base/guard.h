// The one boundary between exceptions and the error codes of a C entry point
// (the lld functions, the TWAIN and Image Capture entries, thread bodies).
// Inside, code may throw CodedError with the entry's own code; GuardBoundary
// runs the body and turns whatever leaves it into a code, so no exception ever
// crosses a C boundary or ends a thread.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace vx {

class CodedError : public std::runtime_error
{
public:
    CodedError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

struct GuardCodes
{
    int noMemory; // std::bad_alloc
    int internal; // any other exception
};

// Runs body (returning an int code) and returns its code; an exception becomes
// its CodedError code, codes.noMemory or codes.internal. When lastError is
// given it receives the same code.
template <class Body> int GuardBoundary(GuardCodes codes, int* lastError, Body&& body) noexcept
{
    int code;
    try {
        code = std::forward<Body>(body)();
    } catch (const CodedError& e) {
        code = e.code();
    } catch (const std::bad_alloc&) {
        code = codes.noMemory;
    } catch (...) {
        code = codes.internal;
    }
    if (lastError)
        *lastError = code;
    return code;
}

} // namespace vx
