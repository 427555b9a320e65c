// What a scan progress window shows and what its Cancel button does, without
// any widget: the percentage text ("ProgressPrefix", the whole percent,
// "ProgressSuffix"), the page text of a merge scan ("Page:" and the number),
// the Cancel button's title and state, and the cancel request to the window's
// owner. The progress window of a panel scan and the merge-scan window (which
// adds the page and knows whether it waits for the next page) show one each.
#pragma once

#include <QObject>
#include <QString>

#include "mac_Scanner/ica/windows/moduletexts.h"
#include "mac_Scanner/ica/windows/scanowner.h"

namespace vx::icawindows {

class ScanProgressModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString pageText READ pageText NOTIFY changed)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY changed)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY changed)
    Q_PROPERTY(bool isWaitingForNextPage READ isWaitingForNextPage WRITE setIsWaitingForNextPage
                   NOTIFY changed)

public:
    enum class Kind
    {
        Progress, // a panel scan
        Merge,    // a merge scan: pages counted, a wait between them
    };

    ScanProgressModel(Kind kind, ModuleTexts texts, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    const ModuleTexts& texts() const { return m_texts; }

    // The owner the Cancel button tells (not owned; null: Cancel does nothing).
    void setScanOwner(ScanOwner* owner) { m_owner = owner; }
    ScanOwner* scanOwner() const { return m_owner; }

    // The window as it starts: 0 percent, "Cancel" enabled; a merge window
    // also page 1 and not waiting.
    void reset();
    // The percentage, truncated to a whole number in the text.
    void setDoubleValue(double percent);
    void setPageValue(int page);
    void setIsWaitingForNextPage(bool waiting);

    // The Cancel button (and the window's close box): with an owner, the
    // button becomes "Waiting..." and disabled, and the owner is told to
    // cancel: a merge window waiting for its next page by
    // cancelScaningBySendingMessage, every other case by cancelScaning.
    void cancleScan();
    // The same title and state without a cancel (with an owner only).
    void disableCancelButton();

    int percent() const { return m_percent; }
    double value() const { return m_value; }
    QString percentText() const;
    QString pageText() const;
    int page() const { return m_page; }
    QString cancelTitle() const { return m_cancelTitle; }
    bool cancelEnabled() const { return m_cancelEnabled; }
    bool isWaitingForNextPage() const { return m_waiting; }

signals:
    void changed();

private:
    void Disable();

    Kind m_kind;
    ModuleTexts m_texts;
    ScanOwner* m_owner = nullptr;
    double m_value = 0;
    int m_percent = 0;
    int m_page = 1;
    bool m_waiting = false;
    QString m_cancelTitle;
    bool m_cancelEnabled = true;
};

} // namespace vx::icawindows
