// File helpers of the scan manager library: whole-file writes and copies,
// folder trees, zip archives of a folder and placeholder replacement in
// templates. The scan manager uses them, and the panel-scan program's package
// writers (XPS, OFD) build their documents with them.
// Every helper returns 0 on success and -1 on failure; none follows a
// symbolic link where it writes or removes.
#pragma once

#include <string>
#include <string_view>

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

// Every occurrence of placeholder in text replaced by value; the search goes
// on after each inserted value, so a value holding the placeholder is not
// expanded again. An empty placeholder leaves the text as it is.
std::string api_replace(std::string text, std::string_view placeholder, std::string_view value);
