// The installing sequence without widgets: puts the chosen USB printer on
// the chosen wireless network through the access manager. It wakes the
// printer, asks for its Wi-Fi capability when the product configuration
// says so, sends the settings while the progress climbs, then asks for the
// printer's address until it reports one (at most seven times, two seconds
// apart), and ends with the outcome the installing screen shows. Every step
// runs on the main thread; every pause is a timer of the given source, so a
// test runs the whole sequence on a fake clock.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "tools/foundation/BaseClass/vxtimer.h"
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

namespace vx::wifisetup {

class VXManager;

class VXInstallingViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
public:
    enum class State
    {
        Idle,      // no sequence yet
        Waking,    // the wake-up is out
        Checking,  // the capability query is out
        Sending,   // the settings are out (and, when accepted, their settle time)
        Polling,   // asking for the address (attempt())
        Succeeded, // final: the printer has its address
        Failed,    // final: outcome() says which failure
        Cancelled, // final: stopped by cancel()
    };
    Q_ENUM(State)

    // What the screen shows at the end.
    enum class Outcome
    {
        None,
        Success,
        NoWifiModule,     // capability status 0xFFFE
        WifiFault,        // capability status 0xFFFD
        CapabilityFailed, // any other capability answer, or no way to configure the model
        InterfaceOff,     // capability status 0xFFFB: the printer's network is off
        SettingsFailed,   // route 0: no reply to the settings
        ConfigRefused,    // route 4: the printer did not take the settings
        NoAddress,        // route 5: seven queries without an address
    };
    Q_ENUM(Outcome)

    // The manager must outlive the model; timers null for the system's.
    VXInstallingViewModel(VXManager* manager, foundation::VXTimerSource* timers = nullptr,
                          QObject* parent = nullptr);
    ~VXInstallingViewModel() override;

    // Starts a new sequence for the printer and network (cancelling one that
    // runs). The printer's ip receives the address found.
    void start(std::shared_ptr<VXPrinter> printer, std::shared_ptr<VXWiFi> wifi);
    // Stops the running sequence: no further exchange starts, answers still
    // on their way are dropped, the progress stops where it is, and the close
    // guard asks again (0). Nothing when no sequence runs.
    void cancel();

    State state() const { return m_state; }
    Outcome outcome() const { return m_outcome; }
    int progress() const { return m_progress; }
    // The progress timer runs (a tick every 0.2 s while the settings are out).
    bool progressRunning() const;
    // The number of the address query under way (0 to 6).
    std::int64_t attempt() const { return m_attempt; }
    bool running() const;
    // The capability error number of the failure screen (0, 1 or 3) for the
    // capability outcomes.
    static quint64 CapabilityError(Outcome outcome);

    static constexpr int kMaxAddressQueries = 7;
    static constexpr std::int64_t kRetryPauseMs = 2000;
    static constexpr std::int64_t kProgressTickMs = 200;

signals:
    void stateChanged(VXInstallingViewModel::State state);
    void progressChanged(int progress);
    // The sequence ended: the screen to show. Failures of the routes arrive
    // in a later turn of the event loop, after the step that ended them.
    void finished(VXInstallingViewModel::Outcome outcome);
    // A text for the user (a key of the string tables) with a log level of
    // foundation::LogFlag: why the settings were not taken.
    void userMessage(int level, const QString& key);

private:
    // Steps of the sequence.
    void ff_config();
    void confingWiFiStart();
    void vx_sendConfigWIFIACL();
    void getNetConfigWithTime(std::int64_t n);
    void ff_getNetConfigWithTime(std::int64_t n, quint64 tag);
    void ff_gotoNextWith(const std::string& ip);
    void gotoNext();
    void closeTimer(int route, Outcome outcome);
    void showErrorView(Outcome outcome);
    void showInterfaceOff();
    // Ends before anything was sent: closing quits at once, the bar is empty.
    void EndBeforeSending(Outcome outcome);

    void SetState(State state);
    void SetProgress(int progress);
    void Tick();
    void StopTimers();
    // A callback that runs only while this model lives and this sequence is
    // the current one.
    template <typename F> auto Guarded(F f);

    VXManager* m_manager;
    foundation::VXTimer* m_progressTimer;
    foundation::VXTimer* m_retryTimer;
    std::shared_ptr<VXPrinter> m_printer;
    std::shared_ptr<VXWiFi> m_wifi;
    State m_state = State::Idle;
    Outcome m_outcome = Outcome::None;
    int m_progress = 0;
    int m_counter = 0;       // the progress timer's counter
    unsigned m_sequence = 0; // bumped by each start and by cancel
    std::int64_t m_attempt = 0;
    std::int64_t m_retryNext = 0; // the query the retry timer starts
    quint64 m_retryTag = 0;       // and the reason it is shown with in the log
};

} // namespace vx::wifisetup
