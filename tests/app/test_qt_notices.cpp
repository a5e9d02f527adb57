/*
 * Checks how notices reach the user: texts cut to the length of a tray field, message boxes with
 * the answer they return, and the strip shown inside the window where the desktop has no tray. A
 * message box blocks its caller, so the button or dismissal is queued in a CModalWatcher before
 * the call, and what was shown is read from the watcher afterwards. Calls from a run are imitated
 * with RunOnWorker. The tests of the strip share a fixture and deliver posted events by hand
 * before they look for the notice.
 */
#include "app/QtUserNotices.h"

#include "app/InWindowNotice.h"
#include "app/WaitThreadPumping.h"
#include "messages/Messages.h"
#include "platform/TrayNotice.h"
#include "support/ScopedProcessSettings.h"

#include "ModalWatcher.h"
#include "PressMouse.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Runs `work` on a worker thread while this thread keeps its events flowing,
// as the window does during a run.
void RunOnWorker(const std::function<void()>& work)
{
    // QThread::create hands the thread to the caller, and a QThread must not be destroyed while it
    // runs. The unique_ptr therefore relies on the wait below lasting until `work` has ended. A
    // plain wait() would block this thread, and a worker asking for a box here would never get its
    // answer.
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    WaitThreadPumping(*worker);
}

// Null stands both for a window without a notice and for a notice that is hidden, so one check
// covers either. isVisible() is also false while the window itself is not shown.
CInWindowNotice* VisibleNotice(QWidget& window)
{
    auto* notice = window.findChild<CInWindowNotice*>();
    return notice && notice->isVisible() ? notice : nullptr;
}
} // namespace

TEST(FitTrayField, KeepsWhatFitsAndCutsTheRestWithAnEllipsis)
{
    struct Case
    {
        qsizetype length;
        qsizetype field;
        QString expected;
    };
    const QString longText = QString(300, QChar(u'数'));
    // The pairs sit on both sides of each limit. A title of 63 code units passes whole, while 64
    // are cut to 60 plus three dots, which makes 63 again. Likewise 255 units of text pass, and
    // 256 become 252 plus three dots.
    const std::vector<Case> cases = {
        {0, kTrayTitleField, QString()},
        {63, kTrayTitleField, longText.left(63)},
        {64, kTrayTitleField, longText.left(60) + QStringLiteral("...")},
        {255, kTrayTextField, longText.left(255)},
        {256, kTrayTextField, longText.left(252) + QStringLiteral("...")},
        {300, kTrayTextField, longText.left(252) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " code units into a field of " << c.field);
        EXPECT_EQ(FitTrayField(longText.left(c.length), c.field), c.expected);
    }
}

// Until the tray has taken the icon in, Qt reports it at the origin; a balloon
// shown then would stand in the screen's corner.
TEST(IsTrayIconPlaced, OnlyAnIconAwayFromTheOriginHasAPlace)
{
    struct Case
    {
        QRect geometry;
        bool placed;
    };
    // The position decides, not the size. (0,0) with a real size of 22 x 22 has no place, but
    // (0,778) and (40,0) have one, because a single coordinate other than zero is enough.
    const std::vector<Case> cases = {
        {QRect(), false},
        {QRect(0, 0, 22, 22), false},
        {QRect(1257, 1, 22, 22), true},
        {QRect(0, 778, 22, 22), true},
        {QRect(40, 0, 22, 22), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.geometry.x() << "," << c.geometry.y());
        EXPECT_EQ(IsTrayIconPlaced(c.geometry), c.placed);
    }
}

