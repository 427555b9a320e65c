// Location-services permission, which some systems demand before a program
// may list the wireless networks around it. This system has no such gate:
// the system checker answers "authorised" at once. A fake gives the other
// states in tests.
#pragma once

#include <functional>
#include <memory>

namespace vx::location {

// Authorisation states, numbered as the tools log and act on them.
enum Status : int
{
    kNotDetermined = 0,
    kRestricted = 1,
    kDenied = 2,
    kAuthorized = 3,
};

class Permission
{
public:
    virtual ~Permission() = default;
    // The state now.
    virtual int CurrentStatus() = 0;
    // Asks the user when the state is not determined (where a system asks).
    virtual void RequestWhenInUse() = 0;
    // The handler hears every change of the state from now on, on the
    // caller's thread, starting with the current state; it is dropped with
    // the object.
    virtual void Watch(std::function<void(int status)> onChange) = 0;
};

std::unique_ptr<Permission> MakeSystemPermission();

class FakePermission final : public Permission
{
public:
    explicit FakePermission(int status) : m_status(status) {}
    int CurrentStatus() override { return m_status; }
    void RequestWhenInUse() override { ++requests; }
    void Watch(std::function<void(int)> onChange) override
    {
        m_onChange = std::move(onChange);
        if (m_onChange)
            m_onChange(m_status);
    }
    // The user (or a policy) changes the state.
    void Change(int status)
    {
        m_status = status;
        if (m_onChange)
            m_onChange(status);
    }
    int requests = 0;

private:
    int m_status;
    std::function<void(int)> m_onChange;
};

} // namespace vx::location
