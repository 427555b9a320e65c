/*
 * Drives the module's window controllers for a scan job and puts this program's fonts, texts and
 * single cancel over them. A window is built on its first show, reused while it is open and
 * destroyed on close, so calls that arrive with no window must test for null. Page and percentage
 * are also kept here, because enabling Cancel again resets the window's model and they have to be
 * put back. Alert texts are looked up in the program's own tables before the module's.
 */
#include "mac_Scanner/panelscan/windows/qtpanelwindows.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <map>

#include "mac_Scanner/ica/windows/modulealert.h"
#include "mac_Scanner/ica/windows/scanowner.h"

namespace vx::panelwindows {

namespace {

constexpr int kTimesPointSize = 14;

// This program's variant of the windows' language rule, applied over the
// module's (which also gives Brazilian Portuguese the Times font).
void ApplyFonts(const icawindows::ModuleTexts& texts, std::initializer_list<QWidget*> controls)
{
    const bool times = UsesTimesFont(texts.language());
    // Without the Times rule the window's font is set explicitly, which undoes a Times font the
    // module may have chosen, as for "pt-BR". Null controls are skipped.
    for (QWidget* w : controls)
        if (w)
            w->setFont(times ? QFont(QStringLiteral("Times New Roman"), kTimesPointSize)
                             : w->window()->font());
}

// The program's own table of a language (":/vx/panelscan/lang/<language>/
// PanelScan.qm"), loaded once; null when there is none.
const QTranslator* Table(const QString& language)
{
    // A failed load is stored as a null entry too, so a language without a table is tried once and
    // not on every lookup. The map has no lock, which relies on the main thread being its one
    // user.
    static std::map<QString, std::unique_ptr<QTranslator>> tables;
    auto it = tables.find(language);
    if (it == tables.end()) {
        auto table = std::make_unique<QTranslator>();
        if (!table->load(QStringLiteral(":/vx/panelscan/lang/%1/PanelScan.qm").arg(language)))
            table.reset();
        it = tables.emplace(language, std::move(table)).first;
    }
    return it->second.get();
}

} // namespace

bool UsesTimesFont(const QString& firstLanguage)
{
    // A case-sensitive prefix test: "ru-RU" matches as "ru" does, while "pt-BR" does not.
    return firstLanguage.startsWith(QLatin1String("ru")) ||
           firstLanguage.startsWith(QLatin1String("tr"));
}

QString PanelText(const icawindows::ModuleTexts& texts, const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    // This program's English text comes before the module's table, so a key added to the English
    // table hides the module's translation in languages whose own table lacks it.
    for (const QString& language : {texts.tableLanguage(), QStringLiteral("en")}) {
        if (const QTranslator* table = Table(language)) {
            const QString found = table->translate("PanelScan", utf8.constData());
            if (!found.isEmpty())
                return found;
        }
    }
    return texts.text(key);
}

// The windows' owner: both cancels of the module's window are this
// program's one cancel.
class QtPanelWindows::Owner final : public ScanOwner
{
public:
    explicit Owner(PanelScanOwner* owner) : m_owner(owner) {}
    void cancelScaning() override { m_owner->cancelScaning(); }
    void cancelScaningBySendingMessage() override { m_owner->cancelScaning(); }

private:
    // Borrowed, not owned: it must stay valid while the window can still report a cancel.
    PanelScanOwner* m_owner;
};

QtPanelWindows::QtPanelWindows(vx::LogFn log, icawindows::ModuleTexts texts)
    : m_log(std::move(log)), m_texts(std::move(texts))
{
}

QtPanelWindows::~QtPanelWindows() = default;

void QtPanelWindows::showMergeScanWindow(PanelScanOwner* owner)
{
    if (!m_merge) {
        m_merge = std::make_unique<icawindows::MergeScanWindowController>(m_texts);
        ApplyFonts(m_texts, {m_merge->cancelButton(), m_merge->percentTextField(),
                             m_merge->pageTextField()});
    }
    // The adapter must live as long as the model points to it. m_merge is declared after m_owner,
    // so on destruction the window goes first.
    m_owner = owner ? std::make_unique<Owner>(owner) : nullptr;
    m_merge->model().setScanOwner(m_owner.get());
    m_merge->setIsWaitingForNextPage(false);
    m_percent = 0;
    m_page = 1;
    m_merge->setDoubleValue(0);
    m_merge->setPageValue(1);
    m_merge->showWindow();
}

void QtPanelWindows::mergeScanCloseWindow()
{
    if (m_merge)
        m_merge->closeWindow();
    m_merge.reset();
}

void QtPanelWindows::setProgress(double percent)
{
    m_percent = percent;
    if (m_merge)
        m_merge->setDoubleValue(percent);
}

void QtPanelWindows::setPage(int page)
{
    m_page = page;
    if (m_merge)
        m_merge->setPageValue(page);
}

void QtPanelWindows::setCancelEnabled(bool enabled)
{
    if (!m_merge)
        return;
    if (!enabled) {
        m_merge->disableCancelButton();
    } else if (!m_merge->model().cancelEnabled()) {
        // The window as it starts, at the job's page and percentage.
        m_merge->model().reset();
        // The model's reset loses both values; a job at page 3 and 42 percent would otherwise
        // appear to start over.
        m_merge->setDoubleValue(m_percent);
        m_merge->setPageValue(m_page);
    }
}

void QtPanelWindows::showManualDuplexTipsWindow()
{
    if (!m_tips) {
        m_tips = std::make_unique<icawindows::ManualDuplexWindowController>(m_texts);
        ApplyFonts(m_texts, {m_tips->manualTextField()});
    }
    m_tips->showWindow();
}

void QtPanelWindows::closeManualDuplexTipsWindow()
{
    if (m_tips)
        m_tips->closeWindow();
    m_tips.reset();
}

void QtPanelWindows::showAlert(const std::string& key)
{
    const QString qkey = QString::fromStdString(key);
    icawindows::ModuleAlert alert(m_texts, qkey);
    // Replaces whatever text the alert got from the key, so this program's tables take precedence.
    alert.setText(PanelText(m_texts, qkey));
    vx::Log(m_log, vx::LogLevel::Info,
            "alert \"" + vx::EscapeForLog(alert.text().toStdString()) + "\"");
    alert.setWindowModality(Qt::ApplicationModal);
    alert.raise();
    alert.activateWindow();
    // Blocks in a nested event loop until the alert is answered, which is why the log line is
    // written before it.
    alert.exec();
}

} // namespace vx::panelwindows
