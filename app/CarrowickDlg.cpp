#include "app/CarrowickDlg.h"

#include "app/AboutDlg.h"
#include "app/ControlIds.h"
#include "app/DialogUnits.h"
#include "app/InWindowNotice.h"
#include "app/Pickers.h"
#include "app/ProgramIcons.h"
#include "app/QtUserNotices.h"
#include "app/RunProgress.h"
#include "app/SystemMenu.h"
#include "app/WaitThreadPumping.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "migration/ReportFiles.h"
#include "migration/RunChecks.h"
#include "migration/SelfTest.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/UserNotices.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace
{
// System commands of the window's own entries (Windows' system menu).
constexpr unsigned kIdmAboutBox = 0x0010; // the About box
constexpr unsigned kIdmSelfTest = 0x0020; // the self-test

// A refusal before a run ends in this line: a box that says a backup failed
// must not leave the user thinking that the files changed.
void ShowRefusal(const QString& text)
{
    ShowMessageBox(text + QStringLiteral("\r\n未做任何更改，迁移尚未开始。"));
}

// The notice a close request gets while a run is under way; it goes when the
// run ends, since the result box then says the opposite.
const QString kRunningNotice = QStringLiteral("数据迁移正在进行，请等待迁移结束后再关闭窗口。");

QLineEdit* MakePathEdit(QWidget* parent, const char* id, const QRect& rect)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setReadOnly(true);
    edit->setGeometry(rect);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* id, const QString& text, const QRect& rect)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setGeometry(rect);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The template's widths were measured with 宋体; a stand-in face may run a
    // few pixels wider, and a label must never cut its text.
    QRect fitted = rect;
    fitted.setWidth(std::max(rect.width(), label->fontMetrics().horizontalAdvance(text)));
    label->setGeometry(fitted);
    return label;
}
} // namespace

