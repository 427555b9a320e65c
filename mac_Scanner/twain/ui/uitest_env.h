// What the window tests share: the shipped string tables in one language,
// and where a window's pixels are.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace vx::twain::testing {

// en and ar are served as locale dictionaries, zh-Hans by the platform's choice.
class Language
{
public:
    explicit Language(const QString& code)
    {
        const bool dictionary = code != QLatin1String("zh-Hans");
        m_tables.use({code, dictionary, dictionary ? code : QString()});
        m_texts = std::make_unique<VXQD7176_MainWindowLocalize>(m_tables);
        m_env = {code, m_texts.get(), &m_tables};
    }
    const TextEnv& env() const { return m_env; }
    const VXQD7176_MainWindowLocalize& texts() const { return *m_texts; }
    const StringTables& tables() const { return m_tables; }

private:
    StringTables m_tables;
    std::unique_ptr<VXQD7176_MainWindowLocalize> m_texts;
    TextEnv m_env;
};

// The grabbed window's pixel at the centre of a child widget, or at a point
// of the child.
inline QColor PixelOf(const QImage& shot, const QWidget* root, const QWidget* child,
                      QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = child->rect().center();
    const QPoint p = child->mapTo(root, at) * shot.devicePixelRatio();
    return shot.pixelColor(p);
}

} // namespace vx::twain::testing
