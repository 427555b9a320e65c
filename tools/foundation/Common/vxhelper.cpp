/*
 * Parses hex colour texts and decides whether a text or variant holds anything; both keep no state
 * and report bad input through the return value.
 */
#include "tools/foundation/Common/vxhelper.h"

#include <QVariantList>
#include <QVariantMap>

namespace vx::foundation {

QColor ColorFromHex(const QString& hex)
{
    QString t = hex.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    else if (t.startsWith(QLatin1Char('#')))
        t = t.mid(1);
    bool ok = false;
    const uint rgb = t.toUInt(&ok, 16);
    // The length check rejects short forms such as "#FFF", which parse as numbers.
    if (!ok || t.size() != 6)
        return {};
    // 0x69A2EE splits into 105, 162 and 238.
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool IsPresent(const QString& text) { return !text.trimmed().isEmpty(); }

bool IsPresent(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::QString:
        return IsPresent(value.toString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    case QMetaType::QByteArray:
        return !value.toByteArray().isEmpty();
    default:
        // Numbers and booleans land here, so 0 and false count as present.
        return true;
    }
}

} // namespace vx::foundation
