// The formatters as QValidators for line edits: an edit the formatter
// refuses is Invalid, an accepted edit that is not yet a valid entry is
// Intermediate (the field keeps it, and the window shows the formatter's
// error text when the entry is finished), a valid entry is Acceptable.
#pragma once

#include "mac_Scanner/twain/ui/formatters.h"

#include <QValidator>

#include <memory>

namespace vx::twain {

class NumberFormatterValidator : public QValidator
{
    Q_OBJECT
public:
    NumberFormatterValidator(std::unique_ptr<NumberFormatter> formatter, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    const NumberFormatter& formatter() const { return *m_formatter; }

private:
    std::unique_ptr<NumberFormatter> m_formatter;
};

class NoNewLineValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace vx::twain
