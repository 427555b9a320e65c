// The value formatters of the scan dialog's fields, free of any display:
// the four number formatters check each edit and each finished entry and
// show numbers with the interface language's decimal character;
// NoNewLineFormatter keeps line breaks out of the quick-setting name; the
// image formatters show the scan area's extent and the image's size.
// validators.h turns them into QValidators for line edits.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QString>
#include <QVariant>

namespace vx::twain {

// The common part of the four number formatters.
class NumberFormatter
{
public:
    virtual ~NumberFormatter() = default;

    // A finished entry: false with the localised input text for an empty
    // entry, with the out-of-range text for a value out of range (error may
    // be null); else the number.
    bool getObjectValue(double* value, const QString& entry, QString* error) const;
    // One edit: at most the formatter's length, and only its characters. An
    // empty edit is accepted.
    bool isPartialStringValid(const QString& partial) const;
    // A number with the language's decimal character; anything else shows nothing.
    virtual QString stringForObjectValue(const QVariant& value) const;

    const TextEnv& env() const { return m_env; }

protected:
    explicit NumberFormatter(TextEnv env) : m_env(std::move(env)) {}
    virtual bool outOfRange(float v) const = 0;
    virtual int maxLength() const = 0;
    virtual bool allowed(QChar c) const = 0;
    virtual QString passedOn(const QString& entry) const { return entry; }

    TextEnv m_env;
};

// The formatters of decimal numbers: digits and the language's decimal
// character, shown with one decimal.
class DecimalNumberFormatter : public NumberFormatter
{
public:
    QString stringForObjectValue(const QVariant& value) const override;

protected:
    using NumberFormatter::NumberFormatter;
    bool allowed(QChar c) const override;
};

// Edge-fill widths: 2.5 to 50, four characters.
class VXQD7176_PixelFillNumberFormatter : public DecimalNumberFormatter
{
public:
    explicit VXQD7176_PixelFillNumberFormatter(TextEnv env = TextEnv::current())
        : DecimalNumberFormatter(std::move(env))
    {
    }

protected:
    bool outOfRange(float v) const override { return v > 50 || v < 2.5; }
    int maxLength() const override { return 4; }
};

// Gamma: at most 9.9 (the single-precision entry widened, so "9.9" passes),
// three characters.
class VXQD7176_GammaNumberFormatter : public DecimalNumberFormatter
{
public:
    explicit VXQD7176_GammaNumberFormatter(TextEnv env = TextEnv::current())
        : DecimalNumberFormatter(std::move(env))
    {
    }

protected:
    bool outOfRange(float v) const override { return static_cast<double>(v) > 9.9; }
    int maxLength() const override { return 3; }
};

// Threshold: 0 to 255, three digits.
class VXQD7176_ThresholdNumberFormatter : public NumberFormatter
{
public:
    explicit VXQD7176_ThresholdNumberFormatter(TextEnv env = TextEnv::current())
        : NumberFormatter(std::move(env))
    {
    }

protected:
    bool outOfRange(float v) const override { return v > 255 || v < 0; }
    int maxLength() const override { return 3; }
    bool allowed(QChar c) const override { return c.isDigit(); }
};

// Brightness and contrast: -100 to 100, four characters of digits and "-"
// at any place; "-0" converts as 0.
class VXQD7176_BrightContrastNumberFormatter : public NumberFormatter
{
public:
    explicit VXQD7176_BrightContrastNumberFormatter(TextEnv env = TextEnv::current())
        : NumberFormatter(std::move(env))
    {
    }

protected:
    bool outOfRange(float v) const override { return v > 100 || v < -100; }
    int maxLength() const override { return 4; }
    bool allowed(QChar c) const override { return c.isDigit() || c == QLatin1Char('-'); }
    QString passedOn(const QString& entry) const override;
};

class NoNewLineFormatter
{
public:
    QString stringForObjectValue(const QVariant& value) const;
    bool getObjectValue(QString* value, const QString& entry) const;
    // Refused when the character just before the caret is a line break.
    bool isPartialStringValid(const QString& partial, int caret) const;
};

// The extent "W,H" (inches) in inches (unit 0), millimetres (1) or pixels at
// the resolution of resolutionIndex (any other unit).
class VXQD7176_ImageInfoFormatter
{
public:
    explicit VXQD7176_ImageInfoFormatter(TextEnv env = TextEnv::current()) : m_env(std::move(env))
    {
    }
    int unit = 0;
    int resolutionIndex = 4;
    QString stringForObjectValue(const QVariant& value) const;

private:
    TextEnv m_env;
};

// A size in bytes as "Size:  3.00MB" (label and unit localised).
class VXQD7176_ImageSizeFormatter
{
public:
    explicit VXQD7176_ImageSizeFormatter(TextEnv env = TextEnv::current()) : m_env(std::move(env))
    {
    }
    QString stringForObjectValue(const QVariant& value) const;

private:
    TextEnv m_env;
};

// The resolution table: index 0 to 10 to dpi (75 ... 19200); a negative
// index gives 300.
int resolutionForIndex(int index);

} // namespace vx::twain
