/*
 * Keeps handlers in a map under one non-recursive mutex and folds their answers to a fired message
 * into one verdict, so a handler must not call back into the same object while it runs.
 */
#include "mac_Scanner/ica/systempower.h"

int SystemPower::Register(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero can stand for failure because ids start at 1.
    if (m_registrationFails || !handler)
        return 0;
    const int id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void SystemPower::Deregister(int id)
{
    // The mutex is held while handlers run, so this returns only when none of
    // them is running.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.erase(id);
}

int SystemPower::Registered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_handlers.size());
}

PowerAnswer SystemPower::Fire(PowerMessage message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PowerAnswer verdict = PowerAnswer::Ignored;
    for (const auto& entry : m_handlers) {
        // Later handlers are still asked after a refusal, and a refusal stands: Allow, Refuse,
        // Allow gives Refuse.
        const PowerAnswer answer = entry.second(message);
        if (answer == PowerAnswer::Refuse)
            verdict = PowerAnswer::Refuse;
        else if (answer == PowerAnswer::Allow && verdict == PowerAnswer::Ignored)
            verdict = PowerAnswer::Allow;
    }
    return verdict;
}

void SystemPower::SetRegistrationFails(bool fails)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registrationFails = fails;
}

SystemPower& ProcessSystemPower()
{
    static SystemPower power;
    return power;
}
