/*
 * Connects one host with the data sources found as .ds bundles in a folder. Calls come in through
 * DSM_Entry, and Entry sorts them: opening and closing the manager, listing and opening sources,
 * or a triplet that Route hands to an open source. A source's request to notify the host is only
 * queued by Invoke and signalled on an event descriptor; the thread that opened the manager
 * delivers it later through VXDSM_DispatchCallbacks. All of this shares one State, whose mutex is
 * released before foreign code runs, so values are copied out first and looked up again
 * afterwards. The manager must be opened before any other triplet is accepted, and it closes only
 * when no source is open.
 */
#include "platform/twain/dsm.h"

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/twain/bundle.h"

#ifndef VX_TWAIN_SOURCES_DIR
// The build may define another folder. It is used only when neither VXDSM_SetSourceFolder nor the
// VX_TWAIN_SOURCES variable names one.
#define VX_TWAIN_SOURCES_DIR "/usr/lib/varnix/twain"
#endif

namespace {

using SourceId = std::uintptr_t;
// Sources get their Ids from 2 upwards, so an Id never means both the host and a source. Zero
// stays free and means "no Id given" in MSG_OPENDS.
constexpr SourceId kAppId = 1;
// When the limit is reached, new records are dropped and the oldest ones stay.
constexpr std::size_t kMaxRecords = 100000;

// Copied by value so that it can be used without the lock. The entry pointer stays valid in such
// copies because the libraries are never closed.
struct Source
{
    SourceId id = 0;
    std::string bundlePath;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{}; // as the source answered MSG_GET, Id set to id
};

// A source between a successful MSG_OPENDS and its MSG_CLOSEDS. The callback has meaning only
// while hasCallback is true.
struct OpenSource
{
    Source source;
    bool hasCallback = false;
    TW_CALLBACK callback{};
};

// Holds the Id and not a pointer, because the source may be closed before the message is
// delivered.
struct Pending
{
    SourceId id;
    TW_UINT16 message;
};

// Everything of the source manager. One mutex guards it; it is never held
// while a data source or a host callback runs, since either may call
// DSM_Entry again (a source notifies its host from inside DS_Entry).
struct State
{
    std::mutex mutex;
    bool open = false;
    TW_IDENTITY app{};
    // The thread that sent MSG_OPENDSM. Callbacks are delivered on this thread only; other threads
    // get -1 from the dispatch functions.
    std::thread::id mainThread;
    // The reason for the latest failure the manager noted. Reading it with DAT_STATUS sets it back
    // to success.
    TW_UINT16 condition = TWCC_SUCCESS;
    std::vector<Source> listed;
    // Tells a scan that found nothing from no scan at all: MSG_GETNEXT ends the list in the first
    // case and reports a sequence error in the second.
    bool haveList = false;
    std::size_t next = 0;
    std::map<SourceId, OpenSource> openSources;
    std::deque<Pending> queue;
    // Kept apart from the text, since an empty folder set by the caller still overrides the
    // environment.
    bool hasFolder = false;
    std::string folder;
    std::string mainBundleId;
    VXDSM_MainLoopPump pump = nullptr;
    void* pumpUser = nullptr;
    bool recording = false;
    std::vector<VXDSM_Record> records;
    std::map<std::string, SourceId> ids;    // bundle path -> Id, stable for the process
    std::map<std::string, void*> libraries; // executable path -> dlopen handle, never closed
    SourceId nextId = kAppId + 1;
};

State& S()
{
    static State* state = new State; // lives until exit: sources may call in from their threads
    return *state;
}

// Non-blocking, so that Drain returns at once when nothing is pending; it is called with the mutex
// held. The descriptor is created on first use and kept for the life of the process.
int EventFd()
{
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

// Adds one to the event counter. Three wakes before a read leave the counter at 3, and a single
// Drain clears them all.
void Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(EventFd(), &one, sizeof one);
}

// One read returns the counter and sets it to zero. With the counter already at zero the read
// fails at once, and that result is ignored.
void Drain()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(EventFd(), &count, sizeof count);
}