CCarrowickDlg::CCarrowickDlg(QWidget* parent)
    : QDialog(parent), m_pfnPickSourceFile(PickSourceFile), m_pfnBrowseForFolder(BrowseForFolder),
      m_pfnRunMigration(RunMigration),
      m_pfnOpenReport([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      m_pfnSelfTestReportPath(
          [] { return TakeDefaultReportPath(CurrentLocalTime(), QStringLiteral("Carrowick_selftest_")); }),
      m_hIcon(ProgramIcon())
{
    setObjectName(QStringLiteral("102"));
    // A window of its own (taskbar button) with a caption and a close box,
    // neither minimise nor maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("数据迁移工具"));
    setFont(DialogFont());
    const CDialogUnits units(font());
    // Taller than the controls need, by the room of the run's progress bar and
    // status line below the start button.
    setFixedSize(units.X(383), units.Y(186));

    m_btnStart = MakeButton(this, kIdOk, QStringLiteral("开始迁移"), units.Rect(123, 128, 122, 24));
    m_btnStart->setDefault(true);
    m_editSource = MakePathEdit(this, kIdcSourceEdit, units.Rect(8, 42, 310, 14));
    m_btnSource = MakeButton(this, kIdcSourceButton, QStringLiteral("源文件"), units.Rect(326, 43, 50, 14));
    m_editTarget = MakePathEdit(this, kIdcTargetEdit, units.Rect(8, 91, 310, 14));
    m_btnTarget = MakeButton(this, kIdcTargetButton, QStringLiteral("目标路径"), units.Rect(326, 90, 50, 14));
    m_staticSource = MakeLabel(
        this, "staticSource", QStringLiteral("数据监测系统(GSP/GMP版本 导出的数据库文件)"), units.Rect(7, 24, 169, 8));
    m_staticTarget = MakeLabel(this,
                               "staticTarget",
                               QStringLiteral("数据监测系统(2021版本 软件安装目录下的database文件夹)"),
                               units.Rect(9, 72, 213, 8));
    m_progressRun = new QProgressBar(this);
    m_progressRun->setObjectName(QStringLiteral("progress"));
    m_progressRun->setGeometry(units.Rect(8, 160, 368, 9));
    m_progressRun->setTextVisible(false);
    m_staticProgress = MakeLabel(this, "staticProgress", QString(), units.Rect(8, 172, 368, 9));
    m_pProgress = std::make_unique<CRunProgress>(m_progressRun, m_staticProgress);
    m_pProgress->End();
    m_run.m_pObserver = m_pProgress.get();
    // Every run that succeeds is read back and checked; the check only reads.
    m_run.m_bVerify = true;
    setTabOrder(m_btnStart, m_editSource);
    setTabOrder(m_editSource, m_btnSource);
    setTabOrder(m_btnSource, m_editTarget);
    setTabOrder(m_editTarget, m_btnTarget);
    m_btnStart->setFocus();

    connect(m_btnSource, &QPushButton::clicked, this, &CCarrowickDlg::OnBnClickedSource);
    connect(m_btnTarget, &QPushButton::clicked, this, &CCarrowickDlg::OnBnClickedTarget);
    connect(m_btnStart, &QPushButton::clicked, this, &CCarrowickDlg::OnBnClickedStart);

    // The About command stays the last of the menu.
    AddSelfTestCommand();
    AddAboutCommand();
    setWindowIcon(m_hIcon);
}

CCarrowickDlg::~CCarrowickDlg() = default;

void CCarrowickDlg::AddAboutCommand()
{
    const QString text = LoadMessageText(101);
    if (text.isEmpty())
        return;
    AddWindowCommand(text, kIdmAboutBox, "about", &CCarrowickDlg::ShowAboutBox);
    // F1 everywhere; it works while the focus is on any control. Where the
    // system menu holds the command, the key gets an action of its own.
    auto* about = findChild<QAction*>(QStringLiteral("about"), Qt::FindDirectChildrenOnly);
    if (!about) {
        about = new QAction(text, this);
        about->setObjectName(QStringLiteral("about"));
        connect(about, &QAction::triggered, this, &CCarrowickDlg::ShowAboutBox);
        addAction(about);
    }
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    if (HasSystemMenu())
        return;
    // Without a system menu, a small button beside the start button shows
    // the command; the window's context menu holds it too.
    const CDialogUnits units(font());
    auto* button = MakeButton(this, "aboutButton", QStringLiteral("关于"), units.Rect(326, 133, 50, 14));
    button->setToolTip(QStringLiteral("关于 Carrowick (F1)"));
    connect(button, &QPushButton::clicked, this, &CCarrowickDlg::ShowAboutBox);
    setTabOrder(m_btnTarget, button);
}

void CCarrowickDlg::AddSelfTestCommand()
{
    AddWindowCommand(QStringLiteral("自检(&S)..."), kIdmSelfTest, "selfTest", &CCarrowickDlg::RunSelfTestCommand);
}

void CCarrowickDlg::AddWindowCommand(const QString& text, unsigned id, const char* name, void (CCarrowickDlg::*slot)())
{
    AddSystemMenuCommand(*this, text, id, name, [this, slot] { (this->*slot)(); });
}

bool CCarrowickDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    switch (SystemMenuChoice(message)) {
    case kIdmAboutBox:
        ShowAboutBox();
        break;
    case kIdmSelfTest:
        RunSelfTestCommand();
        break;
    default:
        return QDialog::nativeEvent(eventType, message, result);
    }
    *result = 0;
    return true;
}

void CCarrowickDlg::RunSelfTestCommand()
{
    if (m_bRunning)
        return;
    ShowRunning(true);
    SelfTestResult result;
    std::unique_ptr<QThread> worker(
        QThread::create([&result] { result = RunSelfTest(QDir::tempPath(), ProgramFilePath()); }));
    worker->start();
    WaitThreadPumping(*worker);
    worker.reset();
    ShowRunning(false);

    QString text = result.Passed() ? QStringLiteral("自检通过（PASS）：%1 项检查全部通过").arg(result.checks.size())
                                   : QStringLiteral("自检未通过（FAIL）：");
    for (const struct_self_check& check : result.checks) {
        if (!check.passed)
            text += QStringLiteral("\r\n") + check.name + QStringLiteral("：") + check.detail;
    }
    const QString path = m_pfnSelfTestReportPath();
    QString error;
    if (!WriteReportPair(path, SelfTestJson(result), SelfTestHtml(result), error)) {
        ReleaseReportPath(path);
        ShowMessageBox(text + QStringLiteral("\r\n") + error);
        return;
    }
    if (ShowMessageBox(text, NoticeButtons::OkOpenReport) == NoticeAnswer::OpenReport)
        OpenReportPage(path);
}

void CCarrowickDlg::OpenReportPage(const QString& jsonPath)
{
    const QString page = QDir::toNativeSeparators(ReportHtmlPath(jsonPath));
    // Without a program for web pages the user still needs to know where it is.
    if (!m_pfnOpenReport(page))
        ShowMessageBox(QStringLiteral("无法打开迁移报告：没有找到可以显示网页的程序。\r\n报告文件：%1").arg(page));
}

void CCarrowickDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

void CCarrowickDlg::OnBnClickedSource()
{
    const QString path = m_pfnPickSourceFile(this);
    if (path.isEmpty())
        return;
    m_editSource->setText(path);
    // On to the next step, so that Enter does not reopen the picker.
    m_btnTarget->setFocus();
}

void CCarrowickDlg::OnBnClickedTarget()
{
    // Starting from an empty text, a cancelled picker empties the field.
    QString folder;
    m_pfnBrowseForFolder(this, folder, QStringLiteral("选择2021版本的database文件夹"));
    m_editTarget->setText(folder);
    if (!folder.isEmpty())
        m_btnStart->setFocus();
}

void CCarrowickDlg::OnBnClickedStart()
{
    const QString source = m_editSource->text();
    const QString target = m_editTarget->text();
    if (source.isEmpty()) {
        ShowMessageBox(LoadMessageText(109));
        return;
    }
    if (target.isEmpty()) {
        ShowMessageBox(LoadMessageText(110));
        return;
    }
    // Refused before the backup question: nothing is worth asking about then.
    if (const RunRefusal refusal = CheckRunFiles(source, target, QString()); refusal.Refused()) {
        ShowRefusal(RefusalText(refusal));
        return;
    }
    m_run.m_strBackupDir.clear();
    const NoticeAnswer backup = UserNotices().MessageBox(LoadMessageText(114), QString(), NoticeButtons::YesNo);
    // Closing the question is no answer: a run cannot be undone, so it needs a
    // deliberate Yes or No.
    if (backup == NoticeAnswer::Dismissed)
        return;
    if (backup == NoticeAnswer::Yes) {
        m_pfnBrowseForFolder(this, m_run.m_strBackupDir, QStringLiteral("选择备份文件夹"));
        if (m_run.m_strBackupDir.isEmpty()) {
            ShowRefusal(LoadMessageText(116));
            return;
        }
        // A folder that cannot take the copies would fail only after the
        // opens, which may already have encrypted the source in place.
        if (const RunRefusal refusal = CheckRunFiles(source, target, m_run.m_strBackupDir); refusal.Refused()) {
            ShowRefusal(RefusalText(refusal));
            return;
        }
    }
    m_run.m_strSource = source;
    m_run.m_strTarget = target;
    m_run.m_bTakeOver = false;
    RunOnWorker();
    // Another source's interrupted migration stopped the run: this export
    // may be the same site exported again. The user decides whether it
    // finishes that migration or everything stays as it is.
    if (!m_run.m_strInterruptedSource.isEmpty() &&
        UserNotices().MessageBox(
            FormatText(LoadMessageText(143), {m_run.m_strInterruptedSource, QDir::toNativeSeparators(source)}),
            QString(),
            NoticeButtons::YesNo) == NoticeAnswer::Yes) {
        m_run.m_bTakeOver = true;
        RunOnWorker();
        m_run.m_bTakeOver = false;
    }
    if (!m_run.m_strResult.isEmpty()) {
        // With a report on disk, the result box offers to open its page.
        if (m_run.m_strReportWritten.isEmpty()) {
            ShowMessageBox(ShownRunResult(m_run));
        } else if (ShowMessageBox(ShownRunResult(m_run), NoticeButtons::OkOpenReport) == NoticeAnswer::OpenReport) {
            OpenReportPage(m_run.m_strReportWritten);
        }
        WriteRunLog(QStringLiteral("import"), m_run.m_strResult);
    }
}

void CCarrowickDlg::RunOnWorker()
{
    m_run.m_bBusy = 1;
    ShowRunning(true);
    m_pProgress->Begin();

    // Created first and started afterwards, once everything it reads is set.
    std::unique_ptr<QThread> worker(QThread::create([this] { m_pfnRunMigration(m_run); }));
    worker->start();
    WaitThreadPumping(*worker);
    worker.reset();

    m_pProgress->End();
    ShowRunning(false);
}

void CCarrowickDlg::ShowRunning(bool running)
{
    m_bRunning = running;
    // A close refused while the work went on has had its answer.
    if (!running)
        CInWindowNotice::DismissIn(this, kRunningNotice);
    for (QPushButton* button : {m_btnStart, m_btnSource, m_btnTarget})
        button->setEnabled(!running);
    // The run clears m_bBusy when it ends; the cursor follows the flag. The
    // path fields carry a cursor of their own, so they get it too.
    const bool busy = m_run.m_bBusy != 0;
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    for (QLineEdit* edit : {m_editSource, m_editTarget})
        edit->setCursor(busy ? Qt::WaitCursor : Qt::IBeamCursor);
}

void CCarrowickDlg::reject()
{
    if (m_bRunning) {
        // Closing now would abandon the run in the middle of a batch.
        CInWindowNotice::ShowIn(this, ProgramName(), kRunningNotice, kBalloonTimeoutMs);
        return;
    }
    QDialog::reject();
}
