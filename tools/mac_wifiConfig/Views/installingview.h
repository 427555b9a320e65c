// VXInstallingView: the screen that puts the chosen USB printer on the chosen
// wireless network while a progress bar runs. It wakes the printer, asks for
// its Wi-Fi capability when the product configuration says so, sends the
// settings, then asks for the printer's address until it reports one (at
// most seven times, two seconds apart), and ends on the success screen or a
// failure screen. Every step runs on the main thread; every pause is a timer
// of the main queue.
#pragma once

#include <QLabel>

#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_wifiConfig/Views/resultviews.h"
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

namespace Ui {
class InstallingView;
}

namespace vx::wifisetup {

class MainQueue;
class VXManager;

class VXInstallingView : public foundation::VXView
{
    Q_OBJECT
public:
    VXInstallingView(VXManager* manager, MainQueue* queue, QWidget* parent = nullptr);
    ~VXInstallingView() override;

    std::shared_ptr<VXPrinter> printer;
    std::shared_ptr<VXWiFi> wifi;
    foundation::VXProgressView* progressView;
    QLabel* title;
    VXCompleteView* completeView = nullptr;
    VXFailedView* failedView = nullptr;
    VXConfigFailedView* configFailedView = nullptr;

    void viewDidApear() override;
    // Steps of the sequence.
    void ff_config();
    void confingWiFiStart();
    void vx_sendConfigWIFIACL();
    void getNetConfigWithTime(std::int64_t n);
    void ff_getNetConfigWithTime(std::int64_t n, quint64 tag);
    void ff_gotoNextWith(const std::string& ip);
    void gotoNext();
    void closeTimer(int route);
    void showErrorView(quint64 error);
    void showInterfaceOff();

    // The progress timer runs (0.2 s ticks).
    bool timerRunning() const { return m_timerRunning; }

    static constexpr int kMaxAddressQueries = 7;
    static constexpr std::int64_t kRetryPauseMs = 2000;
    static constexpr std::int64_t kProgressTickMs = 200;

private:
    void StartProgressTimer();
    void StopProgressTimer();

    std::unique_ptr<Ui::InstallingView> m_ui;
    void Tick(unsigned generation);
    // A callback that runs only while this screen lives and this appearance's
    // sequence is current.
    template <typename F> auto Guarded(F f);

    VXManager* m_manager;
    MainQueue* m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    unsigned m_sequence = 0; // bumped by each appearance
    unsigned m_timerGen = 0; // bumped when the progress timer starts or stops
    bool m_timerRunning = false;
    quint64 m_counter = 0; // the progress timer's counter
};

} // namespace vx::wifisetup
