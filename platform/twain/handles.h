// The Memory Manager handles of the TWAIN protocol: capability containers
// and transfer buffers may travel as handles that one side allocates and the
// other side disposes of. These functions live in the shared source-manager
// library (libvxtwaindsm.so), so a host and every data source it loads share
// one allocator and one notion of a handle.
//
// A Handle points to a master pointer that points to the block. Blocks never
// move here, so HLock and HUnlock only keep the lock state; the block of a
// handle stays valid until DisposeHandle. All functions are safe to call from
// any thread; MemError reports the result of the calling thread's last call.
#pragma once

#include <cstddef>

// What the shared TWAIN libraries (and data sources) export; everything else
// of theirs stays inside.
#define VX_TWAIN_EXPORT __attribute__((visibility("default")))

typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;
typedef short OSErr;

constexpr OSErr noErr = 0;
constexpr OSErr memFullErr = -108; // not enough memory for the block
constexpr OSErr nilHandleErr = -109;
constexpr OSErr memWZErr = -111; // not a handle of this allocator (or disposed)

extern "C"
{
    // A new block of byteCount bytes (0 allowed), or null (MemError memFullErr)
    // when it cannot be had or byteCount is negative.
    VX_TWAIN_EXPORT Handle NewHandle(Size byteCount);
    // The same, zero-filled.
    VX_TWAIN_EXPORT Handle NewHandleClear(Size byteCount);
    // Frees the block and the master pointer; null is ignored. A handle that did
    // not come from NewHandle, or was disposed of already, is left alone
    // (MemError memWZErr).
    VX_TWAIN_EXPORT void DisposeHandle(Handle h);
    // The block's size in bytes; 0 for null or a foreign handle (MemError says which).
    VX_TWAIN_EXPORT Size GetHandleSize(Handle h);
    VX_TWAIN_EXPORT void HLock(Handle h);
    VX_TWAIN_EXPORT void HUnlock(Handle h);
    VX_TWAIN_EXPORT OSErr MemError(void);
}
