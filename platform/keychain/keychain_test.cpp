/*
 * Checks the status codes and the emptied output of the fake keychain and of the libsecret backend
 * when no session bus can be reached.
 */
#include "platform/keychain/keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::keychain {
namespace {

TEST(Keychain, FakeStatuses)
{
    FakeKeychain k;
    k.Add("AirPort", "Home", "secret pw");
    // Starts non-empty so that a lookup that forgot to write the output would show.
    std::string pw = "stale";
    EXPECT_EQ(k.FindGenericPassword("AirPort", "Home", &pw), kSuccess);
    EXPECT_EQ(pw, "secret pw");
    EXPECT_EQ(k.FindGenericPassword("AirPort", "Other", &pw), kItemNotFound);
    EXPECT_EQ(pw, "");
    // The item is still stored, so this shows the forced status taking precedence.
    k.FailWith(kUserCanceled);
    EXPECT_EQ(k.FindGenericPassword("AirPort", "Home", &pw), kUserCanceled);
    EXPECT_EQ(pw, "");
}

TEST(Keychain, SecretServiceWithoutASessionBusFailsCleanly)
{
    // No session bus here: the backend answers a failure code, never a password.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto k = MakeSecretServiceKeychain();
    std::string pw = "stale";
    const int status = k->FindGenericPassword("AirPort", "Home", &pw);
    EXPECT_NE(status, kSuccess);
    EXPECT_EQ(pw, "");
}

} // namespace
} // namespace vx::keychain
