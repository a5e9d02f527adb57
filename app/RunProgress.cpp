#include "app/RunProgress.h"

#include "migration/ProgressText.h"

#include <QLabel>
#include <QProgressBar>

namespace
{
// The bar's steps across the whole history import.
constexpr int kBarSteps = 1000;
} // namespace

CRunProgress::CRunProgress(QProgressBar* bar, QLabel* status) : m_progressRun(bar), m_staticProgress(status) {}

void CRunProgress::Begin()
{
    m_bActive = true;
    Show(0, 0, QString());
}

void CRunProgress::End()
{
    m_bActive = false;
    if (m_progressRun) {
        m_progressRun->setRange(0, kBarSteps);
        m_progressRun->reset();
        m_progressRun->hide();
    }
    if (m_staticProgress) {
        m_staticProgress->clear();
        m_staticProgress->hide();
    }
}

void CRunProgress::OnPhase(RunPhase phase, int percent)
{
    // A copy of known size fills the bar; anything else keeps it busy.
    const QString text = ProgressText(phase, percent);
    const int maximum = percent < 0 ? 0 : 100;
    const int value = percent < 0 ? 0 : percent;
    QMetaObject::invokeMethod(
        this, [this, value, maximum, text] { Show(value, maximum, text); }, Qt::QueuedConnection);
}

void CRunProgress::OnStage(RunStage stage)
{
    // The configuration stages take a moment each: the bar only says the run
    // is alive (a range of 0 makes it a busy bar) until the history counts.
    const QString text = ProgressText(stage);
    QMetaObject::invokeMethod(
        this, [this, text] { Show(0, 0, text); }, Qt::QueuedConnection);
}

void CRunProgress::OnHistoryProgress(const struct_history_progress& progress)
{
    // Devices done, plus the share of the current one its rows estimate gives.
    double share = 0;
    if (progress.rows_estimate > 0)
        share = qMin(1.0, static_cast<double>(progress.rows_done) / static_cast<double>(progress.rows_estimate));
    const int value =
        progress.devices > 0 ? static_cast<int>((progress.device - 1 + share) * kBarSteps / progress.devices) : 0;
    const QString text = ProgressText(progress);
    QMetaObject::invokeMethod(
        this, [this, value, text] { Show(value, kBarSteps, text); }, Qt::QueuedConnection);
}

void CRunProgress::OnVerifyProgress(int done, int tables, const QString& tag)
{
    const int value = tables > 0 ? done * kBarSteps / tables : 0;
    const QString text = ProgressText(done, tables, tag);
    QMetaObject::invokeMethod(
        this, [this, value, text] { Show(value, kBarSteps, text); }, Qt::QueuedConnection);
}

void CRunProgress::Show(int value, int maximum, const QString& text)
{
    if (!m_bActive)
        return;
    if (m_progressRun) {
        m_progressRun->setRange(0, maximum);
        m_progressRun->setValue(value);
        m_progressRun->show();
    }
    if (m_staticProgress) {
        m_staticProgress->setText(text);
        m_staticProgress->show();
    }
}
