/*
 * Drives the migration window through its own buttons, with the file and folder pickers, the
 * message boxes, the run log and, where a test needs it, the run itself replaced by recorders. A
 * click on the start button returns only when the whole run is over, so answers have to be queued
 * before the click and results are read after it. The run works on another thread while the window
 * goes on handling events, which the tests of a run in progress use by pairing a zero timer with
 * semaphores. A few tests at the end of the chain build the progress display or the About box
 * alone, without the window.
 */
#include "app/CarrowickDlg.h"
#include "app/ControlIds.h"

#include "app/AboutDlg.h"
#include "app/DialogUnits.h"
#include "app/InWindowNotice.h"
#include "app/QtUserNotices.h"
#include "app/RunProgress.h"
#include "messages/Messages.h"
#include "migration/ReportFiles.h"
#include "stages/RunObserver.h"
#include "support/RecordingNotices.h"
#include "support/RecordingRunLog.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"

#include "ModalWatcher.h"
#include "PressMouse.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#undef MessageBox
#endif

namespace
{
class MainWindowTest : public ::testing::Test
{
protected:
    // Puts the test's own functions behind the window's hooks for the two pickers and the run, so
    // no desktop dialog opens for a path.
    void SetUp() override
    {
        // takeFirst() needs a non-empty list, so a test has to supply one answer for each time it
        // expects the picker to open, a cancelled one included.
        m_dlg.m_pfnPickSourceFile = [this](QWidget* owner) {
            m_owners.append(owner);
            return m_pickedFiles.takeFirst();
        };
        // The folder goes in and out through the same argument: it is noted as the window gave it,
        // then overwritten only by a non-empty answer. A cancelled pick therefore hands the window
        // its own starting text back.
        m_dlg.m_pfnBrowseForFolder = [this](QWidget* owner, QString& folder, const QString& title) {
            m_owners.append(owner);
            m_folderTitles.append(title);
            m_foldersGiven.append(folder);
            const QString picked = m_pickedFolders.takeFirst();
            if (!picked.isEmpty())
                folder = picked;
        };
        // Called on the worker thread. The paths and the busy flag are copied before the run step
        // starts, because the step changes the run; tests read m_runsSeen once the click has
        // returned.
        m_dlg.m_pfnRunMigration = [this](MigrationRun& run) {
            m_runsSeen.append({run.m_strSource, run.m_strTarget, run.m_strBackupDir, run.m_bBusy.load()});
            if (m_pfnRunStep)
                m_pfnRunStep(run);
            else
                RunMigration(run);
        };
    }

    // Looks the button up by object name; the result is nullptr when the window has no push button
    // of that name.
    QPushButton* Button(const char* id) { return m_dlg.findChild<QPushButton*>(QString::fromLatin1(id)); }
    // The window's action of the About box, or nullptr.
    QAction* AboutAction()
    {
        // The action is found by its text, message 101, so the search follows the message table
        // and not a name given to the action.
        for (QAction* action : m_dlg.actions()) {
            if (action->text() == LoadMessageText(101))
                return action;
        }
        return nullptr;
    }
    QLineEdit* Edit(const char* id) { return m_dlg.findChild<QLineEdit*>(QString::fromLatin1(id)); }

    // Fills both path fields through their pickers.
    void PickPaths(const QString& source, const QString& target)
    {
        // Each answer is appended just before its click, since the click runs the picker before it
        // returns. An empty path here acts as a cancelled pick.
        m_pickedFiles.append(source);
        Button(kIdcSourceButton)->click();
        m_pickedFolders.append(target);
        Button(kIdcTargetButton)->click();
    }

    // Returns the texts logged under "import", in the order they were logged, and leaves out
    // entries of other kinds.
    QStringList ImportEntries() const
    {
        QStringList texts;
        for (const CRecordingRunLog::Entry& entry : m_log.Entries()) {
            if (entry.first == QStringLiteral("import"))
                texts.append(entry.second);
        }
        return texts;
    }

    // A copy of what the window handed to a run at its start. The order of the fields has to match
    // the braces in SetUp that fill it.
    struct RunSeen
    {
        QString source;
        QString target;
        QString backup;
        int busy;
    };

    // Members are built from here downwards and destroyed in reverse, so the settings, the folder,
    // the recording notices and the log are in place before the window is built and outlive it.
    CScopedProcessSettings m_settings;
    CTempDir m_dir;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    CCarrowickDlg m_dlg;
    QStringList m_pickedFiles;   // the source picker's next answers; empty text: cancel
    QStringList m_pickedFolders; // the folder picker's next answers; empty text: cancel
    QStringList m_foldersGiven;  // the folder text each folder picker call started from
    QStringList m_folderTitles;  // the title of each folder picker
    QList<QWidget*> m_owners;
    QList<RunSeen> m_runsSeen;
    // Runs on the worker thread in place of RunMigration. A step that does not call RunMigration
    // itself sets m_bBusy back to 0, as the steps in the tests below do.
    std::function<void(MigrationRun&)> m_pfnRunStep; // replaces the real run when set
};
} // namespace

