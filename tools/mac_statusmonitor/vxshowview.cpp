/*
 * Shows one printer message at a time in a window that stays on top: printer name and picture,
 * toner levels, help text, an animation and a button that opens a purchase address. Messages and
 * asynchronous close requests are queued to the window's thread, where the view keeps a copy of
 * the message and fills its controls from it; the button later reads its address from that copy.
 * At most one animation is held, and it is stopped before a new one starts, on closing and on
 * destruction. Closing just hides the window, so the same window and view serve the next message.
 */
#include "tools/mac_statusmonitor/vxshowview.h"

#include "tools/foundation/Common/vxhelper.h"
#include "tools/mac_statusmonitor/stringstable.h"
#include "ui_vxshowview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vx::statusmonitor {

using foundation::ColorFromHex;

namespace {

// The text with the extension added when its file name has none.
std::string WithExtension(const std::string& path, const char* extension)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searches the file name alone, so a dot in a directory does not count: "/a.b/ks" becomes
    // "/a.b/ks.png", "/a/ks." becomes "/a/ks.png" and "/a/ks.jpg" stays. An empty name fails the
    // first test, which keeps back() from being called on it.
    if (name.find('.') != std::string::npos && name.back() != '.')
        return path;
    return path + (name.empty() || name.back() != '.' ? "." : "") + extension;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

VXShowView::VXShowView(ShowViewEnv env, QWidget* parent)
    : QWidget(parent), m_env(std::move(env)), m_ui(std::make_unique<Ui::VXShowView>())
{
    // Creates the controls, so it must come before the connection and awakeFromNib, which use
    // them.
    m_ui->setupUi(this);
    connect(m_ui->buyButton, &QPushButton::clicked, this, [this] { buy(); });
    awakeFromNib();
}

VXShowView::~VXShowView() { stopShowGIF(); }

QLabel* VXShowView::printerTypeLabel() const { return m_ui->printerTypeLabel; }
QLabel* VXShowView::titleLabel() const { return m_ui->titleLabel; }
QLabel* VXShowView::printerImageView() const { return m_ui->printerImageView; }
QLabel* VXShowView::animatesImageView() const { return m_ui->animatesImageView; }
VXButton* VXShowView::buyButton() const { return m_ui->buyButton; }
QTextEdit* VXShowView::helpTextView() const { return m_ui->helpTextView; }
QWidget* VXShowView::animationFrame() const { return m_ui->animatesImageBView; }

QLabel* VXShowView::colorLabel(int slot) const
{
    // Finds the control by its object name in the form, such as colorLabel1. updateC uses slots 1
    // to 4 without a null check, so renaming one of these controls in the form breaks it.
    return findChild<QLabel*>(QStringLiteral("colorLabel%1").arg(slot));
}
QLabel* VXShowView::percentageLabel(int slot) const
{
    return findChild<QLabel*>(QStringLiteral("percentageLabel%1").arg(slot));
}
VXProgressView* VXShowView::progressView(int slot) const
{
    return findChild<VXProgressView*>(QStringLiteral("progressView%1").arg(slot));
}

std::string VXShowView::L(const std::string& key) const
{
    if (m_env.localize)
        if (auto text = m_env.localize(key))
            return *text;
    // A key without a translation is shown as it stands, which is why the keys are themselves
    // readable texts.
    return key;
}

void VXShowView::awakeFromNib()
{
    const QString language = m_env.app ? Q(m_env.app->appLanguage()) : QString();
    QFont font = m_ui->helpTextView->font();
    font.setPointSize(12);
    m_ui->helpTextView->setFont(font);
    m_ui->helpTextView->setStyleSheet(QStringLiteral("color: #333333;"));
    // The selector limits the border to the frame itself; a bare rule would pass on to the widgets
    // inside it.
    m_ui->animatesImageBView->setStyleSheet(
        QStringLiteral("#animatesImageBView { border: 2px solid %1; border-radius: 4px; }")
            .arg(ColorFromHex(QStringLiteral("0xFFE1E4")).name()));
    const bool rtl = RightToLeftLanguage(language);
    m_ui->buyButton->awakeFromNib(language);
    if (rtl) {
        // Arabic and Hebrew: the help text and the window run right to left.
        QTextOption option = m_ui->helpTextView->document()->defaultTextOption();
        // Set as a default of the document and not on the present text, so it also holds for the
        // help text that setModel puts in later.
        option.setTextDirection(Qt::RightToLeft);
        option.setAlignment(Qt::AlignRight);
        m_ui->helpTextView->document()->setDefaultTextOption(option);
        setLayoutDirection(Qt::RightToLeft);
    }
}

void VXShowView::setModel(const VXMessageModel& model)
{
    // The changes to the paths below are made to this copy; the caller's message stays as it was.
    m_model = model;
    VXMessageModel& m = *m_model;
    // Runs before the first call of L() below, so the button title and colour names are looked up
    // after the language has been applied. Without that function the app's language is logged, and
    // without an app "en".
    const std::string language = m_env.applyLanguage ? m_env.applyLanguage()
                                 : m_env.app         ? m_env.app->appLanguage()
                                                     : std::string("en");
    Log(m_env.log, LogLevel::Info, " 👉🏻 显示的语言：" + language);
    Log(m_env.log, LogLevel::Info,
        " 👉🏻 显示的信息：" +
            EscapeForLog(m.errorTitle + " | " + m.errorHelpMessage + " | " + m.printerName));

    const QString name = Present(m.printerName) ? Q(m.printerName) : QString();
    m_ui->printerTypeLabel->setText(name);
    m_ui->printerTypeLabel->setToolTip(name);

    if (!m.printerIconPath.empty()) {
        m.printerIconPath = WithExtension(m.printerIconPath, "png");
        QPixmap picture(Q(m.printerIconPath));
        // A picture that cannot be loaded skips the scaling, and setting the null pixmap then
        // clears the label.
        if (!picture.isNull())
            picture = picture.scaled(m_ui->printerImageView->maximumSize(), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        m_ui->printerImageView->setPixmap(picture);
    }

    // The fallback is a key as well: it goes through L() just like a title from the message.
    const std::string buyTitle = Present(m.buyButtonTitle) ? m.buyButtonTitle : "购买耗材";
    m_ui->buyButton->setText(Q(L(buyTitle)));
    m_ui->buyButton->setStyleSheet(
        QStringLiteral("color: %1;").arg(ColorFromHex(QStringLiteral("0xD2212B")).name()));

    updateC(long(m.cyan), long(m.magenta), long(m.yellow), long(m.black));
    m_ui->titleLabel->setText(Present(m.errorTitle) ? Q(m.errorTitle) : QString());
    m_ui->helpTextView->setPlainText(Present(m.errorHelpMessage) ? Q(m.errorHelpMessage)
                                                                 : QString());
    // An empty path must stay empty to mean "no animation"; WithExtension would turn it into
    // ".gif".
    if (!m.errorAnimatesPath.empty())
        m.errorAnimatesPath = WithExtension(m.errorAnimatesPath, "gif");
    showGIFWithImageView(m_ui->animatesImageView, Q(m.errorAnimatesPath));
}

void VXShowView::updateC(long c, long m, long y, long k)
{
    // Four times -1 means that no level is known at all. The bars then keep what they showed
    // before, instead of all disappearing.
    if (c == -1 && m == -1 && y == -1 && k == -1) {
        Log(m_env.log, LogLevel::Error,
            "更新碳粉剩余量异常，VXSHowView 的 updateC:" + std::to_string(c) +
                " M:" + std::to_string(m) + " Y:" + std::to_string(y) + " K:" + std::to_string(k));
        return;
    }
    struct Pair
    {
        long value;
        const char* name;
        const char* color;
    };
    std::vector<Pair> pairs = {{c, "青色", "0x46F2F2"},
                               {m, "品红色", "0xED35EC"},
                               {y, "黄色", "0xFFE601"},
                               {k, "黑色", "0x000000"}};
    // Absent colours last, the order C, M, Y, K kept within each group.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.value != -1 && b.value == -1; });
    // With C -1, M 40, Y -1 and K 120 the slots become M, K, C, Y: the first two are shown and the
    // last two hidden, so no gap appears between the bars.
    for (int slot = 1; slot <= 4; ++slot) {
        const Pair& p = pairs[std::size_t(slot - 1)];
        QLabel* color = colorLabel(slot);
        QLabel* percent = percentageLabel(slot);
        VXProgressView* bar = progressView(slot);
        const bool shown = p.value != -1;
        color->setVisible(shown);
        percent->setVisible(shown);
        bar->setVisible(shown);
        if (!shown)
            continue;
        color->setText(Q(L(p.name)));
        bar->setTintColor(ColorFromHex(QLatin1String(p.color)));
        // The lower limit comes before the conversion, as a negative number would turn into a huge
        // unsigned one.
        bar->setProgress(unsigned(std::max(0L, p.value)));
        // A level of 120 reads "100%". In the pattern just "%1" is replaced; the last percent sign
        // is printed.
        percent->setText(QStringLiteral("%1%").arg(std::min(p.value, 100L)));
    }
}

void VXShowView::buy()
{
    // Before the first message there is no model; the address is then empty and workspaceOpenURL
    // returns without doing anything.
    const std::string url = m_model ? m_model->BuyURL() : std::string();
    Log(m_env.log, LogLevel::Info, "点击“购买耗材”：" + EscapeForLog(url));
    workspaceOpenURL(url);
}

void VXShowView::workspaceOpenURL(const std::string& text)
{
    if (text.empty())
        return;
    // Percent-encoded with what a URL query allows, as the address stands.
    const QByteArray encoded =
        QUrl::toPercentEncoding(Q(text), QByteArrayLiteral("!$&'()*+,;=:@/?-._~%"));
    // The percent sign is among the characters left alone, so an existing "%20" is not encoded
    // twice, while a blank becomes "%20" and "#" becomes "%23". Strict parsing then rejects a
    // percent sign without two hex digits after it.
    const QUrl url(QString::fromLatin1(encoded), QUrl::StrictMode);
    // An address without a scheme can parse as a valid relative URL, so validity alone is not
    // enough to open it.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (m_env.openUrl)
        m_env.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void VXShowView::showGIFWithImageView(QLabel* view, const QString& path)
{
    if (!view)
        return;
    // Comes before the checks, so a message with a missing or unreadable animation does not leave
    // the previous one running.
    stopShowGIF();
    // Without an animation its frame goes too: an empty frame tells nothing.
    const bool inFrame = view == m_ui->animatesImageView;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        view->setMovie(nullptr);
        view->clear();
        if (inFrame)
            m_ui->animatesImageBView->hide();
        return;
    }
    auto* movie = new QMovie(path, QByteArray(), this);
    if (!movie->isValid()) {
        // Not yet attached to the label or stored in the member, so it can be deleted at once.
        delete movie;
        view->setMovie(nullptr);
        view->clear();
        if (inFrame)
            m_ui->animatesImageBView->hide();
        return;
    }
    m_movie = movie;
    view->setMovie(movie);
    // An earlier message without an animation may have hidden the frame.
    if (inFrame)
        m_ui->animatesImageBView->show();
    movie->start();
}

void VXShowView::stopShowGIF()
{
    if (m_movie) {
        m_movie->stop();
        // The label lets go of the movie before its deletion is scheduled. Clearing the member
        // afterwards makes a second call, such as closing and then destroying the view, do
        // nothing.
        if (m_ui && m_ui->animatesImageView->movie() == m_movie)
            m_ui->animatesImageView->setMovie(nullptr);
        m_movie->deleteLater();
        m_movie = nullptr;
    }
}

void VXShowView::windowWillClose()
{
    Log(m_env.log, LogLevel::Warning, "状态监视器页面关闭");
    stopShowGIF();
}

// ------------------------------------------------------------ window

VXStatusWindow::VXStatusWindow(ShowViewEnv env, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Printer Status"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new VXShowView(std::move(env), this);
    layout->addWidget(m_view);
    // The view has chosen its direction from the language in its constructor, so this must follow
    // its creation.
    setLayoutDirection(m_view->layoutDirection());
}

void VXStatusWindow::closeEvent(QCloseEvent* event)
{
    m_view->windowWillClose();
    hide(); // the next message brings the window back
    // An ignored close event keeps Qt from going on with the close, so the window object lives on
    // for the next message.
    event->ignore();
}

void VXShowViewModel::ShowViewWithModel(const VXMessageModel& message)
{
    QPointer<VXStatusWindow> window = m_window;
    if (!window)
        return;
    // Queued, so the caller does not wait for the window; the message is captured by value because
    // the caller's may be gone when the task runs.
    QMetaObject::invokeMethod(
        window.data(),
        [window, message] {
            if (!window)
                return;
            // Filled before it is shown, so the window does not come up with the previous message.
            window->contentView()->setModel(message);
            window->show();
            window->raise();
            window->activateWindow();
        },
        Qt::QueuedConnection);
}

void VXShowViewModel::async_closeView()
{
    QPointer<VXStatusWindow> window = m_window;
    if (!window)
        return;
    // Queued like the messages, so a close requested after a message from the same thread takes
    // effect after it.
    QMetaObject::invokeMethod(
        window.data(),
        [window] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
}

// Closes directly within the call, so it has to be made on the window's thread. It does not wait
// for queued messages: one still pending will show the window again.
void VXShowViewModel::sync_closeView()
{
    if (m_window)
        m_window->close();
}

} // namespace vx::statusmonitor
