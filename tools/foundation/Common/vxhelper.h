// Small helpers every tool screen uses: colours from "0xRRGGBB" texts and the
// presence test of texts, lists and maps.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vx::foundation {

// "0xD2212B" (or "#D2212B", or "D2212B") -> that colour, opaque; an invalid
// text gives an invalid QColor.
QColor ColorFromHex(const QString& hex);

// A text is present when it is not empty after trimming white space and line
// ends; a list or map when it has entries; nothing (an invalid variant) never
// is; any other value always is.
bool IsPresent(const QString& text);
bool IsPresent(const QVariant& value);

} // namespace vx::foundation
