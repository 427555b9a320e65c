/*
 * Turns plain values into what the small windows show, keeping no state between calls.
 */
#include "mac_Scanner/twain/ui/dialogrules.h"

namespace vx::twain {

WarningLook warningLookFor(int type)
{
    switch (type) {
    case 0:
        return {"tips.png", false};
    case 2:
        return {"tips.png", true};
    case 3:
        return {"warning.png", true};
    default:
        return {"warning.png", false};
    }
}

QString aboutVersionText() { return QString::asprintf("%s.%s", "1.1.79", "2"); }

QString progressPageText(const QString& pageWord, int pageNum)
{
    // Page 0 gives a null string; the word "Page" with 2 gives "Page 2".
    if (pageNum == 0)
        return {};
    return QStringLiteral("%1 %2").arg(pageWord).arg(pageNum);
}

} // namespace vx::twain
