/*
 * Converts between field text and values. A finished number entry goes through two readings: its
 * leading number is tested against the subclass's range, then the whole text, after the subclass's
 * passedOn hook, must parse. Edits in progress are checked only for length and characters, so a
 * value may be out of range while it is typed. Numbers are formatted with a point first and then
 * switched to the language's decimal character, which comes from the TextEnv each formatter holds.
 */
#include "mac_Scanner/twain/ui/formatters.h"

#include "mac_Scanner/twain/ui/uilanguage.h"

#include <cmath>

namespace vx::twain {

namespace {

bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    // A bool counts as a number, so true shows as "1"; a string does not, even when it holds
    // digits.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// The leading numeric part of an entry as a single-precision number, read
// with the language's decimal character; 0 without one.
float LeadingNumber(const QString& entry, QChar decimal)
{
    qsizetype i = 0;
    const qsizetype n = entry.size();
    while (i < n && entry[i].isSpace())
        ++i;
    QString number;
    if (i < n && (entry[i] == QLatin1Char('-') || entry[i] == QLatin1Char('+')))
        number += entry[i++];
    bool digits = false;
    while (i < n && entry[i].isDigit()) {
        number += entry[i++];
        digits = true;
    }
    // The language's decimal character is stored as a point, the form toFloat reads: with a comma,
    // "2,5x" collects "2.5" and stops at the x.
    if (i < n && entry[i] == decimal) {
        ++i;
        number += QLatin1Char('.');
        while (i < n && entry[i].isDigit()) {
            number += entry[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0;
    // The exponent joins the number only when it has digits, so "3e2" reads as 300 and "3e" as 3.
    if (i < n && (entry[i] == QLatin1Char('e') || entry[i] == QLatin1Char('E'))) {
        QString exponent = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < n && (entry[j] == QLatin1Char('-') || entry[j] == QLatin1Char('+')))
            exponent += entry[j++];
        bool expDigits = false;
        while (j < n && entry[j].isDigit()) {
            exponent += entry[j++];
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    return number.toFloat();
}

// The whole entry as a number, with the language's decimal character.
bool ParseEntry(const QString& entry, QChar decimal, double* value)
{
    QString text = entry.trimmed();
    // Where the decimal character is a comma, "2,5" becomes "2.5", but an entry already holding a
    // point is refused.
    if (decimal != QLatin1Char('.')) {
        if (text.contains(QLatin1Char('.')))
            return false;
        text.replace(decimal, QLatin1Char('.'));
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

QString WithDecimal(QString text, QChar decimal)
{
    if (decimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimal);
    return text;
}

// n = trunc((x * 1000 + 5) / 10) in single precision, shown as n / 100.
QString TwoDecimals(double x, QChar decimal)
{
    // Adding 5 before the division rounds a positive third decimal: 1.236 gives 1241 / 10, cut to
    // 124, shown as 1.24.
    const float n = std::trunc((static_cast<float>(x) * 1000.0f + 5.0f) / 10.0f);
    return WithDecimal(QString::asprintf("%.2f", static_cast<double>(n / 100.0f)), decimal);
}

bool IsLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 ||
           u == 0x2029;
}

} // namespace

// The range test comes first and decides which message appears: in the 0 to 255 field "300x" is
// reported as out of range, while "12x" passes that test and fails as input. An entry with no
// leading number counts as 0 here. The value is written only on success.
bool NumberFormatter::getObjectValue(double* value, const QString& entry, QString* error) const
{
    if (entry.isEmpty()) {
        if (error)
            *error = m_env.localize().warnningInputValue();
        return false;
    }
    if (outOfRange(LeadingNumber(entry, m_env.decimal()))) {
        if (error)
            *error = m_env.localize().warnningOutfrange();
        return false;
    }
    if (!ParseEntry(passedOn(entry), m_env.decimal(), value)) {
        if (error)
            *error = m_env.localize().warnningInputValue();
        return false;
    }
    return true;
}

bool NumberFormatter::isPartialStringValid(const QString& partial) const
{
    if (partial.size() > maxLength())
        return false;
    for (QChar c : partial)
        if (!allowed(c))
            return false;
    return true;
}

QString NumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!IsNumber(value))
        return {};
    // Halves round away from zero: 2.5 shows as "3" and -2.5 as "-3".
    return QString::number(std::llround(value.toDouble()));
}

bool DecimalNumberFormatter::allowed(QChar c) const { return c.isDigit() || c == m_env.decimal(); }

QString DecimalNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!IsNumber(value))
        return {};
    return WithDecimal(QString::asprintf("%.1f", value.toDouble()), m_env.decimal());
}

// Only the exact text "-0" is replaced, which keeps a negative zero from reaching the caller.
QString VXQD7176_BrightContrastNumberFormatter::passedOn(const QString& entry) const
{
    return entry == QLatin1String("-0") ? QStringLiteral("0") : entry;
}

QString NoNewLineFormatter::stringForObjectValue(const QVariant& value) const
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool NoNewLineFormatter::getObjectValue(QString* value, const QString& entry) const
{
    if (value)
        *value = entry;
    return true;
}

bool NoNewLineFormatter::isPartialStringValid(const QString& partial, int caret) const
{
    // With the caret at 0 or past the end there is no character before it to test, so the edit is
    // accepted.
    if (caret <= 0 || caret > partial.size())
        return true;
    return !IsLineBreak(partial[caret - 1]);
}

QString VXQD7176_ImageInfoFormatter::stringForObjectValue(const QVariant& value) const
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // Both halves are read with a point whatever the language, which is why a comma can separate
    // them: "8.5,11" gives 8.5 and 11. A half that is not a number becomes 0.
    const double W = text.left(comma).toDouble();
    const double H = text.mid(comma + 1).toDouble();
    const QChar decimal = m_env.decimal();
    if (unit == 1) {
        QString w = TwoDecimals(W * 25.4, decimal), h = TwoDecimals(H * 25.4, decimal);
        // The second decimal is cut, not rounded: 8.27 inches is 210.058 mm, formatted as "210.06"
        // and shown as "210.0".
        w.chop(1);
        h.chop(1);
        return QStringLiteral("%1mm x %2mm").arg(w, h);
    }
    if (unit == 0) {
        QString unitText = QStringLiteral("in");
        // German and Turkish take the unit word from the string tables; other languages keep "in".
        if (m_env.language.startsWith(QLatin1String("de")) ||
            m_env.language.startsWith(QLatin1String("tr")))
            unitText = m_env.strings().copyLocalizedString(QStringLiteral("Inches"));
        return QStringLiteral("%1 %2 x %3 %4")
            .arg(TwoDecimals(W, decimal), unitText, TwoDecimals(H, decimal), unitText);
    }
    // At index 4, which is 300 dpi, 8.5 by 11 inches shows as "2550px x 3300px".
    const double dpi = resolutionForIndex(resolutionIndex);
    return QString::asprintf("%.0fpx x %.0fpx", W * dpi, H * dpi);
}

QString VXQD7176_ImageSizeFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!IsNumber(value))
        return {};
    // Dividing twice by 1024 turns bytes into megabytes: 3145728 becomes 3.00.
    const float mb = static_cast<float>(value.toDouble()) / 1024.0f / 1024.0f;
    QString number =
        WithDecimal(QString::asprintf("%.2f", static_cast<double>(mb)), m_env.decimal());
    if (number.startsWith(QLatin1Char(',')) || number.startsWith(QLatin1Char('.')))
        number.prepend(QLatin1Char('0'));
    const VXQD7176_MainWindowLocalize& texts = m_env.localize();
    return QStringLiteral("%1:  %2%3").arg(texts.sizeLable(), number, texts.sizeUnit());
}

int resolutionForIndex(int index)
{
    static const int table[] = {75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 9600, 19200};
    // An index above 10 also falls back to 300, so the lookup stays inside the table's eleven
    // entries.
    if (index < 0 || index > 10)
        return 300;
    return table[index];
}

} // namespace vx::twain
