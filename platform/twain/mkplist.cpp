// vxmkplist OUTPUT KEY=VALUE...: writes an XML property list holding one
// dictionary of strings (a bundle's Info.plist), for the build. Exit status
// 0, or 1 with a message on standard error.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/twain/plist.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vxmkplist OUTPUT KEY=VALUE...\n");
        return 1;
    }
    vx::twain::PlistPtr dict(plist_new_dict());
    for (int i = 2; i < argc; ++i) {
        const std::string item = argv[i];
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "vxmkplist: not KEY=VALUE: %s\n", argv[i]);
            return 1;
        }
        plist_dict_set_item(static_cast<plist_t>(dict.get()), item.substr(0, eq).c_str(),
                            plist_new_string(item.substr(eq + 1).c_str()));
    }
    if (!vx::twain::WritePlistFile(argv[1], static_cast<plist_t>(dict.get()))) {
        std::fprintf(stderr, "vxmkplist: cannot write %s\n", argv[1]);
        return 1;
    }
    // Info.plist is read by every user who loads the bundle.
    ::chmod(argv[1], 0644);
    return 0;
}