TEST(QtUserNotices, BoxShowsOnTheGuiThreadWhoeverAsks)
{
    QWidget window;
    CQtUserNotices notices;
    notices.SetWindow(&window);
    CModalWatcher watcher;

    EXPECT_EQ(
        notices.MessageBox(QStringLiteral("line one\r\nline two <b>"), QStringLiteral("carrowick"), NoticeButtons::Ok),
        NoticeAnswer::Ok);

    struct Case
    {
        QMessageBox::StandardButton pressed;
        NoticeAnswer expected;
    };
    for (const Case& c : {Case{QMessageBox::Yes, NoticeAnswer::Yes}, Case{QMessageBox::No, NoticeAnswer::No}}) {
        // Queued before the worker starts, since the box holds up its caller until something
        // presses a button.
        watcher.QueueButton(c.pressed);
        // Starts as Ok, which neither case expects, so a call that never delivered an answer fails
        // the comparison.
        NoticeAnswer answer = NoticeAnswer::Ok;
        RunOnWorker([&] {
            answer = notices.MessageBox(QStringLiteral("是否进行数据备份？"), QString(), NoticeButtons::YesNo);
        });
        EXPECT_EQ(answer, c.expected);
    }

    const QList<CModalWatcher::Shown> shown = watcher.ShownWindows();
    // One box asked for on this thread and two by workers. An assertion, because the entries are
    // read by index below.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].caption, QStringLiteral("carrowick"));
    // The caller's \r\n arrives as a single \n, and <b> is still there as typed instead of being
    // taken for markup.
    EXPECT_EQ(shown[0].text, QStringLiteral("line one\nline two <b>"));
    EXPECT_EQ(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    for (const CModalWatcher::Shown& box : shown) {
        EXPECT_TRUE(box.onGuiThread);
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.parent, &window);
    }
    EXPECT_EQ(shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown[1].caption, QStringLiteral(" ")) << "an empty caption stays empty on the screen";
}

// Escape and the close box are no answer to a question: the caller must be
// able to tell them from No. A box with only OK still closes with OK.
TEST(QtUserNotices, QuestionClosedWithoutChoosingIsDismissed)
{
    QWidget window;
    CQtUserNotices notices;
    notices.SetWindow(&window);
    CModalWatcher watcher;
    struct Case
    {
        const char* what;
        CModalWatcher::Dismissal how;
        NoticeButtons buttons;
        NoticeAnswer expected;
    };
    // Left to itself, QMessageBox makes the only button with the No role its escape button, so
    // Escape on a question would come back as No. The first two rows would catch that.
    const std::vector<Case> cases = {
        {"question, Escape", CModalWatcher::Dismissal::Escape, NoticeButtons::YesNo, NoticeAnswer::Dismissed},
        {"question, close box", CModalWatcher::Dismissal::CloseBox, NoticeButtons::YesNo, NoticeAnswer::Dismissed},
        {"OK box, Escape", CModalWatcher::Dismissal::Escape, NoticeButtons::Ok, NoticeAnswer::Ok},
        {"OK box, close box", CModalWatcher::Dismissal::CloseBox, NoticeButtons::Ok, NoticeAnswer::Ok},
        // The result box's report button is never the answer to closing it.
        {"result box, Escape", CModalWatcher::Dismissal::Escape, NoticeButtons::OkOpenReport, NoticeAnswer::Ok},
        {"result box, close box", CModalWatcher::Dismissal::CloseBox, NoticeButtons::OkOpenReport, NoticeAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watcher.QueueDismissal(c.how);
        EXPECT_EQ(notices.MessageBox(QStringLiteral("是否进行数据备份？"), QString(), c.buttons), c.expected);
    }
    // One box for each row: no dismissal brought up a second one.
    EXPECT_EQ(watcher.ShownWindows().size(), cases.size());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "every box closed";
}

TEST(QtUserNotices, ResultBoxOffersTheReport)
{
    QWidget window;
    CQtUserNotices notices;
    notices.SetWindow(&window);
    CModalWatcher watcher;
    // Chosen by its label, as the report button is not one of the standard buttons that
    // QueueButton takes.
    watcher.QueueButtonText(QStringLiteral("打开迁移报告"));
    EXPECT_EQ(notices.MessageBox(QStringLiteral("导入成功"), QString(), NoticeButtons::OkOpenReport),
              NoticeAnswer::OpenReport);
    watcher.QueueButton(QMessageBox::Ok);
    EXPECT_EQ(notices.MessageBox(QStringLiteral("导入成功"), QString(), NoticeButtons::OkOpenReport), NoticeAnswer::Ok);
    // A box without a report has its one button only.
    watcher.QueueButton(QMessageBox::Ok);
    EXPECT_EQ(notices.MessageBox(QStringLiteral("导入成功"), QString(), NoticeButtons::Ok), NoticeAnswer::Ok);
    const QList<CModalWatcher::Shown> shown = watcher.ShownWindows();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].buttonTexts.contains(QStringLiteral("打开迁移报告")));
    // The report button and Ok. The third box, asked for with NoticeButtons::Ok, must not carry
    // over the extra button.
    EXPECT_EQ(shown[0].buttonTexts.size(), 2);
    EXPECT_EQ(shown[2].buttonTexts.size(), 1);
}