TEST_F(MainWindowTest, ControlsHaveTheirIdsTextsAndGeometryInDialogUnits)
{
    // The units come from the window's own font, so the expected pixels follow the font in use and
    // the numbers below stay in dialog units.
    const CDialogUnits units(m_dlg.font());
    // Room below the start button for the run's progress bar and status line.
    EXPECT_EQ(m_dlg.size(), QSize(units.X(383), units.Y(186)));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(m_dlg.minimumSize(), m_dlg.maximumSize()) << "fixed size";
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("数据迁移工具"));
    EXPECT_FALSE(m_dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(m_dlg.windowFlags() & Qt::WindowCloseButtonHint);

    struct Control
    {
        const char* name;
        QString text;
        // Left, top, width and height in dialog units. The start button at 128 with height 24 ends
        // at 152, the bar runs from 160 to 169 and the status line from 172 to 181, all inside the
        // window's 186.
        QRect du;
    };
    // The first field is the object name by which the control is looked up. The bar and the status
    // line are expected with empty texts, as no run has started yet.
    const std::vector<Control> controls = {
        {kIdOk, QStringLiteral("开始迁移"), {123, 128, 122, 24}},
        {kIdcSourceEdit, QString(), {8, 42, 310, 14}},
        {kIdcSourceButton, QStringLiteral("源文件"), {326, 43, 50, 14}},
        {kIdcTargetEdit, QString(), {8, 91, 310, 14}},
        {kIdcTargetButton, QStringLiteral("目标路径"), {326, 90, 50, 14}},
        {"staticSource", QStringLiteral("数据监测系统(GSP/GMP版本 导出的数据库文件)"), {7, 24, 169, 8}},
        {"staticTarget", QStringLiteral("数据监测系统(2021版本 软件安装目录下的database文件夹)"), {9, 72, 213, 8}},
        {"progress", QString(), {8, 160, 368, 9}},
        {"staticProgress", QString(), {8, 172, 368, 9}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // Looked up as a plain QWidget, because the list mixes buttons, edits, labels and a
        // progress bar.
        auto* widget = m_dlg.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        const QRect expected = units.Rect(c.du.x(), c.du.y(), c.du.width(), c.du.height());
        if (qobject_cast<QLabel*>(widget)) {
            // A label may grow to the right to fit its text in a stand-in face.
            EXPECT_EQ(widget->geometry().topLeft(), expected.topLeft());
            EXPECT_EQ(widget->height(), expected.height());
            EXPECT_GE(widget->width(), expected.width());
            EXPECT_LE(widget->width(), expected.width() + units.BaseWidth());
        } else {
            EXPECT_EQ(widget->geometry(), expected);
        }
        // The path fields are read-only, so a user fills them through the pickers alone. The other
        // controls have their text read as a property, because QWidget itself has no text().
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            EXPECT_TRUE(edit->isReadOnly());
        else
            EXPECT_EQ(widget->property("text").toString(), c.text);
    }
    // The default button is the one Enter presses in a dialog, so Enter can start the migration.
    EXPECT_TRUE(Button(kIdOk)->isDefault());
}

TEST_F(MainWindowTest, FontCarriesChineseAndNoTextIsCut)
{
    // QFontInfo describes the font really in use, while QFont holds only the one asked for; a
    // missing face would go unnoticed with the latter.
    const QFontInfo used(m_dlg.font());
    EXPECT_TRUE(QFontDatabase::writingSystems(used.family()).contains(QFontDatabase::SimplifiedChinese))
        << used.family().toStdString();
    EXPECT_EQ(used.pointSize(), 9);

    // Measured with the window's font, which holds as long as no label or button sets a different
    // one.
    const QFontMetrics metrics(m_dlg.font());
    for (auto* label : m_dlg.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
        EXPECT_LE(metrics.height(), label->height());
    }
    for (auto* button : m_dlg.findChildren<QPushButton*>()) {
        // A button needs more than its text: 8 pixels across and 4 in height are added for the
        // frame, so a text 60 pixels wide asks for a button of at least 68.
        SCOPED_TRACE(button->objectName().toStdString());
        // Room for the text inside the button's frame.
        EXPECT_LE(metrics.horizontalAdvance(button->text()) + 8, button->width());
        EXPECT_LE(metrics.height() + 4, button->height());
    }
}

TEST_F(MainWindowTest, TabOrderFollowsTheDialogTemplate)
{
    QStringList order;
    QWidget* widget = Button(kIdOk);
    // The focus chain is a ring, so the walk starts at the start button and ends on reaching it
    // again. The test comes after the step, or the loop would stop before it had begun.
    do {
        // The chain also holds widgets that Tab skips, such as labels; only those that accept
        // focus by Tab belong to the order.
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != Button(kIdOk));
#ifdef _WIN32
    EXPECT_EQ(order, QStringList({kIdOk, kIdcSourceEdit, kIdcSourceButton, kIdcTargetEdit, kIdcTargetButton}));
#else
    // The About button, where the system menu cannot hold the command, last.
    EXPECT_EQ(order,
              QStringList({kIdOk, kIdcSourceEdit, kIdcSourceButton, kIdcTargetEdit, kIdcTargetButton, "aboutButton"}));
#endif
}

// The two pickers treat a cancel differently: the source field keeps its old path, while the
// target field is cleared.
TEST_F(MainWindowTest, CancellingTheSourcePickerKeepsTheFieldAndTheFolderPickerEmptiesIt)
{
    // The first click picks a file and the second is cancelled.
    m_pickedFiles = {QStringLiteral("/data/old.gdb"), QString()};
    Button(kIdcSourceButton)->click();
    Button(kIdcSourceButton)->click();
    EXPECT_EQ(Edit(kIdcSourceEdit)->text(), QStringLiteral("/data/old.gdb"));

    // On the second click the field still holds a path, but the window passes an empty text to the
    // picker. The cancel leaves that text empty, and the field then takes it over.
    m_pickedFolders = {QStringLiteral("/opt/monitor/database"), QString()};
    Button(kIdcTargetButton)->click();
    EXPECT_EQ(Edit(kIdcTargetEdit)->text(), QStringLiteral("/opt/monitor/database"));
    Button(kIdcTargetButton)->click();
    EXPECT_EQ(Edit(kIdcTargetEdit)->text(), QString());

    EXPECT_EQ(m_foldersGiven, QStringList({QString(), QString()})) << "the folder picker starts from an empty text";
    EXPECT_EQ(m_folderTitles, QStringList(2, QStringLiteral("选择2021版本的database文件夹")));
    // Two file picks and two folder picks, each opened with the window as its owner.
    EXPECT_EQ(m_owners, QList<QWidget*>({&m_dlg, &m_dlg, &m_dlg, &m_dlg}));
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

// Every refusal comes before anything is opened: no run starts, and a box
// that says a backup failed also says that nothing changed.
TEST_F(MainWindowTest, StartIsRefusedWithoutPathsOrWithoutABackupFolder)
{
    // One refusal: the paths in the fields, the answers to the boxes, the folder picked for the
    // backup and the exact texts of the boxes expected, in order.
    struct Case
    {
        const char* what;
        QString source;
        QString target;
        QList<NoticeAnswer> answers;
        QString backupPicked; // the backup folder picker's answer; empty: cancel
        QStringList notices;
    };
    // Message 114 is the question whether to make a backup. It stands first in the expected boxes
    // of the cases that get past the checks of the paths.
    const QString question = LoadMessageText(114);
    const QString nothing = QStringLiteral("\r\n未做任何更改，迁移尚未开始。");
    const QString backup116 = LoadMessageText(116) + QStringLiteral("\r\n");
    const QString target = m_dir.Path();
    // A database path inside the target folder. Choosing it as the source would make the migration
    // read from the place it writes to.
    const QString ownConfig = m_dir.File(QStringLiteral("kvx2020_main.db3"));
    const QString aFile = m_dir.File(QStringLiteral("notes.txt"));
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement.
    QFile(aFile).open(QIODevice::WriteOnly);
    const QString missing = m_dir.File(QStringLiteral("no-such-folder"));
    // The cases also fix the order of the checks. With both paths empty only the source is named,
    // and a source inside the target is refused before the backup question is asked. The backup
    // folder itself is judged after the question and the pick, so those cases expect two boxes.
    const std::vector<Case> cases = {
        {"no source", QString(), QStringLiteral("/t"), {}, QString(), {LoadMessageText(109)}},
        {"no target", QStringLiteral("/s.gdb"), QString(), {}, QString(), {LoadMessageText(110)}},
        {"no source and no target", QString(), QString(), {}, QString(), {LoadMessageText(109)}},
        {"backup folder cancelled",
         QStringLiteral("/s.gdb"),
         QStringLiteral("/t"),
         {NoticeAnswer::Yes},
         QString(),
         {question, LoadMessageText(116) + nothing}},
        {"the source is the target's own database",
         ownConfig,
         target,
         {},
         QString(),
         {QStringLiteral("源文件不能是目标文件夹中的数据库文件：%1\r\n请选择GSP/GMP版本导出的数据库文件。")
              .arg(QDir::toNativeSeparators(ownConfig)) +
          nothing}},
        {"backup folder missing",
         QStringLiteral("/s.gdb"),
         target,
         {NoticeAnswer::Yes},
         missing,
         {question,
          backup116 + QStringLiteral("备份文件夹不存在：%1，请选择其他文件夹").arg(QDir::toNativeSeparators(missing)) +
              nothing}},
        {"backup folder is a file",
         QStringLiteral("/s.gdb"),
         target,
         {NoticeAnswer::Yes},
         aFile,
         {question,
          backup116 + QStringLiteral("备份路径不是文件夹：%1，请选择其他文件夹").arg(QDir::toNativeSeparators(aFile)) +
              nothing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_notices.Clear();
        // The fields are set directly, which works although they are read-only to the user, and
        // lets a case start with an empty path.
        Edit(kIdcSourceEdit)->setText(c.source);
        Edit(kIdcTargetEdit)->setText(c.target);
        for (NoticeAnswer answer : c.answers)
            m_notices.QueueAnswer(answer);
        // Assigned and not appended: the cases refused before the backup picker opens leave their
        // answer unused, and it must not reach the next case.
        m_pickedFolders = {c.backupPicked};
        Button(kIdOk)->click();
        EXPECT_EQ(m_notices.Lines(), c.notices);
        // The backup question is left out here because it carries an empty caption; the refusals
        // carry the program's name.
        for (const CRecordingNotices::Notice& notice : m_notices.Notices()) {
            if (notice.text != question)
                EXPECT_EQ(notice.caption, ProgramName());
        }
        // The list is not cleared between cases, so a run started by an earlier case would still
        // show here.
        EXPECT_TRUE(m_runsSeen.isEmpty());
    }
    EXPECT_TRUE(ImportEntries().isEmpty());
}

// A folder that cannot be written is refused as the command line refuses it
// (where permissions can keep this process out: not for the superuser).
TEST_F(MainWindowTest, BackupFolderThatCannotBeWrittenIsRefusedBeforeTheRun)
{
    const QString locked = m_dir.File(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // The folder stays readable and can be entered, but its owner may no longer create files in
    // it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Checks whether taking the permission away had any effect. Where it had none, the refusal
    // cannot be brought about, so the permission is restored and the test skipped.
    if (QFileInfo(locked).isWritable()) {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "this process may write any folder";
    }
    PickPaths(QStringLiteral("/s.gdb"), m_dir.Path());
    m_notices.QueueAnswer(NoticeAnswer::Yes);
    m_pickedFolders.append(locked);
    Button(kIdOk)->click();
    // Restored right after the click and before the checks, so a failed expectation does not leave
    // the folder locked.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Box 0 is the backup question and box 1 the refusal. value(1) gives an empty text if the
    // second box is missing, so the test then fails without reading past the end.
    EXPECT_EQ(m_notices.Lines().value(1),
              LoadMessageText(116) + QStringLiteral("\r\n备份文件夹不可写：%1，请选择其他文件夹\r\n"
                                                    "未做任何更改，迁移尚未开始。")
                                         .arg(QDir::toNativeSeparators(locked)));
    EXPECT_TRUE(m_runsSeen.isEmpty());
}

// After a pick the focus moves on, so that Enter goes on with the next step
// instead of opening the same picker again; a cancelled pick leaves it.
TEST_F(MainWindowTest, FocusMovesOnAfterEachSuccessfulPick)
{
    // focusWidget() names the child that last asked for the focus, so this works without showing
    // or activating the window.
    Button(kIdcSourceButton)->setFocus();
    // The cancelled pick comes first, so the focus is seen to stay on the button before the second
    // pick moves it.
    m_pickedFiles = {QString(), QStringLiteral("/data/old.gdb")};
    Button(kIdcSourceButton)->click();
    EXPECT_EQ(m_dlg.focusWidget(), Button(kIdcSourceButton)) << "cancelled";
    Button(kIdcSourceButton)->click();
    EXPECT_EQ(m_dlg.focusWidget(), Button(kIdcTargetButton));

    // The same sequence for the target: it ends on the start button, so the steps lead from source
    // to target to start.
    m_pickedFolders = {QString(), QStringLiteral("/opt/monitor/database")};
    Button(kIdcTargetButton)->click();
    EXPECT_EQ(m_dlg.focusWidget(), Button(kIdcTargetButton)) << "cancelled";
    Button(kIdcTargetButton)->click();
    EXPECT_EQ(m_dlg.focusWidget(), Button(kIdOk));
}

// Closing the backup question (Escape, the close box) must not be taken for
// No: a run without a backup cannot be undone.
TEST_F(MainWindowTest, DismissingTheBackupQuestionStartsNothing)
{
    PickPaths(QStringLiteral("/s.gdb"), QStringLiteral("/t"));
    // Dismissed is an answer of its own, apart from No, which would start the run without a
    // backup.
    m_notices.QueueAnswer(NoticeAnswer::Dismissed);
    Button(kIdOk)->click();
    EXPECT_EQ(m_notices.Lines(), QStringList{LoadMessageText(114)}) << "no further box";
    EXPECT_TRUE(m_runsSeen.isEmpty());
    // The one folder picker call is the target pick made by PickPaths.
    EXPECT_EQ(m_foldersGiven.size(), 1) << "no backup folder picker";
    EXPECT_EQ(Edit(kIdcSourceEdit)->text(), QStringLiteral("/s.gdb"));
    EXPECT_EQ(Edit(kIdcTargetEdit)->text(), QStringLiteral("/t"));
    EXPECT_TRUE(Button(kIdOk)->isEnabled());
    EXPECT_TRUE(ImportEntries().isEmpty());

    // The real box, closed both ways a user closes it.
    CQtUserNotices desktop;
    desktop.SetWindow(&m_dlg);
    // From here on the boxes go to the real desktop notices and no longer to the recorder, so the
    // watcher has to close them.
    CScopedProcessSettings installed;
    installed.SetUserNotices(&desktop);
    CModalWatcher watcher;
    for (CModalWatcher::Dismissal how : {CModalWatcher::Dismissal::Escape, CModalWatcher::Dismissal::CloseBox}) {
        // Queued before the click, because the box is modal and the click does not return until it
        // has been closed.
        watcher.QueueDismissal(how);
        Button(kIdOk)->click();
    }
    ASSERT_EQ(watcher.ShownWindows().size(), 2);
    for (const CModalWatcher::Shown& box : watcher.ShownWindows())
        EXPECT_EQ(box.text, LoadMessageText(114));
    EXPECT_TRUE(m_runsSeen.isEmpty());
    EXPECT_TRUE(ImportEntries().isEmpty());
}

// Follows one run from the click to its end, once without and once with a backup: the paths handed
// over, the boxes shown, the log entry and the busy flag.
TEST_F(MainWindowTest, RunGoesFromTheButtonToTheShownAndLoggedResult)
{
    struct Case
    {
        const char* what;
        NoticeAnswer answer;
        QString backupPicked;
    };
    const QString backup = m_dir.File(QStringLiteral("backup"));
    // The backup folder has to exist before the click, or the window refuses it and no run starts.
    QDir().mkpath(backup);
    for (const Case& c : {Case{"no backup", NoticeAnswer::No, QString()}, Case{"backup", NoticeAnswer::Yes, backup}}) {
        SCOPED_TRACE(c.what);
        // Both cases use the same window and recorders, so what the first case left is cleared
        // before the second counts boxes, log entries and runs.
        m_notices.Clear();
        m_log.Clear();
        m_runsSeen.clear();
        m_pickedFolders.clear();
        const QString source = m_dir.File(QStringLiteral("old.gdb"));
        PickPaths(source, m_dir.Path());
        m_notices.QueueAnswer(c.answer);
        // With No the backup picker does not open, and an answer queued for it would be left over.
        if (c.answer == NoticeAnswer::Yes)
            m_pickedFolders.append(c.backupPicked);
        Button(kIdOk)->click();

        ASSERT_EQ(m_runsSeen.size(), 1);
        EXPECT_EQ(m_runsSeen[0].source, source);
        EXPECT_EQ(m_runsSeen[0].target, m_dir.Path());
        EXPECT_EQ(m_runsSeen[0].backup, c.backupPicked);
        // The last title tells which picker opened last: with Yes it is the backup picker, with No
        // still the target picker from PickPaths.
        EXPECT_EQ(m_folderTitles.last(),
                  c.answer == NoticeAnswer::Yes ? QStringLiteral("选择备份文件夹")
                                                : QStringLiteral("选择2021版本的database文件夹"));
        // The flag was copied as the run step began, so 1 shows that the window marks the run busy
        // before the worker starts on it. After the run it has to be 0 again.
        EXPECT_EQ(m_runsSeen[0].busy, 1);

        const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
        // At least two, since the run may show boxes of its own between the question and the
        // result. That is why only the first and the last box are looked at.
        ASSERT_GE(notices.size(), 2);
        EXPECT_EQ(notices.first().text, LoadMessageText(114));
        EXPECT_EQ(notices.first().caption, QString());
        EXPECT_EQ(notices.first().buttons, NoticeButtons::YesNo);
        const QString result = m_dlg.Run().m_strResult;
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(notices.last().text, result);
        EXPECT_EQ(notices.last().caption, ProgramName());
        // The run wrote its report: the box offers to open it.
        EXPECT_EQ(notices.last().buttons, NoticeButtons::OkOpenReport);
        // The log gets the same text as the result box, and gets it once.
        EXPECT_EQ(ImportEntries(), QStringList{result});
        EXPECT_EQ(m_dlg.Run().m_bBusy.load(), 0);
    }
}

// The bundled sample migrates through the window exactly as through the
// command line: the result box shows the device notes, the history line and
// the check that follows every run.
TEST_F(MainWindowTest, BundledSampleMigratesThroughTheWindow)
{
    QProcess maker;
    // A separate program writes the sample into the folder, and the test waits without a time
    // limit for it to end. Its exit code is checked before the window is given the files.
    maker.start(QStringLiteral(CARROWICK_MAKE_SAMPLE), {m_dir.Path()});
    ASSERT_TRUE(maker.waitForFinished(-1));
    ASSERT_EQ(maker.exitCode(), 0);
    // Set before the click, so that the run started from the window uses the config.ini in this
    // test's own folder.
    m_settings.SetConfigIniPath(m_dir.File(QStringLiteral("config.ini")));

    PickPaths(m_dir.File(QStringLiteral("gsp_export.gdb")), m_dir.File(QStringLiteral("database")));
    m_notices.QueueAnswer(NoticeAnswer::No);
    Button(kIdOk)->click();

    // The whole text is compared, so a change in the wording, the order of the lines, a count or a
    // line ending fails the test.
    const QString result =
        QString::fromUtf8("设备类型不符合的设备：老式记录仪, 监听网关, 无线中继\r\n"
                          "通道类型不符合的设备：压力监测\r\n"
                          "已经存在设备：收货区\r\n"
                          "设备03-01, 03-02, 192.168.1.20:502-02, GS86012345, WL-000731的历史数据导入成功\r\n"
                          "校验通过：10 张表、10228 条记录与源数据一致\r\n");
    ASSERT_FALSE(m_notices.Notices().isEmpty());
    EXPECT_EQ(m_notices.Notices().last().text, result);
    EXPECT_EQ(ImportEntries(), QStringList{result});
}

// The window keeps one run object for its whole life, so a second start has to fill it anew from
// the fields.
TEST_F(MainWindowTest, SecondRunInTheSameWindowTakesTheNewPaths)
{
    // The result is built from the target path, so the log shows which paths each run worked with.
    m_pfnRunStep = [](MigrationRun& run) {
        run.m_strResult = QStringLiteral("result of ") + run.m_strTarget + QStringLiteral("\r\n");
        run.m_bBusy = 0;
    };
    PickPaths(QStringLiteral("/s.gdb"), QStringLiteral("/first"));
    Button(kIdOk)->click();
    // Only the target is picked again. The source field keeps its text, and the second run has to
    // take both as they now stand.
    m_pickedFolders.append(QStringLiteral("/second"));
    Button(kIdcTargetButton)->click();
    Button(kIdOk)->click();

    ASSERT_EQ(m_runsSeen.size(), 2);
    EXPECT_EQ(m_runsSeen[1].source, QStringLiteral("/s.gdb"));
    EXPECT_EQ(m_runsSeen[1].target, QStringLiteral("/second"));
    EXPECT_EQ(ImportEntries(),
              QStringList({QStringLiteral("result of /first\r\n"), QStringLiteral("result of /second\r\n")}));
    EXPECT_TRUE(Button(kIdOk)->isEnabled());
}

TEST_F(MainWindowTest, EmptyResultShowsNothingAndLogsNothing)
{
    // The step leaves m_strResult untouched, so it stays empty, and the only box left is the
    // backup question.
    m_pfnRunStep = [](MigrationRun& run) { run.m_bBusy = 0; };
    PickPaths(QStringLiteral("/s.gdb"), QStringLiteral("/t"));
    // No answer is queued for the question and no folder for a backup picker, so this relies on
    // the recorder's own reply letting the run go on without a backup.
    Button(kIdOk)->click();
    EXPECT_EQ(m_runsSeen.size(), 1);
    EXPECT_EQ(m_notices.Lines(), QStringList{LoadMessageText(114)});
    EXPECT_TRUE(ImportEntries().isEmpty());
}

TEST_F(MainWindowTest, DuringARunTheCursorWaitsTheControlsRestAndCloseIsRefused)
{
    // Starts with nothing to acquire, so the worker stands still until the timer's function
    // releases it. The look at the window thus falls inside the run for certain.
    QSemaphore release;
    m_pfnRunStep = [&release](MigrationRun& run) {
        release.acquire();
        RunMigration(run);
    };
    // What the window looked like during the run. The starting values are the ones the checks
    // below reject, so a timer that did not fire cannot pass as a success.
    struct During
    {
        bool checked = false;
        Qt::CursorShape window = Qt::ArrowCursor;
        Qt::CursorShape edit = Qt::ArrowCursor;
        bool anyEnabled = true;
        bool stillOpen = false;
        QString notice;
    } during;
    m_dlg.show();
    // Taken before the run, because the notice of the refused close makes the window higher for a
    // while.
    const QSize sizeBefore = m_dlg.size();
    PickPaths(m_dir.File(QStringLiteral("old.gdb")), m_dir.Path());
    // Runs while the window waits for its worker.
    QTimer::singleShot(0, &m_dlg, [&] {
        during.checked = true;
        during.window = m_dlg.cursor().shape();
        // Checked apart from the window, because a line edit sets a text cursor of its own and
        // does not take over its parent's.
        during.edit = Edit(kIdcSourceEdit)->cursor().shape();
        during.anyEnabled = Button(kIdOk)->isEnabled() || Button(kIdcSourceButton)->isEnabled() ||
                            Button(kIdcTargetButton)->isEnabled();
        // The close is tried while the worker is held back. It must leave the window open and
        // bring up a notice saying why.
        m_dlg.close();
        during.stillOpen = m_dlg.isVisible();
        if (auto* notice = m_dlg.findChild<CInWindowNotice*>(); notice && notice->isVisible())
            during.notice = notice->Text();
        // Comes last, so the run cannot end while the state is still being read.
        release.release();
    });
    Button(kIdOk)->click();

    EXPECT_TRUE(during.checked);
    EXPECT_EQ(during.window, Qt::WaitCursor);
    EXPECT_EQ(during.edit, Qt::WaitCursor);
    EXPECT_FALSE(during.anyEnabled);
    EXPECT_TRUE(during.stillOpen);
    EXPECT_FALSE(during.notice.isEmpty());
    // The notice that the run is under way goes with the run, before its
    // result box opens, and the window takes its size back.
    auto* notice = m_dlg.findChild<CInWindowNotice*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(m_dlg.height(), m_dlg.minimumHeight());
    EXPECT_EQ(m_dlg.size(), sizeBefore);

    // Each widget gets its own cursor back: the arrow for the window and the text cursor for the
    // edit.
    EXPECT_EQ(m_dlg.cursor().shape(), Qt::ArrowCursor) << "the wait cursor ends with the run";
    EXPECT_EQ(Edit(kIdcSourceEdit)->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(Button(kIdOk)->isEnabled() && Button(kIdcSourceButton)->isEnabled() &&
                Button(kIdcTargetButton)->isEnabled());
    EXPECT_EQ(ImportEntries().size(), 1);
    m_dlg.close();
    EXPECT_FALSE(m_dlg.isVisible()) << "closing works again after the run";
}

// A notice in the window (no notification area, or the refused close during a
// run) takes a strip of its own below the controls: it hides none of them, and
// the window keeps a fixed size, grown while the notice shows.
TEST_F(MainWindowTest, InWindowNoticeCoversNoControlAndTheWindowGrowsForIt)
{
    // The window has to be shown first, since isVisible() is false for a child of a hidden window.
    m_dlg.show();
    const QSize before = m_dlg.size();
    CInWindowNotice::ShowIn(
        &m_dlg, ProgramName(), QStringLiteral("数据迁移正在进行，请等待迁移结束后再关闭窗口。"), 60000);
    auto* notice = m_dlg.findChild<CInWindowNotice*>();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(m_dlg.width(), before.width());
    // The window grows by at least the height of the notice, while its width stays the same.
    EXPECT_GE(m_dlg.height(), before.height() + notice->height());
    EXPECT_EQ(m_dlg.minimumSize(), m_dlg.maximumSize()) << "still a fixed size";
    EXPECT_TRUE(m_dlg.rect().contains(notice->geometry()));
    // Only direct children share the window's coordinates, so their rectangles can be compared
    // with the notice's as they are. Hidden controls are passed over because nothing of them can
    // be covered.
    for (QWidget* control : m_dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control == notice || !control->isVisible())
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->geometry().intersects(notice->geometry()));
    }

    // A mouse press on the notice dismisses it without waiting for its time to run out.
    PressMouse(notice);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(m_dlg.size(), before) << "the strip goes with the notice";
    // The limits are checked along with the size: if they had kept the grown height, the window
    // would be fixed at the wrong size from then on.
    EXPECT_EQ(m_dlg.minimumSize(), before);
    EXPECT_EQ(m_dlg.maximumSize(), before);
}

TEST_F(MainWindowTest, BoxesOfARunShowOverTheWindowOnItsThreadWhileTheWorkerWaits)
{
    CQtUserNotices desktop;
    desktop.SetWindow(&m_dlg);
    CScopedProcessSettings installed;
    installed.SetUserNotices(&desktop);
    CModalWatcher watcher;
    // Answers the first box, the backup question, with No, so no backup folder is asked for.
    watcher.QueueButton(QMessageBox::No);
    const QString error = QStringLiteral("数据库操作失败！\r\n错误信息:disk I/O error");
    // Starts as No, so the Ok expected below can only have come from the box.
    NoticeAnswer errorAnswer = NoticeAnswer::No;
    // Runs on the worker. ShowMessageBox hands the box to the window's thread and returns with the
    // answer, so the worker waits there until the box is closed. errorAnswer is read only after
    // the run has ended.
    m_pfnRunStep = [&](MigrationRun& run) {
        errorAnswer = ShowMessageBox(error);
        RunMigration(run);
    };
    PickPaths(m_dir.File(QStringLiteral("old.gdb")), m_dir.Path());
    Button(kIdOk)->click();

    EXPECT_EQ(errorAnswer, NoticeAnswer::Ok);
    const QList<CModalWatcher::Shown> shown = watcher.ShownWindows();
    // The question, the error and the result make three; the check also guards the two indexed
    // reads that follow.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0].text, LoadMessageText(114));
    EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // The box shows plain line feeds where the message had carriage return and line feed, so the
    // result is converted the same way before it is compared.
    EXPECT_EQ(shown[1].text, QStringLiteral("数据库操作失败！\n错误信息:disk I/O error"));
    EXPECT_EQ(shown[1].caption, ProgramName());
    EXPECT_EQ(shown.last().text,
              QString(m_dlg.Run().m_strResult).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (const CModalWatcher::Shown& box : shown) {
        EXPECT_TRUE(box.onGuiThread);
        EXPECT_EQ(box.parent, &m_dlg);
    }
    EXPECT_TRUE(m_runsSeen.size() == 1 && m_runsSeen[0].backup.isEmpty());
}

#ifdef _WIN32
// On Windows the command is the last entry of the window's system menu.
TEST_F(MainWindowTest, AboutBoxOpensFromTheSystemMenu)
{
    CModalWatcher watcher;
    const HWND window = reinterpret_cast<HWND>(m_dlg.winId());
    // With FALSE the call returns the window's own copy of the system menu, which holds the added
    // commands; TRUE would reset the menu to the default one.
    const HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    const int last = GetMenuItemCount(menu) - 1;
    ASSERT_GT(last, 0);
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(last), text, 64, MF_BYPOSITION);
    EXPECT_EQ(QString::fromWCharArray(text), LoadMessageText(101));
    // The message carries the entry's own command number, as a click on it would. SendMessage
    // returns after the window has handled it, so the watcher has seen the box by the next line.
    SendMessageW(window, WM_SYSCOMMAND, GetMenuItemID(menu, last), 0);
    ASSERT_EQ(watcher.ShownWindows().size(), 1);
    EXPECT_EQ(watcher.ShownWindows()[0].className, QStringLiteral("CAboutDlg"));
    EXPECT_EQ(watcher.ShownWindows()[0].caption, QStringLiteral("关于 Carrowick"));
    EXPECT_EQ(watcher.ShownWindows()[0].parent, &m_dlg);
}
#else
// Without a system menu to extend: a button users see, the window's context
// menu, and F1.
TEST_F(MainWindowTest, AboutBoxOpensFromItsButtonTheContextMenuAndF1)
{
    QAction* about = AboutAction();
    ASSERT_NE(about, nullptr);
    // With this policy the context menu is made of the window's actions, and AboutAction() looks
    // in that same list, so the action it finds is also in the menu.
    EXPECT_EQ(m_dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    QPushButton* button = Button("aboutButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("关于"));
    const CDialogUnits units(m_dlg.font());
    EXPECT_EQ(button->geometry(), units.Rect(326, 133, 50, 14));
    // The About button is an extra on this platform, so it must find room without touching the
    // other buttons.
    for (QWidget* control : m_dlg.findChildren<QPushButton*>()) {
        if (control != button)
            EXPECT_FALSE(control->geometry().intersects(button->geometry())) << control->objectName().toStdString();
    }

    CModalWatcher watcher;
    button->click();
    // The context menu and F1 both go through this one action, so triggering it stands for either
    // of them.
    about->trigger();
    ASSERT_EQ(watcher.ShownWindows().size(), 2);
    for (const CModalWatcher::Shown& shown : watcher.ShownWindows()) {
        EXPECT_EQ(shown.className, QStringLiteral("CAboutDlg"));
        EXPECT_EQ(shown.caption, QStringLiteral("关于 Carrowick"));
        EXPECT_EQ(shown.parent, &m_dlg);
    }
}
#endif

// The self-test from the window's menu: it passes on this build, says so in a
// box that opens its report, and writes the report where it was asked to.
TEST_F(MainWindowTest, SelfTestRunsFromTheMenuAndOpensItsReport)
{
    const QString report = m_dir.File(QStringLiteral("selftest.json"));
    // Replaces the window's choice of the report's place, so the report is written into the test's
    // folder.
    m_dlg.m_pfnSelfTestReportPath = [&report] { return report; };
    QStringList opened;
    // Notes the path and answers true, which tells the window that the report was opened, so no
    // program is started.
    m_dlg.m_pfnOpenReport = [&opened](const QString& path) {
        opened.append(path);
        return true;
    };
    m_notices.QueueAnswer(NoticeAnswer::OpenReport);
    // A close while the self-test runs is refused with the notice, which goes
    // when the self-test ends.
    m_dlg.show();
    bool refusedNoticeShown = false;
    // Fires once the self-test lets the window handle events. reject() is the way Escape takes in
    // a QDialog, and it has to be refused like the close box.
    QTimer::singleShot(0, &m_dlg, [this, &refusedNoticeShown] {
        m_dlg.reject();
        auto* notice = m_dlg.findChild<CInWindowNotice*>();
        refusedNoticeShown = notice && notice->isVisible();
    });
#ifdef _WIN32
    SendMessageW(reinterpret_cast<HWND>(m_dlg.winId()), WM_SYSCOMMAND, 0x0020, 0);
#else
    QAction* selfTest = m_dlg.findChild<QAction*>(QStringLiteral("selfTest"));
    ASSERT_NE(selfTest, nullptr);
    EXPECT_EQ(selfTest->text(), QStringLiteral("自检(&S)..."));
    selfTest->trigger();
#endif
    ASSERT_FALSE(m_notices.Notices().isEmpty());
    EXPECT_TRUE(m_notices.Notices().last().text.startsWith(QStringLiteral("自检通过（PASS）")))
        << m_notices.Notices().last().text.toStdString();
    EXPECT_EQ(m_notices.Notices().last().buttons, NoticeButtons::OkOpenReport);
    EXPECT_TRUE(QFileInfo::exists(report));
    // The box opens the HTML page that belongs to the report and not the JSON file itself, with
    // the path in the platform's own separators.
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(ReportHtmlPath(report))});
    EXPECT_TRUE(refusedNoticeShown);
    // The notice may be gone altogether or just hidden; both count as put away.
    auto* notice = m_dlg.findChild<CInWindowNotice*>();
    EXPECT_TRUE(!notice || !notice->isVisible()) << "the refused close's notice goes with the self-test";
}

// The check after a run: the status line names it, then counts its tables.
TEST(RunProgress, TheCheckAfterTheRunShowsItsTablesDone)
{
    QProgressBar bar;
    QLabel status;
    CRunProgress progress(&bar, &status);
    progress.Begin();
    progress.OnStage(RunStage::Verification);
    // The progress calls reach the widgets as queued events, so the texts are read only after
    // those events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.text(), QStringLiteral("正在校验数据"));
    progress.OnVerifyProgress(5, 20, QStringLiteral("GS86012345"));
    QCoreApplication::processEvents();
    EXPECT_EQ(status.text(), QStringLiteral("校验 5/20：GS86012345"));
    // 5 of 20 tables is a quarter, so with a maximum of 1000 the value has to be 250. Comparing
    // products keeps the test free of the bar's actual range.
    EXPECT_EQ(bar.value() * 4, bar.maximum());
}

// F1 opens the About box on every platform, whichever control has the focus.
TEST_F(MainWindowTest, F1OpensTheAboutBox)
{
    QAction* about = AboutAction();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));
    // A window shortcut works whichever child of the window has the focus.
    EXPECT_EQ(about->shortcutContext(), Qt::WindowShortcut);
}

TEST(AboutDlg, ShowsTheVersionCopyrightLicencesAndAnOkButton)
{
    CAboutDlg about;
    const CDialogUnits units(about.font());
    EXPECT_EQ(about.size(), QSize(units.X(235), units.Y(55)));
    QStringList texts;
    for (auto* label : about.findChildren<QLabel*>())
        texts.append(label->text());
    // The version the packages carry, and the copyright line beside it.
    EXPECT_TRUE(texts.contains(QStringLiteral("Carrowick " CARROWICK_VERSION " 版")));
    EXPECT_TRUE(texts.contains(QStringLiteral(CARROWICK_COPYRIGHT)));
    // filter() keeps the labels containing this text, and exactly one of them may list the
    // licences.
    EXPECT_TRUE(texts.filter(QStringLiteral("第三方组件的许可证：")).size() == 1);
    auto* ok = about.findChild<QPushButton*>(QLatin1StringView(kIdOk));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    const QFontMetrics metrics(about.font());
    // Labels without text are passed over; the others must be wide enough for what they say.
    for (auto* label : about.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
    }
}

TEST_F(MainWindowTest, ProgressShowsDuringTheRunAndTheResultBoxOpensTheReport)
{
    m_settings.SetRunLogFolder(m_dir.File(QStringLiteral("log")));
    // The two semaphores make the threads take turns: the worker reports its progress and releases
    // told, the window is examined and releases seen, and only then does the real run begin.
    QSemaphore told;
    QSemaphore seen;
    m_pfnRunStep = [&](MigrationRun& run) {
        ASSERT_NE(run.m_pObserver, nullptr);
        run.m_pObserver->OnStage(RunStage::History);
        // The third of 20 devices, with 240000 of its 480000 rows done. That makes 2.5 devices of
        // 20, or 12.5 percent, so a bar with a maximum of 1000 stands at 125.
        run.m_pObserver->OnHistoryProgress({3, 20, QStringLiteral("GS86012345"), 240000, 480000});
        told.release();
        seen.acquire();
        RunMigration(run);
        // The answer for the result box, after the boxes of the run itself.
        m_notices.QueueAnswer(NoticeAnswer::OpenReport);
    };
    struct During
    {
        bool barShown = false;
        int value = -1;
        int maximum = -1;
        QString status;
    } during;
    QStringList opened;
    m_dlg.m_pfnOpenReport = [&opened](const QString& path) {
        opened.append(path);
        return true;
    };
    m_dlg.show();
    PickPaths(m_dir.File(QStringLiteral("old.gdb")), m_dir.Path());
    // Runs while the window waits for its worker: once the worker has told
    // its progress, the queued events are handed out and the window looked at.
    QTimer::singleShot(0, &m_dlg, [&] {
        // Blocks the window's thread until the worker has made both calls; otherwise the bar could
        // be read before there was any progress.
        told.acquire();
        QCoreApplication::processEvents();
        auto* bar = m_dlg.findChild<QProgressBar*>(QStringLiteral("progress"));
        during.barShown = bar->isVisible();
        during.value = bar->value();
        during.maximum = bar->maximum();
        during.status = m_dlg.findChild<QLabel*>(QStringLiteral("staticProgress"))->text();
        seen.release();
    });
    // Answers the backup question. The answer for the result box is queued later, from the run
    // step, so that no box of the run takes it.
    m_notices.QueueAnswer(NoticeAnswer::No);
    Button(kIdOk)->click();

    EXPECT_TRUE(during.barShown);
    // Two devices done and half of the third, of twenty.
    EXPECT_EQ(during.value * 20 * 2, during.maximum * 5);
    EXPECT_EQ(during.status, QString::fromUtf8("历史数据 3/20：GS86012345 240000/480000 行"));
    // Gone after the run, also if an event of the run arrives late.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_dlg.findChild<QProgressBar*>(QStringLiteral("progress"))->isVisible());
    EXPECT_TRUE(m_dlg.findChild<QLabel*>(QStringLiteral("staticProgress"))->text().isEmpty());

    // The path the run itself recorded for its report; an empty one would mean that none was
    // written.
    const QString report = m_dlg.Run().m_strReportWritten;
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(ReportHtmlPath(report))});
    EXPECT_TRUE(QFileInfo::exists(opened.value(0)));
    EXPECT_EQ(m_notices.Notices().last().buttons, NoticeButtons::OkOpenReport);
}

