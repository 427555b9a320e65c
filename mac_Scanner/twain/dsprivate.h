// The data source's per-user private folder: where the files live that the
// data source was first written to keep in the shared temporary folder (its
// debug log, the token file when there is no preferences folder, the
// settings archive). Nobody else can create, replace or read anything in
// it, so no other user can plant a link there or read the log.
#pragma once

#include <string>

// "<temporary folder>/vxtwain-<uid>", made with mode 0700 when missing. ""
// when it cannot be had safely: something else (a link, a file, another
// user's folder) holds the name. A folder of ours with a wider mode is
// narrowed to 0700 first.
std::string DataSourcePrivateFolder();
