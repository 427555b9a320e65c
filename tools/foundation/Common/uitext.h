// The text lookup of the tools' Designer forms. The forms are compiled with
// `uic -tr VxTr`: every text in a form is a key of the tool's string tables
// ("Localizable"), looked up in the interface language the application
// object attached, so a missing translation shows the key. uic calls it
// unqualified, so it lives outside the namespaces.
#pragma once

#include <QString>

QString VxTr(const char* key, const char* disambiguation = nullptr);
