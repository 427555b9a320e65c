// The backend's configuration file, vxica.conf, as SANE backends read
// theirs: from the folders SANE_CONFIG_DIR names (a trailing ':' adds the
// system folder), else from the system folder /etc/sane.d. One setting a
// line; '#' starts a comment line.
//
//   net ADDRESS[:PORT] MODEL       a scanner on the network by address (IPv6
//                                   in brackets when a port follows); MODEL as
//                                   the scanner names itself ("KS785ADN Series")
//   module PATH                     the device module program (absolute path)
//   discover-network yes|no         search the network for scanners (default yes)
//   delivery files|band-data        how the module hands the pages over: as page
//                                   files (default; the scan area, mode and source
//                                   asked for), or as band data (the module's data
//                                   mode: always the whole flatbed in colour)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::ica {

struct VxicaConfig
{
    struct NetDevice
    {
        std::string address; // as given, without brackets
        int port = 0;        // 0: the scanner port
        std::string model;
    };
    std::vector<NetDevice> devices;
    std::string modulePath; // "" : the installed module
    bool discoverNetwork = true;
    bool bandData = false;             // delivery band-data
    std::vector<std::string> warnings; // lines that were not understood
};

VxicaConfig ParseVxicaConfig(std::string_view text);

// The folders to read vxica.conf from, in order (saneConfigDir: the value of
// SANE_CONFIG_DIR, null when unset).
std::vector<std::string> SaneConfigDirs(const char* saneConfigDir);

// The first vxica.conf of those folders, parsed (defaults when none exists).
VxicaConfig ReadVxicaConfig(const char* saneConfigDir);

} // namespace vx::ica