// At most 33 bytes are copied into the zeroed buffer, so the result always ends in a zero byte. A
// null identity leaves an empty name.
void CopyName(char (&out)[34], const TW_IDENTITY* identity)
{
    std::memset(out, 0, sizeof out);
    if (!identity)
        return;
    const std::string_view name = PascalText(identity->ProductName);
    std::memcpy(out, name.data(), std::min(name.size(), sizeof out - 1));
}

// Takes the mutex itself, so callers must have released it. Does nothing unless recording is on.
void Record(int kind, const TW_IDENTITY* origin, const TW_IDENTITY* dest, TW_UINT32 dg,
            TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 result, TW_UINT16 condition, TW_UINT16 message)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.recording || s.records.size() >= kMaxRecords)
        return;
    VXDSM_Record r{};
    r.kind = kind;
    r.dg = dg;
    r.dat = dat;
    r.msg = msg;
    r.result = result;
    r.condition = condition;
    r.message = message;
    // mainThread keeps its old value after MSG_CLOSEDSM, hence the test of open. The record of a
    // successful close is written after the state changed and therefore carries 0 here.
    r.onMainThread = s.open && std::this_thread::get_id() == s.mainThread ? 1 : 0;
    CopyName(r.origin, origin);
    CopyName(r.dest, dest);
    s.records.push_back(r);
}

// The caller must hold the mutex. A folder set by call comes first, then a non-empty environment
// variable, then the built-in folder.
std::string FolderLocked(const State& s)
{
    if (s.hasFolder)
        return s.folder;
    const char* env = std::getenv("VX_TWAIN_SOURCES");
    return env && *env ? std::string(env) : std::string(VX_TWAIN_SOURCES_DIR);
}

// The length test comes first because the subtraction would wrap around for a text shorter than
// the tail.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The DS_Entry of the bundle's library, loaded once for the process.
DSENTRYPROC LoadEntry(const std::string& executable)
{
    State& s = S();
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.libraries.find(executable);
        if (it != s.libraries.end())
            handle = it->second;
    }
    if (!handle) {
        // Loaded outside the lock: a library's constructors may call in.
        handle = ::dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failed load is not remembered, so the next scan tries the library again.
        if (!handle)
            return nullptr;
        std::lock_guard<std::mutex> lock(s.mutex);
        // Two threads may get here with the same library. dlopen gives both the same handle, and
        // emplace leaves the first entry in place.
        s.libraries.emplace(executable, handle);
    }
    // The result is null when the library has no DS_Entry, and Scan then leaves the bundle out.
    return reinterpret_cast<DSENTRYPROC>(::dlsym(handle, "DS_Entry"));
}

// Finds the data sources of the folder and asks each for its identity.
std::vector<Source> Scan(TW_IDENTITY* origin)
{
    std::string folder;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        folder = FolderLocked(s);
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // The length test leaves out an entry named just ".ds"; "a.ds" is the shortest name
            // accepted.
            if (name.size() > 3 && EndsWith(name, ".ds"))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order. Sorting makes the first source, which also serves as the
    // default, the same on every scan of the same folder.
    std::sort(names.begin(), names.end());
    std::vector<Source> sources;
    for (const std::string& name : names) {
        const auto bundle = vx::twain::Bundle::Open(folder + "/" + name);
        if (!bundle)
            continue;
        const std::string executable = bundle->ExecutablePath();
        if (executable.empty())
            continue;
        Source source;
        source.bundlePath = bundle->Path();
        source.entry = LoadEntry(executable);
        if (!source.entry)
            continue;
        // Runs the source's code, so no lock is held here. A source that does not answer with
        // success is left out and uses up no Id.
        if (source.entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) !=
            TWRC_SUCCESS)
            continue;
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.ids.find(source.bundlePath);
        // A path gets a number the first time it is seen and the same one on later scans, so an Id
        // that the host kept still finds its source after a rescan.
        if (it == s.ids.end())
            it = s.ids.emplace(source.bundlePath, s.nextId++).first;
        source.id = it->second;
        source.identity.Id = reinterpret_cast<TW_MEMREF>(source.id);
        sources.push_back(source);
    }
    return sources;
}