// Another source's interrupted migration in the target: the window asks,
// naming that source, whether this export takes it up. Yes runs again taking
// it up; No leaves everything as it is and shows what the run said.
TEST_F(MainWindowTest, AnotherSourcesInterruptedMigrationIsTakenUpOnlyOnYes)
{
    for (const NoticeAnswer answer : {NoticeAnswer::Yes, NoticeAnswer::No}) {
        SCOPED_TRACE(answer == NoticeAnswer::Yes ? "yes" : "no");
        m_notices.Clear();
        m_log.Clear();
        QList<bool> takeOvers;
        // Acts as a run that meets the other source's migration: without leave to take over, it
        // names that source and is refused, and with leave it succeeds and names none. The list
        // keeps the flag of each run in order.
        m_pfnRunStep = [&takeOvers](MigrationRun& run) {
            takeOvers.append(run.m_bTakeOver);
            run.m_strInterruptedSource = run.m_bTakeOver ? QString() : QStringLiteral("/old/export.gdb");
            run.m_strResult = run.m_bTakeOver ? QStringLiteral("taken up\r\n") : QStringLiteral("refused\r\n");
            run.m_bBusy = 0;
        };
        PickPaths(QStringLiteral("/new/export.gdb"), QStringLiteral("/t"));
        // Answers are used up in order, so the one for the backup question has to come before the
        // one for the take-over.
        m_notices.QueueAnswer(NoticeAnswer::No); // no backup
        m_notices.QueueAnswer(answer);
        Button(kIdOk)->click();

        const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
        // The backup question, the take-over question and one result. With Yes the refusal of the
        // first run gets no box of its own.
        ASSERT_EQ(notices.size(), 3);
        EXPECT_EQ(notices[1].text,
                  FormatText(LoadMessageText(143),
                             {QStringLiteral("/old/export.gdb"),
                              QDir::toNativeSeparators(QStringLiteral("/new/export.gdb"))}));
        EXPECT_EQ(notices[1].buttons, NoticeButtons::YesNo);
        // Yes gives two runs, the first without the flag and the second with it; No leaves it at
        // the first.
        const QList<bool> expectedRuns = answer == NoticeAnswer::Yes ? QList<bool>{false, true} : QList<bool>{false};
        EXPECT_EQ(takeOvers, expectedRuns);
        const QString shown =
            answer == NoticeAnswer::Yes ? QStringLiteral("taken up\r\n") : QStringLiteral("refused\r\n");
        EXPECT_EQ(notices[2].text, shown);
        EXPECT_EQ(ImportEntries(), QStringList{shown});
        // The leave counts for one run only. If the flag stayed set, the next start would take
        // over a migration without asking.
        EXPECT_FALSE(m_dlg.Run().m_bTakeOver);
    }
}

