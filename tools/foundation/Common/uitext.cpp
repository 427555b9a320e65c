/*
 * Looks up a form text's UTF-8 key in the shared application's bundle.
 */
#include "tools/foundation/Common/uitext.h"

#include "tools/foundation/BaseClass/vxapp.h"

QString VxTr(const char* key, const char*)
{
    return vx::foundation::VXApp::shared()->bundle().localizedString(QString::fromUtf8(key));
}
