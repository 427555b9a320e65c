/*
 * Walks a widget tree and replaces the texts of widgets that carry a localiser property name, then
 * sets the layout direction from the language. Widgets without such a dynamic property keep what
 * the form gave them.
 */
#include "mac_Scanner/twain/ui/localizedforms.h"

#include "mac_Scanner/twain/ui/uilanguage.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace vx::twain {

namespace {

// A line edit gets the text as placeholder, so its content stays untouched; a widget of another
// type is skipped silently.
void SetText(QWidget* w, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setPlaceholderText(text);
}

void Apply(QWidget* w, const VXQD7176_MainWindowLocalize& texts)
{
    const QVariant text = w->property("localizedText");
    if (text.isValid())
        SetText(w, texts.text(text.toString()));
    const QVariant title = w->property("localizedWindowTitle");
    if (title.isValid())
        w->setWindowTitle(texts.text(title.toString()));
    const QVariant tip = w->property("localizedToolTip");
    if (tip.isValid())
        w->setToolTip(texts.text(tip.toString()));
}

} // namespace

void ApplyLocalizedTexts(QWidget* root, const VXQD7176_MainWindowLocalize& texts)
{
    // findChildren searches all descendants but leaves out the root itself.
    Apply(root, texts);
    for (QWidget* w : root->findChildren<QWidget*>())
        Apply(w, texts);
}

void ApplyLanguageDirection(QWidget* root, const QString& language)
{
    root->setLayoutDirection(IsRightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace vx::twain
