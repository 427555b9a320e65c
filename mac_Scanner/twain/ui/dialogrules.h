// The rules of the small windows, free of any display: the warning window's
// icon and Cancel button by type, the about window's version text and the
// progress window's page line.
#pragma once

#include <QString>

namespace vx::twain {

// Warning types: 0 tips, 1 warning, 2 tips with Cancel, 3 warning with Cancel
// (a question); any other type shows as 1.
struct WarningLook
{
    const char* icon; // resource image "tips.png" or "warning.png"
    bool cancelShown;
};
WarningLook warningLookFor(int type);

// "1.1.79.2": the data source's version as the about window shows it.
QString aboutVersionText();

// The progress window's page line: "<Page> <n>", or hidden (null) for page 0.
QString progressPageText(const QString& pageWord, int pageNum);

} // namespace vx::twain
