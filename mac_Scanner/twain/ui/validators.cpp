/*
 * Lets line edits refuse or keep text as the formatters judge it.
 */
#include "mac_Scanner/twain/ui/validators.h"

namespace vx::twain {

NumberFormatterValidator::NumberFormatterValidator(std::unique_ptr<NumberFormatter> formatter,
                                                   QObject* parent)
    : QValidator(parent), m_formatter(std::move(formatter))
{
}

QValidator::State NumberFormatterValidator::validate(QString& input, int&) const
{
    if (!m_formatter->isPartialStringValid(input))
        return Invalid;
    // Text that passes the partial check but does not convert, such as an out-of-range number,
    // stays in the field as Intermediate.
    return m_formatter->getObjectValue(nullptr, input, nullptr) ? Acceptable : Intermediate;
}

QValidator::State NoNewLineValidator::validate(QString& input, int& pos) const
{
    return NoNewLineFormatter().isPartialStringValid(input, pos) ? Acceptable : Invalid;
}

} // namespace vx::twain
