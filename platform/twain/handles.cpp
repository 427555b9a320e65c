#include "platform/twain/handles.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Master
{
    char* block = nullptr; // first member: a Handle is the address of this field
    Size size = 0;
    std::atomic<bool> locked{false};
};

// Every live handle, so a foreign or disposed handle is recognised instead
// of being dereferenced.
std::mutex g_handlesMutex; // guards g_handles
std::unordered_map<Handle, Master*> g_handles;
thread_local OSErr t_memError = noErr;

Handle Allocate(Size byteCount, bool clear)
{
    if (byteCount < 0) {
        t_memError = memFullErr;
        return nullptr;
    }
    auto* master = new (std::nothrow) Master;
    // One byte at least, so a 0-byte block still has an address of its own.
    char* block = static_cast<char*>(clear ? std::calloc(std::size_t(byteCount) + 1, 1)
                                           : std::malloc(std::size_t(byteCount) + 1));
    if (!master || !block) {
        delete master;
        std::free(block);
        t_memError = memFullErr;
        return nullptr;
    }
    master->block = block;
    master->size = byteCount;
    Handle h = &master->block;
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        g_handles[h] = master;
    }
    t_memError = noErr;
    return h;
}

// The master of a live handle, or null (MemError set).
Master* Find(Handle h)
{
    if (!h) {
        t_memError = nilHandleErr;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    const auto it = g_handles.find(h);
    if (it == g_handles.end()) {
        t_memError = memWZErr;
        return nullptr;
    }
    t_memError = noErr;
    return it->second;
}

} // namespace

extern "C"
{

    Handle NewHandle(Size byteCount) { return Allocate(byteCount, false); }

    Handle NewHandleClear(Size byteCount) { return Allocate(byteCount, true); }

    void DisposeHandle(Handle h)
    {
        if (!h) {
            t_memError = noErr;
            return;
        }
        Master* master = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_handlesMutex);
            const auto it = g_handles.find(h);
            if (it != g_handles.end()) {
                master = it->second;
                g_handles.erase(it);
            }
        }
        if (!master) {
            t_memError = memWZErr;
            return;
        }
        std::free(master->block);
        delete master;
        t_memError = noErr;
    }

    Size GetHandleSize(Handle h)
    {
        const Master* master = Find(h);
        return master ? master->size : 0;
    }

    void HLock(Handle h)
    {
        if (Master* master = Find(h))
            master->locked = true;
    }

    void HUnlock(Handle h)
    {
        if (Master* master = Find(h))
            master->locked = false;
    }

    OSErr MemError(void) { return t_memError; }
}
