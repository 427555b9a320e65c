// vx_notify_post NAME: posts one notification (for scripts and tests).
#include <cstdio>

#include "platform/notify/notify.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vx_notify_post NAME\n");
        return 2;
    }
    return vx::notify::notify_post(argv[1]) == vx::notify::kStatusOk ? 0 : 1;
}