// Sets the condition and returns the failure code. It locks the mutex, which is not recursive, so
// code that already holds the lock must set the condition directly instead of calling this.
TW_UINT16 Fail(TW_UINT16 condition)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.condition = condition;
    return TWRC_FAILURE;
}

bool SameName(const TW_IDENTITY& a, const TW_IDENTITY& b)
{
    return PascalText(a.ProductName) == PascalText(b.ProductName);
}

// Handles identity triplets sent to the manager itself. Listing hands out copies from s.listed,
// while opening and closing call the source's entry between two locked sections.
TW_UINT16 Identity(TW_IDENTITY* origin, TW_UINT16 msg, TW_IDENTITY* data)
{
    State& s = S();
    switch (msg) {
    case MSG_GETFIRST:
    case MSG_GETDEFAULT:
    // All three messages scan the folder again and give the first source; MSG_USERSELECT shows no
    // dialog.
    case MSG_USERSELECT: {
        if (!data)
            return Fail(TWCC_BADVALUE);
        // Scan locks the mutex itself and calls into the sources, so it has to finish before the
        // lock is taken.
        std::vector<Source> found = Scan(origin);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.listed = std::move(found);
        s.haveList = true;
        s.next = 0;
        if (s.listed.empty()) {
            // An empty folder is a normal end of the list for MSG_GETFIRST, but an error for the
            // two messages that must name a source.
            if (msg == MSG_GETFIRST)
                return TWRC_ENDOFLIST;
            s.condition = TWCC_NODS;
            return TWRC_FAILURE;
        }
        *data = s.listed[0].identity;
        s.next = 1;
        return TWRC_SUCCESS;
    }
    case MSG_GETNEXT: {
        if (!data)
            return Fail(TWCC_BADVALUE);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.haveList) {
            s.condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        // With two sources, MSG_GETFIRST gives index 0 and sets next to 1, the first MSG_GETNEXT
        // gives index 1 and sets next to 2, and the second one ends the list.
        if (s.next >= s.listed.size())
            return TWRC_ENDOFLIST;
        *data = s.listed[s.next++].identity;
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        if (!data)
            return Fail(TWCC_BADVALUE);
        bool haveList = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            haveList = s.haveList;
        }
        // A host may open a source by name without listing first, so the scan is made up for here.
        if (!haveList) {
            std::vector<Source> found = Scan(origin);
            std::lock_guard<std::mutex> lock(s.mutex);
            s.listed = std::move(found);
            s.haveList = true;
        }
        Source chosen;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // The Id is tried first, then the first source with the same product name. Only when
            // neither is given does the first source of the list serve as the default. An unknown
            // Id with an empty name therefore fails with TWCC_NODS.
            const SourceId wanted = reinterpret_cast<SourceId>(data->Id);
            const Source* match = nullptr;
            for (const Source& source : s.listed) {
                if (wanted != 0 && source.id == wanted)
                    match = &source;
            }
            for (const Source& source : s.listed) {
                if (!match && !PascalText(data->ProductName).empty() &&
                    SameName(source.identity, *data))
                    match = &source;
            }
            if (!match && wanted == 0 && PascalText(data->ProductName).empty() && !s.listed.empty())
                match = &s.listed[0];
            if (!match) {
                s.condition = TWCC_NODS;
                return TWRC_FAILURE;
            }
            // A source can be open only once at a time.
            if (s.openSources.count(match->id) != 0) {
                s.condition = TWCC_MAXCONNECTIONS;
                return TWRC_FAILURE;
            }
            // A copy is needed, because match points into s.listed, which another call may replace
            // once the lock is gone.
            chosen = *match;
        }
        data->Id = reinterpret_cast<TW_MEMREF>(chosen.id);
        const TW_UINT16 rc = chosen.entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data);
        if (rc != TWRC_SUCCESS) {
            // The source's reason becomes the source manager's condition code.
            TW_STATUS status{};
            // Asked right away and straight through the entry pointer: the source is not in
            // openSources, so the host could not reach it through Route.
            chosen.entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
            std::lock_guard<std::mutex> lock(s.mutex);
            s.condition = status.ConditionCode;
            return rc;
        }
        data->Id = reinterpret_cast<TW_MEMREF>(chosen.id); // a source may have written its own
        // The source is entered only after it agreed to open. Until then, a triplet routed to it
        // or a callback request by its Id fails with TWCC_BADDEST.
        std::lock_guard<std::mutex> lock(s.mutex);
        OpenSource open;
        open.source = chosen;
        s.openSources[chosen.id] = open;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
        if (!data)
            return Fail(TWCC_BADVALUE);
        Source chosen;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.openSources.find(reinterpret_cast<SourceId>(data->Id));
            if (it == s.openSources.end()) {
                s.condition = TWCC_SEQERROR;
                return TWRC_FAILURE;
            }
            chosen = it->second.source;
        }
        const TW_UINT16 rc = chosen.entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, data);
        // A source that refuses to close stays in openSources, so the host can still send it
        // triplets and try again.
        if (rc != TWRC_SUCCESS)
            return rc;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.openSources.erase(chosen.id);
        // The Id is the same when this source is opened again, so a message left in the queue
        // could reach the callback of the next session.
        s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                     [&](const Pending& p) { return p.id == chosen.id; }),
                      s.queue.end());
        return TWRC_SUCCESS;
    }
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

