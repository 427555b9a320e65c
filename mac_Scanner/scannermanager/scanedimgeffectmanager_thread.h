// The page manager with image effects, its work moved off the scan device's
// thread: the device's thread only queues each phase in the front band pool
// (the piece's bytes, and a copy of the device's job record), and a handler
// thread of the manager's own takes the phases in order and handles them as
// ScanedImgEffectManager does, on a job record of its own. The two threads
// share nothing but the pool, so the device may change its record for the
// next page while the last one is still being processed, and the page files
// are the one-thread manager's, byte for byte.
//
// What the device learns from the manager's answers: the one-thread manager's
// answer to a page start or to a page's data ends the job when it is not 0;
// here such an answer reaches the device at its next page start or data
// (whatever it sent after it is dropped, as the device would not have sent
// it), and exit() returns it. The host's phase callback runs on the handler
// thread. A back pool and its handler thread exist as well; nothing queues
// into them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"

class ScanedImgEffectManager_thread : public ScanedImgEffectManager
{
public:
    explicit ScanedImgEffectManager_thread(DataManagerDeps deps = {});
    // Stops the handlers at once (what is queued is dropped) and joins them.
    ~ScanedImgEffectManager_thread() override;

    // The base's init, both pools reset, and the front handler started (an
    // old one stopped first). -1 when the thread cannot be started.
    int init(ScanStruct* scan) override;
    // Ends the job. ok: the handlers first handle everything queued; else
    // they stop at once. Joins them either way, then the base's exit. Returns
    // the first answer that ended the job on the manager's side (0: none).
    int exit(bool ok) override;
    // On the device's thread: queues the phase and answers at once (0, or the
    // answer above once it is known; -1 when the phase cannot be queued).
    int handle_scanedImage(void* user, int phase, ScanStruct* scan, long length) override;

private:
    enum Side
    {
        kFront = 0,
        kBack = 1,
    };
    enum class Stop
    {
        None,
        Drain, // once the pool is empty
        Now,
    };
    // The pool's read callback: one queued phase, on the handler thread.
    static int HandleQueued(void* user, int phase, ScanStruct* scan, long length);
    int Handle(int phase, ScanStruct* queued, long length);
    void HandlerLoop(Side side);
    bool StartHandler(Side side);
    void StopHandlers(Stop how);
    void Log(vx::LogLevel level, const std::string& line) const;

    std::unique_ptr<ScanDataPool> m_pools[2];
    std::thread m_threads[2];
    std::mutex m_mutex;                // guards the fields below
    std::condition_variable m_changed; // an entry queued or taken, a stop, a failure
    Stop m_stop = Stop::None;
    bool m_running[2] = {false, false}; // a handler takes entries from that pool
    int m_failure = 0;                  // the first answer that ended the job

    // The manager's own job record: only the handler thread touches it
    // between init and exit.
    ScanParaStruct m_work{};
};
