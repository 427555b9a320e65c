// The system's sleep and wake notifications as the module's protocol objects
// receive them. An observer registers a handler; the system asks every
// handler before it sleeps and tells them when it wakes. This system sends
// the module no such notifications: the process's SystemPower is a stub that
// only tests fire.
#pragma once

#include <functional>
#include <map>
#include <mutex>

enum class PowerMessage
{
    CanSystemSleep,     // idle sleep: a handler may refuse it
    SystemWillSleep,    // sleep is coming: a handler may only delay it
    SystemHasPoweredOn, // awake again
    SystemWillPowerOn,
    Other,
};

enum class PowerAnswer
{
    Allow,
    Refuse,
    Ignored, // the handler does not answer this message
};

class SystemPower
{
public:
    using Handler = std::function<PowerAnswer(PowerMessage)>;

    // A registration id, or 0 when registering failed.
    int Register(Handler handler);
    // Waits for a running call of that handler to return: after this the
    // handler is never called again.
    void Deregister(int id);
    int Registered() const;

    // Tests: delivers a message to every handler (on the calling thread) and
    // gives the system's verdict: Refuse when one refused, Allow when one
    // allowed, else Ignored.
    PowerAnswer Fire(PowerMessage message);
    // Tests: later registrations fail.
    void SetRegistrationFails(bool fails);

private:
    mutable std::mutex m_mutex; // guards the members and serialises calls
    std::map<int, Handler> m_handlers;
    int m_nextId = 1;
    bool m_registrationFails = false;
};

// The process's notifications (nothing on this system fires them).
SystemPower& ProcessSystemPower();