// Holds a shown window and the notices object that puts the strip into it. ShowTrayNotice is given
// neither, so both have to be registered in SetUp before a test calls it.
class InWindowTrayNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp returns at once and keeps the test body from running, so no test here
        // meets a window that was not set up.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            GTEST_SKIP() << "this desktop shows notices in its notification area";
        m_notices.SetWindow(&m_window);
        m_settings.SetUserNotices(&m_notices);
        // The size the click and time-out test expects to find again once the strip is gone.
        m_window.resize(500, 200);
        m_window.show();
    }

    // The settings point to the notices and the notices to the window. Members are destroyed in
    // reverse order, so each pointer goes before the object it points to.
    QWidget m_window;
    // A zero time-out lets the test see the notice expire without waiting.
    CQtUserNotices m_notices{0};
    CScopedProcessSettings m_settings;
};

TEST_F(InWindowTrayNoticeTest, NoticeFromTheRunAppearsInTheWindowCutToItsFields)
{
    const QString title = QString(64, QChar(u'T'));
    const QString text = QString(256, QChar(u'x'));
    RunOnWorker([&] { ShowTrayNotice(title, text, LoadMessageText(108)); });
    // Delivers what was posted to this thread. Looking for the notice before this could find none.
    QCoreApplication::sendPostedEvents();
    CInWindowNotice* notice = m_window.findChild<CInWindowNotice*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Title(), title.left(60) + QStringLiteral("..."));
    EXPECT_EQ(notice->Text(), text.left(252) + QStringLiteral("..."));
}

TEST_F(InWindowTrayNoticeTest, EmptyTitleBecomesMessage108AndANewNoticeReplacesTheOld)
{
    ShowTrayNotice(QString(), QStringLiteral("first"), LoadMessageText(108));
    ShowTrayNotice(QStringLiteral("second title"), QStringLiteral("second"), LoadMessageText(108));
    QCoreApplication::sendPostedEvents();
    const QList<CInWindowNotice*> all = m_window.findChildren<CInWindowNotice*>();
    // Two calls, yet one widget: the second notice took over the first one's place instead of
    // standing beside it.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->Title(), QStringLiteral("second title"));
    EXPECT_EQ(all[0]->Text(), QStringLiteral("second"));

    ShowTrayNotice(QString(), QStringLiteral("third"), LoadMessageText(108));
    QCoreApplication::sendPostedEvents();
    // Reads the widget found earlier, so the third notice must reuse it. Its empty title must also
    // not leave "second title" standing.
    EXPECT_EQ(all[0]->Title(), LoadMessageText(108));
}

TEST_F(InWindowTrayNoticeTest, NoticeGoesOnClickOrTimeOut)
{
    ShowTrayNotice(QStringLiteral("title"), QStringLiteral("text"), LoadMessageText(108));
    QCoreApplication::sendPostedEvents();
    CInWindowNotice* notice = VisibleNotice(m_window);
    ASSERT_NE(notice, nullptr);
    const int grown = m_window.height();
    EXPECT_GT(grown, 200) << "the window grows for the notice's strip";
    PressMouse(notice);
    EXPECT_EQ(VisibleNotice(m_window), nullptr);
    // A click has to give back the height the strip had taken, or the window would grow with each
    // notice.
    EXPECT_EQ(m_window.height(), 200);

    ShowTrayNotice(QStringLiteral("title"), QStringLiteral("text"), LoadMessageText(108));
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(VisibleNotice(m_window), nullptr);
    // Lets the event loop run timers that are due. With a time-out of zero the notice expires
    // here.
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleNotice(m_window), nullptr);
    EXPECT_EQ(m_window.size(), QSize(500, 200)) << "and takes its size back at the time-out";
}
