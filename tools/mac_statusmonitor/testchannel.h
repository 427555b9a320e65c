// The status monitor's test channel: a separate test tool sends a dynamic
// information record as Base64 text of its AES-256-CBC ciphertext (PKCS#7
// padding) so that the status window shows a status without a printer.
//
// The key material is no longer built in: it lives in a settings file that
// root owns and no one else may write ("TestChannelKey" = 32 ASCII
// characters, "TestChannelIV" = 16), and the channel is off while that file
// is missing or unsafe.
#pragma once

#include "platform/base/log.h"

#include <optional>
#include <string>

namespace vx::statusmonitor {

struct TestChannelKey
{
    std::string key; // 32 bytes
    std::string iv;  // 16 bytes
};

// Where the settings file is: "/etc/varnix/printmonitor.conf" under the
// package's root.
std::string TestChannelSettingsPath();

// Reads "name = value" lines (blank lines and lines starting with '#'
// ignored). nullopt, with the reason logged, when the file is missing, not a
// regular file, not owned by root, writable by group or others, or its
// values have the wrong length. requiredOwner is root in the program.
std::optional<TestChannelKey> LoadTestChannelKey(const std::string& path, const LogFn& log,
                                                 unsigned requiredOwner = 0);

// Base64 decoding that skips every character outside the alphabet.
std::string DecodeBase64Lenient(const std::string& text);
std::string EncodeBase64(const std::string& bytes);

// The plaintext of a message; nullopt for a wrong length or padding.
std::optional<std::string> DecryptTestMessage(const std::string& base64, const TestChannelKey& key);
// What the test tool sends (tests and tools).
std::string EncryptTestMessage(const std::string& plaintext, const TestChannelKey& key);

} // namespace vx::statusmonitor
