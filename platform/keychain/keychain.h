// Saved passwords of the user's session. The tools ask for one "generic
// password" by service and account and get a status code back: 0 on success
// or one of the negative codes below, which the tools log as they stand. The
// libsecret backend asks the session's secret service; a fake stands in for
// tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vx::keychain {

constexpr int kSuccess = 0;
constexpr int kUserCanceled = -128;   // the user dismissed the unlock prompt
constexpr int kNotAvailable = -25291; // no secret service in this session
constexpr int kAuthFailed = -25293;   // unlocking the collection failed
constexpr int kItemNotFound = -25300;

class Keychain
{
public:
    virtual ~Keychain() = default;
    // Fills *password (UTF-8) on kSuccess; leaves it empty otherwise.
    virtual int FindGenericPassword(const std::string& service, const std::string& account,
                                    std::string* password) = 0;
};

// Items carrying the attributes "service" and "account", whatever schema
// stored them.
std::unique_ptr<Keychain> MakeSecretServiceKeychain();

class FakeKeychain : public Keychain
{
public:
    void Add(std::string service, std::string account, std::string password)
    {
        m_items[{std::move(service), std::move(account)}] = std::move(password);
    }
    // Every lookup answers this status instead (0 restores normal lookups).
    void FailWith(int status) { m_fail = status; }
    int FindGenericPassword(const std::string& service, const std::string& account,
                            std::string* password) override;

private:
    std::map<std::pair<std::string, std::string>, std::string> m_items;
    int m_fail = 0;
};

} // namespace vx::keychain
