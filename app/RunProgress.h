#pragma once

#include "stages/RunObserver.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QProgressBar;

// Shows a run's progress in the main window: a bar and a one-line status
// text. The run calls it on its worker thread; each event is handed to the
// GUI thread, which the window keeps pumping while it waits. Create it on the
// GUI thread.
class CRunProgress : public QObject, public CRunObserver
{
    Q_OBJECT

public:
    CRunProgress(QProgressBar* bar, QLabel* status);

    // A run begins: the bar and the text are shown from their start. GUI thread.
    void Begin();
    // The run is over: the bar and the text are reset and hidden, and events
    // of the run still under way to the GUI thread are dropped. GUI thread.
    void End();

    void OnPhase(RunPhase phase, int percent) override;
    void OnStage(RunStage stage) override;
    void OnHistoryProgress(const struct_history_progress& progress) override;
    void OnVerifyProgress(int done, int tables, const QString& tag) override;

private:
    // Applies one event on the GUI thread, unless the run is over by then.
    void Show(int value, int maximum, const QString& text);

    QPointer<QProgressBar> m_progressRun;
    QPointer<QLabel> m_staticProgress;
    bool m_bActive = false; // GUI thread only
};
