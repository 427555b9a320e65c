// printmonitor_note KEY IV JSON: sends the status record JSON to the status
// monitors of this user through the test channel, encrypted with the key
// (32 characters) and initialisation vector (16) of the monitor's test
// channel settings. A tool for tests; not installed.
#include "platform/notify/distributed.h"
#include "tools/mac_statusmonitor/appdelegate.h"
#include "tools/mac_statusmonitor/testchannel.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: printmonitor_note KEY IV JSON\n");
        return 1;
    }
    const vx::statusmonitor::TestChannelKey key{argv[1], argv[2]};
    if (key.key.size() != 32 || key.iv.size() != 16) {
        std::fprintf(stderr, "printmonitor_note: the key takes 32 characters, the IV 16\n");
        return 1;
    }
    const std::string sent = vx::statusmonitor::EncryptTestMessage(argv[3], key);
    return vx::notify::PostDistributed(vx::statusmonitor::kTestNotification, sent) == 0 ? 0 : 2;
}
