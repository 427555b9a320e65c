// The scan window's closing and its ID-card scan tab.
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"

#include "mac_Scanner/twain/dslog.h"

#include <QCoreApplication>
#include <QThread>

namespace vx::twain {

namespace {

// Where the scan thread's turn-over question is answered: an object of the
// windows' thread that lives as long as the process, so a question asked
// after the window has gone finds someone to say Cancel.
class TurnOverRelay final : public QObject
{
public:
    static TurnOverRelay& instance()
    {
        // Made on the windows' thread (the first ID-card scan starts there);
        // never deleted, since a scan thread may still reach it.
        static TurnOverRelay* relay = new TurnOverRelay;
        return *relay;
    }

    // Blocks the calling (scan) thread until the windows' thread has asked
    // the question; false when the window is gone meanwhile.
    bool ask(const std::weak_ptr<std::function<bool()>>& question)
    {
        bool answer = false;
        const auto run = [&answer, question] {
            if (const auto q = question.lock(); q && *q)
                answer = (*q)();
        };
        if (QThread::currentThread() == thread())
            run();
        else
            QMetaObject::invokeMethod(this, run, Qt::BlockingQueuedConnection);
        return answer;
    }
};

} // namespace

// ---- closing ----

bool VXQD7176_MainScanController::windowShouldClose()
{
    return ScanWindowShouldClose(isScanning().load() != 0, m_deps.close);
}

void VXQD7176_MainScanController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_quick->saveOnClose();
    m_scanPoll.stop();
    m_cardScanPoll.stop();
    m_turnOver.reset();
}

// ---- the ID-card scan ----

void VXQD7176_MainScanController::imageScan() { setScanTab(0); }

void VXQD7176_MainScanController::cardScan() { setScanTab(1); }

void VXQD7176_MainScanController::modalSetting() { setCardTab(0); }

void VXQD7176_MainScanController::cardBaseSetting() { setCardTab(1); }

void VXQD7176_MainScanController::radio_IDCardMode(int tag)
{
    const int mode = tag < 0 ? IDCard_Mode() : tag;
    // 1, 2 and 3 are layouts of their own; anything else shows layout 0.
    setIDCard_Mode(mode >= 1 && mode <= 3 ? mode : 0);
}

void VXQD7176_MainScanController::setTurnOverQuestion(std::function<bool()> question)
{
    m_turnOver = std::make_shared<std::function<bool()>>(std::move(question));
}

void VXQD7176_MainScanController::IDCardModeScan()
{
    std::atomic<int>& flag = isScanning();
    int idle = 0;
    if (!flag.compare_exchange_strong(idle, 1))
        return; // a preview or a scan runs
    if (!m_deps.startCardScan) {
        flag = 0;
        return;
    }
    setCardScanEnabled(false);
    TurnOverRelay& relay = TurnOverRelay::instance();
    std::weak_ptr<std::function<bool()>> question = m_turnOver;
    const auto ask = [&relay, question] { return relay.ask(question); };
    if (m_deps.startCardScan(IDCard_Mode(), ask, &flag) != 0 || flag.load() == 0) {
        flag = 0;
        setCardScanEnabled(true);
        emit cardScanEnded();
        return;
    }
    m_cardScanPoll.start();
}

void VXQD7176_MainScanController::WaitForCardScanEnd()
{
    if (isScanning().load() != 0)
        return;
    m_cardScanPoll.stop();
    setCardScanEnabled(true);
    emit cardScanEnded();
}

} // namespace vx::twain
