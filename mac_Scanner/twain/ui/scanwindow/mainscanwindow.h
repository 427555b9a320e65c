// The scan window: the preview pane with its tools, rulers and size line,
// the basic, advanced and image-adjustment tabs, the save box that folds,
// and Preview and Scan. Built from mainscanwindow.ui; it shows its
// controller's properties and forwards the user's actions to it, and holds
// no logic of its own. Right to left for Arabic and Hebrew (Qt mirrors the
// layouts), except the preview and the curves, which are pictures.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"
#include "mac_Scanner/twain/ui/scanwindow/portwindowmodel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;

namespace Ui {
class VXQD7176_MainScanWindow;
}

namespace vx::twain {

class PreviewScrollView;
class VXQD7176_PreviewContent;

class VXQD7176_MainScanWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VXQD7176_MainScanWindow(MainScanDeps deps = {}, QWidget* parent = nullptr);
    ~VXQD7176_MainScanWindow() override;

    VXQD7176_MainScanController& controller() { return *m_controller; }
    // Shows the window; the first time runs the set-up (the device is
    // looked up, the sample picture shown).
    void showWindow();

    PreviewScrollView* previewScrollView() const;
    VXQD7176_PreviewContent* previewContent() const;

    // The host closes the window (it disables the source): the quick
    // setting shown takes the window's state first.
    void closeByHost();
    // The port window's deps adjusted before it opens (the tests' browser,
    // probes and resolver).
    void setPortWindowDeps(std::function<void(PortWindowDeps*)> adjust)
    {
        m_portDeps = std::move(adjust);
    }

public slots:
    // The connection button: the port window, modal.
    void showPortWindow();
    // The detail button: the quick-setting detail window, modal.
    void detail();

signals:
    // The user closed the window (not while a scan runs); the host has been
    // asked to close the source.
    void userClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpTexts();
    void BindScanSettings();
    void BindPreview();
    void BindPanels();
    void BindLayout();
    void ShowItems(QComboBox* box, const QList<bool>& shown);
    void ShowSizeLine();
    void ShowSaveButton(int state);
    void ShowFold(int height);
    void ShowTab(int tab);
    void ShowPanel(int panel);
    void ShowCurves();
    void ShowPanelValues();
    void ShowTools(int chosen);
    void ShowRulers();
    void ShowFills();
    void BindQuickSettings();
    void BindCardScan();
    void ShowCardTab(int tab);

    std::unique_ptr<Ui::VXQD7176_MainScanWindow> m_ui;
    std::unique_ptr<VXQD7176_MainScanController> m_controller;
    std::unique_ptr<PreviewViewPort> m_viewPort;
    TextEnv m_env;
    bool m_rightToLeft = false;
    bool m_shown = false;
    std::function<void(PortWindowDeps*)> m_portDeps;
};

} // namespace vx::twain
