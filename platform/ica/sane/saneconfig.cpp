/*
 * Finds the backend's configuration file and turns its text into settings. SaneConfigDirs makes
 * the list of folders, ReadVxicaConfig takes the first file there that opens, and ParseVxicaConfig
 * reads it line by line. Bad lines never fail the parse: each adds a numbered warning and leaves
 * the settings as they were. A later valid line replaces an earlier one, except "net" lines, which
 * add up.
 */
#include "platform/ica/sane/saneconfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vx::ica {

namespace {

constexpr const char* kSystemDir = "/etc/sane.d";
// Caps what is read of a file at 1 MiB; text beyond that is ignored.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool ParsePort(const std::string& text, int* port)
{
    // At most five digits reach atoi, so it cannot overflow; "70000" passes here and fails the
    // range check below.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::atoi(text.c_str());
    if (v < 1 || v > 65535)
        return false;
    *port = v;
    return true;
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
bool ParseAddress(const std::string& text, std::string* address, int* port)
{
    *port = 0;
    if (text.empty())
        return false;
    if (text[0] == '[') {
        const std::size_t close = text.find(']');
        // A closing bracket at position 1 means "[]", an empty address.
        if (close == std::string::npos || close == 1)
            return false;
        *address = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        return rest.empty() || (rest[0] == ':' && ParsePort(rest.substr(1), port));
    }
    const std::size_t colon = text.find(':');
    // Exactly one colon separates host and port. Two or more mean a bare IPv6 address such as
    // fe80::1, whose last group could not be told from a port; hence the brackets when a port
    // follows.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        *address = text; // a name, an IPv4 address or a bare IPv6 address
        return true;
    }
    *address = text.substr(0, colon);
    return !address->empty() && ParsePort(text.substr(colon + 1), port);
}

} // namespace

VxicaConfig ParseVxicaConfig(std::string_view text)
{
    VxicaConfig config;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so warnings match the line numbers of an editor.
        ++number;
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        const auto warn = [&](const std::string& why) {
            config.warnings.push_back("line " + std::to_string(number) + ": " + why);
        };
        if (w[0] == "net") {
            VxicaConfig::NetDevice d;
            if (w.size() < 2 || !ParseAddress(w[1], &d.address, &d.port)) {
                warn("\"net\" needs an address");
                continue;
            }
            // The model is joined again from its words, so runs of blanks inside it shrink to one
            // space.
            for (std::size_t i = 2; i < w.size(); ++i)
                d.model += (i > 2 ? " " : "") + w[i];
            config.devices.push_back(std::move(d));
        } else if (w[0] == "module") {
            if (w.size() != 2 || w[1][0] != '/')
                warn("\"module\" needs an absolute path");
            else
                config.modulePath = w[1];
        } else if (w[0] == "delivery") {
            if (w.size() == 2 && (w[1] == "files" || w[1] == "band-data"))
                config.bandData = w[1] == "band-data";
            else
                warn("\"delivery\" takes files or band-data");
        } else if (w[0] == "discover-network") {
            if (w.size() == 2 && (w[1] == "yes" || w[1] == "no"))
                config.discoverNetwork = w[1] == "yes";
            else
                warn("\"discover-network\" takes yes or no");
        } else {
            warn("unknown setting \"" + w[0] + "\"");
        }
    }
    return config;
}

std::vector<std::string> SaneConfigDirs(const char* saneConfigDir)
{
    std::vector<std::string> dirs;
    if (!saneConfigDir || !*saneConfigDir)
        return {kSystemDir};
    const std::string value = saneConfigDir;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = value.find(':', start);
        // Without a further colon the length is npos minus start, which substr cuts to the end of
        // the text.
        const std::string dir = value.substr(start, colon - start);
        if (!dir.empty())
            dirs.push_back(dir);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // "/a:" gives /a and then the system folder. Without the trailing colon the system folder is
    // not searched.
    if (value.back() == ':')
        dirs.push_back(kSystemDir);
    return dirs;
}

VxicaConfig ReadVxicaConfig(const char* saneConfigDir)
{
    for (const std::string& dir : SaneConfigDirs(saneConfigDir)) {
        std::ifstream in(dir + "/vxica.conf", std::ios::binary);
        // A file that exists but cannot be opened is passed over like a missing one.
        if (!in)
            continue;
        std::string text;
        text.reserve(4096);
        char c;
        while (text.size() < kMaxConfigBytes && in.get(c))
            text.push_back(c);
        return ParseVxicaConfig(text);
    }
    return VxicaConfig{};
}

} // namespace vx::ica