// The steps before the stages show their text, with a filled bar where the
// share is known and a busy bar where it is not.
TEST(RunProgress, StepsBeforeTheStagesShowTheirTextAndShare)
{
    // The window owns the bar and the label created with new, and deletes them when it goes out of
    // scope.
    QWidget window;
    auto* bar = new QProgressBar(&window);
    auto* status = new QLabel(&window);
    CRunProgress progress(bar, status);
    progress.Begin();
    // One report of a step. A percent of -1 means that the share is not known.
    struct Case
    {
        RunPhase phase;
        int percent;
        const char* text;
        int maximum; // 0: a busy bar
    };
    // The same step appears with 45 and with -1, so the bar has to change from filled to busy
    // within a step. 0 is a known share: it shows 0% on a filled bar and must not be taken for a
    // busy one.
    const Case cases[] = {
        {RunPhase::Opening, -1, "正在打开数据库…", 0},
        {RunPhase::EncryptingSource, 45, "正在加密源文件（首次打开）… 45%", 100},
        {RunPhase::EncryptingSource, -1, "正在加密源文件（首次打开）…", 0},
        {RunPhase::EncryptingTarget, 0, "正在加密目标数据库（首次打开）… 0%", 100},
        {RunPhase::BackingUp, 100, "正在备份… 100%", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        progress.OnPhase(c.phase, c.percent);
        QCoreApplication::processEvents();
        EXPECT_EQ(status->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(bar->maximum(), c.maximum);
        // A busy bar has no meaningful value, so only a filled one is compared with the percent.
        if (c.maximum > 0)
            EXPECT_EQ(bar->value(), c.percent);
    }
    progress.End();
}

// A report page that no program can show: the user is told so, with its path.
TEST_F(MainWindowTest, ReportThatCannotBeOpenedIsSaidWithItsPath)
{
    m_settings.SetRunLogFolder(m_dir.File(QStringLiteral("log")));
    // The answer is queued after RunMigration has returned, so the boxes of the run itself cannot
    // use it up before the result box.
    m_pfnRunStep = [&](MigrationRun& run) {
        RunMigration(run);
        m_notices.QueueAnswer(NoticeAnswer::OpenReport);
    };
    // Answering false stands for a report that could not be opened.
    m_dlg.m_pfnOpenReport = [](const QString&) { return false; };
    PickPaths(m_dir.File(QStringLiteral("old.gdb")), m_dir.Path());
    m_notices.QueueAnswer(NoticeAnswer::No);
    Button(kIdOk)->click();

    const QString report = m_dlg.Run().m_strReportWritten;
    ASSERT_FALSE(report.isEmpty());
    const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
    ASSERT_GE(notices.size(), 2);
    // The result box with its offer to open the report is now second to last, and the message
    // about the failure follows it.
    EXPECT_EQ(notices[notices.size() - 2].buttons, NoticeButtons::OkOpenReport);
    EXPECT_EQ(notices.last().text,
              QStringLiteral("无法打开迁移报告：没有找到可以显示网页的程序。\r\n报告文件：") +
                  QDir::toNativeSeparators(ReportHtmlPath(report)));
    EXPECT_EQ(notices.last().caption, ProgramName());
}