// Opens or closes the manager. The lock can be held throughout because no source is called.
TW_UINT16 Parent(TW_IDENTITY* origin, TW_UINT16 msg)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (msg == MSG_OPENDSM) {
        if (s.open) {
            s.condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        s.open = true;
        // The copy is what callbacks later receive as their destination. The host's own structure
        // gets the Id as well.
        s.app = *origin;
        s.app.Id = reinterpret_cast<TW_MEMREF>(kAppId);
        origin->Id = s.app.Id;
        s.mainThread = std::this_thread::get_id();
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
        // Closing does not close the sources for the host; they have to be closed first.
        if (!s.openSources.empty()) {
            s.condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        s.open = false;
        // Makes the next session scan the folder again. The Ids and the loaded libraries are kept.
        s.haveList = false;
        s.listed.clear();
        s.queue.clear();
        return TWRC_SUCCESS;
    }
    s.condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

// A data source asks for a message to reach its host.
TW_UINT16 Invoke(TW_IDENTITY* origin, TW_CALLBACK* callback)
{
    // Only queues the message: the call may come from any thread and from inside DS_Entry, while
    // the host expects its callback on the main thread.
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.open) {
        s.condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    if (!callback) {
        s.condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    OpenSource* from = nullptr;
    const auto byId = s.openSources.find(reinterpret_cast<SourceId>(origin->Id));
    if (byId != s.openSources.end())
        from = &byId->second;
    // A source may call with an identity that does not carry the Id given by this manager, so its
    // product name is tried next. The first match in Id order is taken.
    for (auto& [id, open] : s.openSources) {
        if (!from && SameName(open.source.identity, *origin))
            from = &open;
    }
    if (!from) {
        s.condition = TWCC_BADDEST;
        return TWRC_FAILURE;
    }
    if (!from->hasCallback) {
        s.condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    // Queues the manager's own Id for the source, not the one in origin, since dispatch looks it
    // up in openSources. Queueing and waking happen under the lock that dispatch holds while it
    // drains and swaps, so a message cannot be left behind without its signal.
    s.queue.push_back({from->source.id, static_cast<TW_UINT16>(callback->Message)});
    Wake();
    return TWRC_SUCCESS;
}

// Passes a triplet to an open source and returns the source's answer unchanged.
TW_UINT16 Route(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                TW_MEMREF data)
{
    State& s = S();
    DSENTRYPROC entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.openSources.find(reinterpret_cast<SourceId>(dest->Id));
        if (it == s.openSources.end()) {
            s.condition = TWCC_BADDEST;
            return TWRC_FAILURE;
        }
        // Callback registration is answered here and does not reach the source. Registering a null
        // procedure removes the callback.
        if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
            if (!data) {
                s.condition = TWCC_BADVALUE;
                return TWRC_FAILURE;
            }
            it->second.callback = *static_cast<TW_CALLBACK*>(data);
            it->second.hasCallback = it->second.callback.CallBackProc != nullptr;
            return TWRC_SUCCESS;
        }
        // Only the entry pointer is taken along, because the lock must be released before the
        // source runs.
        entry = it->second.source.entry;
    }
    const TW_UINT16 rc = entry(origin, dg, dat, msg, data);
    Record(VXDSM_TO_SOURCE, origin, dest, dg, dat, msg, rc, 0, 0);
    return rc;
}

// The order of the tests matters: the parent triplet comes before the test of open, since
// MSG_OPENDSM has to pass while the manager is closed.
TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                TW_MEMREF data)
{
    State& s = S();
    if (!origin)
        return Fail(TWCC_BADPROTOCOL);
    if (dg == DG_CONTROL && dat == DAT_PARENT)
        return dest ? Fail(TWCC_BADPROTOCOL) : Parent(origin, msg);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.open) {
            s.condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
    }
    // Tested before dest, because a source may name a destination in this call, and Route would
    // look for that among the open sources.
    if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_INVOKE_CALLBACK)
        return Invoke(origin, static_cast<TW_CALLBACK*>(data));
    if (dest)
        return Route(origin, dest, dg, dat, msg, data);
    if (dg == DG_CONTROL && dat == DAT_IDENTITY)
        return Identity(origin, msg, static_cast<TW_IDENTITY*>(data));
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        if (!data)
            return Fail(TWCC_BADVALUE);
        std::lock_guard<std::mutex> lock(s.mutex);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = s.condition;
        status->Reserved = 0;
        // A condition can be read once; asking a second time without a new failure gives success.
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

