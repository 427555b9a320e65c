/*
 * Holds the numbers, flags and button title of a progress window and emits changed after each
 * update, so that a view need only read the getters again. A cancel goes from here to the owner, a
 * plain pointer that must stay valid while it is set.
 */
#include "mac_Scanner/ica/windows/progressmodel.h"

#include <cmath>

namespace vx::icawindows {

ScanProgressModel::ScanProgressModel(Kind kind, ModuleTexts texts, QObject* parent)
    : QObject(parent), m_kind(kind), m_texts(std::move(texts))
{
    reset();
}

void ScanProgressModel::reset()
{
    m_value = 0;
    m_percent = 0;
    m_cancelTitle = m_texts.text(QStringLiteral("Cancel"));
    m_cancelEnabled = true;
    // The owner survives a reset.
    if (m_kind == Kind::Merge) {
        m_waiting = false;
        m_page = 1;
    }
    emit changed();
}

void ScanProgressModel::setDoubleValue(double percent)
{
    // The raw value is kept even when it is NaN or infinite, while the whole percent then becomes
    // 0; 99.9 gives 99.
    m_value = percent;
    // Truncated, as "%d" of the whole percent shows it.
    m_percent = std::isfinite(percent) ? int(percent) : 0;
    emit changed();
}

void ScanProgressModel::setPageValue(int page)
{
    m_page = page;
    emit changed();
}

void ScanProgressModel::setIsWaitingForNextPage(bool waiting)
{
    m_waiting = waiting;
    emit changed();
}

QString ScanProgressModel::percentText() const
{
    return m_texts.text(QStringLiteral("ProgressPrefix")) + QString::number(m_percent) +
           m_texts.text(QStringLiteral("ProgressSuffix"));
}

QString ScanProgressModel::pageText() const
{
    return m_texts.text(QStringLiteral("Page:")) + QLatin1Char(' ') + QString::number(m_page);
}

void ScanProgressModel::Disable()
{
    m_cancelTitle = m_texts.text(QStringLiteral("Waiting..."));
    m_cancelEnabled = false;
    emit changed();
}

void ScanProgressModel::cancleScan()
{
    if (!m_owner)
        return;
    // The state changes first, so an owner that reads the model during its cancel call finds the
    // button already disabled.
    Disable();
    if (m_kind == Kind::Merge && m_waiting)
        m_owner->cancelScaningBySendingMessage();
    else
        m_owner->cancelScaning();
}

void ScanProgressModel::disableCancelButton()
{
    if (m_owner)
        Disable();
}

} // namespace vx::icawindows
