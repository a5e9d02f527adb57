/*
 * Checks where user notices end up and how they read there. ShowMessageBox and ShowTrayNotice
 * reach the object that UserNotices() returns. One test puts a recording object in that place and
 * reads back texts, captions and buttons; others check that the stderr output is back after such a
 * scope and what it writes. The place is shared by the whole process, so each replacement is tied
 * to a scope.
 */
#include "messages/Messages.h"
#include "platform/AutoResetEvent.h"
#include "platform/TrayNotice.h"
#include "platform/UserNotices.h"
#include "support/CaptureStderr.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
TEST(ProgramName, IsTheProgramFileWithoutExtension)
{
    EXPECT_EQ(ProgramName(), QStringLiteral("test_user_notices"));
}

TEST(RecordingNotices, RecordsInOrderAndAnswersFromItsQueue)
{
    CScopedRecordingNotices notices;
    EXPECT_EQ(&UserNotices(), &notices);

    EXPECT_EQ(ShowMessageBox(QStringLiteral("源文件为空！")), NoticeAnswer::Ok);
    // With no answer queued a Yes/No question gets No; the Yes queued next serves the question
    // after it.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("是否进行数据备份？"), NoticeButtons::YesNo), NoticeAnswer::No);
    notices.QueueAnswer(NoticeAnswer::Yes);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("是否进行数据备份？"), NoticeButtons::YesNo), NoticeAnswer::Yes);
    ShowTrayNotice(QStringLiteral("标题"), QStringLiteral("正文"), LoadMessageText(108));
    // An empty title is replaced by the third argument, so this line starts with the text of
    // message 108.
    ShowTrayNotice(QString(), QStringLiteral("no title"), LoadMessageText(108));

    EXPECT_EQ(notices.Lines(),
              QStringList({QStringLiteral("源文件为空！"),
                           QStringLiteral("是否进行数据备份？"),
                           QStringLiteral("是否进行数据备份？"),
                           QStringLiteral("标题: 正文"),
                           QStringLiteral("数据库操作失败！: no title")}));
    const QList<CRecordingNotices::Notice> list = notices.Notices();
    ASSERT_EQ(list.size(), 5);
    EXPECT_FALSE(list[0].tray);
    EXPECT_EQ(list[0].caption, ProgramName());
    EXPECT_EQ(list[0].buttons, NoticeButtons::Ok);
    EXPECT_EQ(list[1].buttons, NoticeButtons::YesNo);
    EXPECT_TRUE(list[3].tray);
    EXPECT_EQ(list[3].caption, QStringLiteral("标题"));
    // The tray lock is free again.
    ASSERT_TRUE(g_trayLock.Take(0));
    // Take(0) has just taken the lock, so it must be given back for later tray notices.
    g_trayLock.Set();

    notices.Clear();
    EXPECT_EQ(notices.Lines(), QStringList());
}

TEST(RecordingNotices, ScopeEndRestoresStderr)
{
    {
        CScopedRecordingNotices notices;
    }
    EXPECT_NE(dynamic_cast<CStderrNotices*>(&UserNotices()), nullptr);
}

TEST(StderrNotices, WritesOneLinePerNotice)
{
    CScopedProcessSettings settings;
    settings.SetUserNotices(nullptr);
    NoticeAnswer question = NoticeAnswer::Yes;
    const QByteArray written = CaptureStderr([&] {
        ShowMessageBox(QStringLiteral("数据库操作失败！\r\n错误信息:x"));
        question = ShowMessageBox(QStringLiteral("是否进行数据备份？"), NoticeButtons::YesNo);
        ShowTrayNotice(QStringLiteral("数据库操作失败！"), QStringLiteral("y"), LoadMessageText(108));
    });
    // Nobody answers on a terminal: a question takes its safe answer.
    EXPECT_EQ(question, NoticeAnswer::No);
    // The \r\n inside a text is kept, and a single \n ends each notice.
    EXPECT_EQ(QString::fromUtf8(written),
              QStringLiteral("数据库操作失败！\r\n错误信息:x\n是否进行数据备份？\n数据库操作失败！: y\n"));
}

} // namespace
