// The status window: the printer's name and picture, the status title and
// help text, the status animation, up to four toner bars and the buy button.
// One window per process; every watcher's message replaces the one shown.
// All of it runs on the main thread; VXShowViewModel moves the watchers'
// calls there.
#pragma once

#include "tools/mac_statusmonitor/messagemodel.h"
#include "tools/mac_statusmonitor/printerwatcher.h"
#include "tools/mac_statusmonitor/vxapp.h"
#include "tools/mac_statusmonitor/vxprogressview.h"

#include <QLabel>
#include <QMovie>
#include <QTextEdit>
#include <QPointer>
#include <QCloseEvent>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class VXShowView;
}

namespace vx::statusmonitor {

struct ShowViewEnv
{
    VXApp* app = nullptr;
    // Chooses the interface language afresh and attaches its string tables;
    // answers it (the application object's choice when empty).
    std::function<std::string()> applyLanguage;
    Localize localize;                        // the attached language's texts
    std::function<bool(const QUrl&)> openUrl; // the desktop's default handler when empty
    LogFn log;
};

class VXShowView : public QWidget
{
    Q_OBJECT
public:
    VXShowView(ShowViewEnv env, QWidget* parent = nullptr);
    ~VXShowView() override;

    void setModel(const VXMessageModel& model);
    const std::optional<VXMessageModel>& model() const { return m_model; }
    void updateC(long c, long m, long y, long k);
    void buy();
    void workspaceOpenURL(const std::string& text);
    void showGIFWithImageView(QLabel* view, const QString& path);
    void stopShowGIF();
    void windowWillClose();

    // The controls, by their names in the form.
    QLabel* printerTypeLabel() const;
    QLabel* titleLabel() const;
    QLabel* printerImageView() const;
    QLabel* animatesImageView() const;
    VXButton* buyButton() const;
    QTextEdit* helpTextView() const;
    QLabel* colorLabel(int slot) const; // 1 to 4
    QLabel* percentageLabel(int slot) const;
    VXProgressView* progressView(int slot) const;
    QMovie* movie() const { return m_movie; }
    // The frame drawn around the animation; shown only with an animation.
    QWidget* animationFrame() const;

private:
    void awakeFromNib();
    std::string L(const std::string& key) const;

    ShowViewEnv m_env;
    std::unique_ptr<Ui::VXShowView> m_ui;
    std::optional<VXMessageModel> m_model;
    QPointer<QMovie> m_movie;
};

// The top-level window that holds the view; closing only hides it.
class VXStatusWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VXStatusWindow(ShowViewEnv env, QWidget* parent = nullptr);
    VXShowView* contentView() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VXShowView* m_view;
};

// What the watchers call (from any thread): the work goes to the main thread.
class VXShowViewModel final : public StatusWindow
{
public:
    explicit VXShowViewModel(VXStatusWindow* window, LogFn log)
        : m_window(window), m_log(std::move(log))
    {
    }
    VXStatusWindow* vxWindow() const { return m_window; }
    void ShowViewWithModel(const VXMessageModel& message) override;
    void CloseView() override { async_closeView(); }
    void async_closeView();
    // On the calling thread, which must be the main thread.
    void sync_closeView();

private:
    QPointer<VXStatusWindow> m_window;
    LogFn m_log;
};

} // namespace vx::statusmonitor