// Returns the full length without the terminator, so a caller can see that the text was cut.
// "abcdef" with a size of 4 copies "abc" and returns 6. A null buffer or a size of 0 only asks for
// the length.
size_t CopyOut(const std::string& text, char* buffer, size_t size)
{
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

} // namespace

extern "C"
{

    TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                        TW_UINT16 msg, TW_MEMREF data)
    {
        const bool fromSource =
            dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_INVOKE_CALLBACK;
        const TW_UINT16 rc = Entry(origin, dest, dg, dat, msg, data);
        TW_UINT16 condition = 0;
        // Read for the record only and not cleared, so the host can still fetch it with
        // DAT_STATUS.
        if (rc == TWRC_FAILURE) {
            State& s = S();
            std::lock_guard<std::mutex> lock(s.mutex);
            condition = s.condition;
        }
        const TW_UINT16 message =
            dat == DAT_CALLBACK && data ? TW_UINT16(static_cast<TW_CALLBACK*>(data)->Message) : 0;
        // A routed triplet was recorded on its way to the source; the host's own
        // call is recorded here.
        Record(fromSource ? VXDSM_SOURCE_CALL : VXDSM_HOST_CALL, origin, dest, dg, dat, msg, rc,
               condition, message);
        return rc;
    }

    // Readable while a message waits, so a host can add it to its own event loop. The host should
    // not read from it, as VXDSM_DispatchCallbacks resets it.
    int VXDSM_EventFd(void) { return EventFd(); }

    // Delivers the queued messages and returns how many callbacks ran, or -1 when the manager is
    // closed or the caller is not on the main thread.
    int VXDSM_DispatchCallbacks(void)
    {
        State& s = S();
        std::deque<Pending> pending;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!s.open || std::this_thread::get_id() != s.mainThread)
                return -1;
            Drain();
            // The queue is taken as a whole. Messages that arrive while the callbacks run wait for
            // the next call, so a callback that triggers another message cannot keep this loop
            // going.
            pending.swap(s.queue);
        }
        int delivered = 0;
        for (const Pending& p : pending) {
            TW_IDENTITY source{};
            TW_IDENTITY app{};
            TW_CALLBACK callback{};
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                // Looked up anew for each message, because an earlier callback of this same loop
                // may have closed the source.
                const auto it = s.openSources.find(p.id);
                if (it == s.openSources.end() || !it->second.hasCallback)
                    continue; // closed in the meantime
                source = it->second.source.identity;
                callback = it->second.callback;
                app = s.app;
            }
            const auto proc = reinterpret_cast<DSMENTRYPROC>(callback.CallBackProc);
            // Runs with copies and without the lock, so the host may call DSM_Entry from its
            // callback, even to close this source.
            const TW_UINT16 rc =
                proc(&source, &app, DG_CONTROL, DAT_NULL, p.message,
                     reinterpret_cast<TW_MEMREF>(static_cast<std::uintptr_t>(callback.RefCon)));
            Record(VXDSM_CALLBACK_SENT, &source, &app, DG_CONTROL, DAT_NULL, p.message, rc, 0,
                   p.message);
            ++delivered;
        }
        return delivered;
    }

    // Waits for a message and then delivers what is queued. The timeout is in milliseconds, and
    // with the built-in poll a negative one waits without limit.
    int VXDSM_RunMainLoop(int timeoutMs)
    {
        State& s = S();
        VXDSM_MainLoopPump pump = nullptr;
        void* pumpUser = nullptr;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!s.open || std::this_thread::get_id() != s.mainThread)
                return -1;
            // With messages already waiting, the pump or poll only looks in briefly, so delivery
            // is not delayed.
            if (!s.queue.empty())
                timeoutMs = 0;
            pump = s.pump;
            pumpUser = s.pumpUser;
        }
        if (pump) {
            pump(EventFd(), timeoutMs, pumpUser);
        } else {
            pollfd p{EventFd(), POLLIN, 0};
            // A signal that interrupts the wait starts it again; any other outcome goes on to the
            // dispatch.
            while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
            }
        }
        return VXDSM_DispatchCallbacks();
    }

    // A null pump brings back the built-in poll and drops the user pointer.
    void VXDSM_SetMainLoopPump(VXDSM_MainLoopPump pump, void* user)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.pump = pump;
        s.pumpUser = pump ? user : nullptr;
    }

    // Null returns to the environment or built-in folder. A list already made stays in use until
    // the next scan, for example by MSG_GETFIRST.
    void VXDSM_SetSourceFolder(const char* folder)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.hasFolder = folder != nullptr;
        s.folder = folder ? folder : "";
    }

    size_t VXDSM_SourceFolder(char* buffer, size_t size)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        return CopyOut(FolderLocked(s), buffer, size);
    }

    void VXDSM_SetMainBundleIdentifier(const char* identifier)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.mainBundleId = identifier ? identifier : "";
    }

    size_t VXDSM_MainBundleIdentifier(char* buffer, size_t size)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        return CopyOut(s.mainBundleId, buffer, size);
    }

    // Switching clears the records in both directions, so they must be read before recording is
    // turned off.
    void VXDSM_SetRecording(int on)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.recording = on != 0;
        s.records.clear();
    }

    size_t VXDSM_RecordCount(void)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.records.size();
    }

    // Copies the record out, so the result stays valid after the records are cleared. Returns -1
    // for a null target or an index past the end.
    int VXDSM_GetRecord(size_t index, VXDSM_Record* out)
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!out || index >= s.records.size())
            return -1;
        *out = s.records[index];
        return 0;
    }

    // Closes whatever is open and brings the state back to its start. Recording with its records,
    // the Ids and the loaded libraries are left as they are.
    void VXDSM_Reset(void)
    {
        State& s = S();
        std::vector<OpenSource> open;
        TW_IDENTITY app{};
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // The sources are copied because their code runs next, and that may change openSources
            // and needs the lock to be free.
            for (auto& [id, source] : s.openSources)
                open.push_back(source);
            app = s.app;
        }
        // As a host that gives up: disable (refused unless enabled), then close.
        for (OpenSource& o : open) {
            TW_USERINTERFACE ui{};
            o.source.entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            o.source.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &o.source.identity);
        }
        // The answers of the sources are not looked at: even one that refused to close is dropped
        // from the state here.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.openSources.clear();
        s.open = false;
        s.app = TW_IDENTITY{};
        s.mainThread = std::thread::id();
        s.condition = TWCC_SUCCESS;
        s.listed.clear();
        s.haveList = false;
        s.next = 0;
        s.queue.clear();
        s.hasFolder = false;
        s.folder.clear();
        s.mainBundleId.clear();
        s.pump = nullptr;
        s.pumpUser = nullptr;
        // The queue is empty now, so a leftover signal would wake the next wait for nothing.
        Drain();
    }
}
