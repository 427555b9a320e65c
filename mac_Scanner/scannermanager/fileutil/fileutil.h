// File helpers of the scan manager library: whole-file writes and copies,
// folder trees, zip archives, placeholder replacement in templates and XML
// text escaping. The scan manager uses them, and the package writers (the
// panel-scan program's XPS and OFD writers, the Image Capture module's OFD
// writer) build their documents with them.
// Every helper returns 0 on success and -1 on failure; none follows a
// symbolic link where it writes or removes.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Writes text to path, creating or truncating the file (mode 0644). -1 when
// the file cannot be opened or written, or when path is a symbolic link.
int api_writefile(const std::string& path, std::string_view text);

// Byte copy of source to destination (created or truncated, mode 0644). -1
// when either file cannot be opened or a read or write fails; a partial
// destination is removed then.
int api_copyfile(const std::string& source, const std::string& destination);

// Creates the folder and its missing parents (mode 0755). -1 when the folder
// does not exist afterwards.
int api_mkdir(const std::string& path);

// Removes the folder with everything in it. Links inside are removed, never
// followed, so nothing outside the folder is touched. 0 also when the folder
// was not there.
int api_rmdir(const std::string& path);

// A new private work folder (mode 0700) under parent, its name prefix
// followed by six random characters. "" when it cannot be created.
std::string api_mkdtemp(const std::string& parent, const std::string& prefix);

// Makes a zip archive at archivePath from the folder's contents, recursively:
// every folder and regular file under its path relative to folder (folders
// end in "/"), files deflated at zlib's default level, entries in name order.
// Entries at the top level whose names begin with "." are left out, and so
// are links and other special files anywhere. The archive path must be
// absolute. -1 on any failure, and then no archive is left.
int api_zip(const std::string& archivePath, const std::string& folder);

// Where api_zipfiles stopped.
enum class ZipStep
{
    None,
    CreateArchive, // the archive file (it exists already, or its folder is missing)
    OpenEntry,     // starting an entry in the archive
    ReadFile,      // opening or reading the file of an entry (missing, a link, not a file)
    WriteEntry,
    CloseEntry,
    CloseArchive, // finishing the archive (its central directory, the close)
    Publish,      // giving the archive its name (something took it meanwhile)
};
struct ZipFailure
{
    ZipStep step = ZipStep::None;
    std::string name; // the entry, or the archive path for the archive's own steps
};

// Makes a new zip archive at archivePath from the listed regular files of
// folder (names relative to folder, '/'-separated), in the order given and
// nothing else: files deflated at zlib's default level, every entry dated
// `when` (local time), no extra fields, no comments. The archive is written
// under a temporary name beside archivePath and takes its name only when
// complete, never replacing anything already there. -1 at the first failure,
// *failure (when given) telling where, and then no archive is left.
int api_zipfiles(const std::string& archivePath, const std::string& folder,
                 const std::vector<std::string>& names, std::time_t when,
                 ZipFailure* failure = nullptr);

// The XML entity of one of the characters that XML text or a double-quoted
// attribute value must not hold as they are ("&amp;", "&lt;", "&gt;",
// "&quot;"); nullptr for every other character.
const char* api_xmlentity(char c);
// The text with those four characters replaced by their entities.
std::string api_xmlescape(std::string_view text);

// Every occurrence of placeholder in text replaced by value; the search goes
// on after each inserted value, so a value holding the placeholder is not
// expanded again. An empty placeholder leaves the text as it is.
std::string api_replace(std::string text, std::string_view placeholder, std::string_view value);
