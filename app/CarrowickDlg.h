#pragma once

#include "migration/MigrationRun.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <memory>

class CRunProgress;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The main window: the user names the source database file and the target
// folder, starts a run, answers the backup question and reads the result. The
// run works on a worker thread while the window keeps painting; the window
// stays open for further runs. GUI thread.
class CCarrowickDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CCarrowickDlg(QWidget* parent = nullptr);
    ~CCarrowickDlg() override;

    // What the window asks of the desktop and what it runs; tests replace
    // them so that nobody has to answer a dialog.
    std::function<QString(QWidget* owner)> m_pfnPickSourceFile; // empty text: cancelled
    std::function<void(QWidget* owner, QString& folder, const QString& title)>
        m_pfnBrowseForFolder;                                     // folder unchanged: cancelled
    std::function<void(MigrationRun& run)> m_pfnRunMigration;     // runs on the worker thread
    std::function<bool(const QString& htmlPath)> m_pfnOpenReport; // shows the run's report page; false: could not
    std::function<QString()> m_pfnSelfTestReportPath;             // where the self-test's report goes

    // The run the window owns: paths, backup folder, result text, busy flag.
    const MigrationRun& Run() const { return m_run; }

    // Refused while a run is under way, with a short notice in the window.
    void reject() override;

protected:
    // The commands of the system menu (SystemMenuChoice).
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void OnBnClickedSource();
    void OnBnClickedTarget();
    void OnBnClickedStart();
    void ShowAboutBox();
    // Opens the HTML page of the report whose JSON is at `jsonPath`; a page
    // that cannot be opened is said in a box with its path.
    void OpenReportPage(const QString& jsonPath);
    void AddAboutCommand();
    // The self-test, from the system menu (the context menu where there is
    // none): runs on a worker while the window paints, then says PASS or
    // FAIL in a box that opens its report.
    void AddSelfTestCommand();
    // Appends a command to the system menu (Windows: `id`, handled in
    // nativeEvent) or to the context menu (elsewhere: an action `name` that
    // calls `slot`).
    void AddWindowCommand(const QString& text, unsigned id, const char* name, void (CCarrowickDlg::*slot)());
    void RunSelfTestCommand();
    // Puts the window into or out of its running state: controls that would
    // start something are disabled, and the cursor follows m_bBusy.
    // Runs m_run on a worker thread while the window keeps its messages flowing.
    void RunOnWorker();
    void ShowRunning(bool running);

    MigrationRun m_run;
    QIcon m_hIcon;
    QPushButton* m_btnStart;
    QLineEdit* m_editSource;
    QPushButton* m_btnSource;
    QLineEdit* m_editTarget;
    QPushButton* m_btnTarget;
    QLabel* m_staticSource;
    QLabel* m_staticTarget;
    QProgressBar* m_progressRun;               // shown during a run only
    QLabel* m_staticProgress;                  // the run's one-line status, during a run only
    std::unique_ptr<CRunProgress> m_pProgress; // the run's observer that drives the two
    bool m_bRunning = false;                   // a run is under way, from the start button to its result
};
