#include "platform/SingleInstanceGuard.h"

#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Long enough for a loaded machine; the tests never wait for it to pass.
constexpr int kProcessTimeoutMs = 30000;

// A guard held by a process of its own, released when that process ends.
class CHolderProcess
{
public:
    CHolderProcess(const QString& name, const QString& folder)
    {
        m_process.start(QStringLiteral(CARROWICK_GUARD_HOLDER), {name, folder});
        m_process.waitForStarted(kProcessTimeoutMs);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kProcessTimeoutMs)) {
        }
        m_strState = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~CHolderProcess() { Kill(); }

    // "<valid> <existed>" as the holder saw its guard.
    QString State() const { return m_strState; }

    void Exit()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(kProcessTimeoutMs);
    }

    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(kProcessTimeoutMs);
    }

private:
    QProcess m_process;
    QString m_strState;
};

class SingleInstanceGuardTest : public ::testing::Test
{
protected:
    CTempDir m_dir;
    const QString m_strName = QStringLiteral("carrowick-test-guard");
};
} // namespace

TEST(SingleInstanceName, IsTheAsciiTextReadAsUtf16LittleEndian)
{
    const std::vector<char16_t> expected = {
        0x7830, 0x3933, 0x6362, 0x3663, 0x6362, 0x202C, 0x7830, 0x3533, 0x3839, 0x202C, 0x7830, 0x3534, 0x3865,
        0x202C, 0x7830, 0x3338, 0x202C, 0x7830, 0x6237, 0x202C, 0x7830, 0x3932, 0x202C, 0x7830, 0x3866, 0x202C,
        0x7830, 0x3638, 0x202C, 0x7830, 0x2C33, 0x3020, 0x6478, 0x2C64, 0x3020, 0x6478, 0x0063};
    const QString name = SingleInstanceName();
    ASSERT_EQ(name.size(), 37);
    for (qsizetype i = 0; i < name.size(); ++i)
        EXPECT_EQ(name.at(i).unicode(), expected[static_cast<size_t>(i)]) << "code unit " << i;
}

TEST_F(SingleInstanceGuardTest, SecondGuardInTheSameProcessSeesTheFirstUntilItIsGone)
{
    auto first = std::make_unique<CSingleInstanceGuard>(m_strName, m_dir.Path());
    ASSERT_TRUE(first->IsValid());
    EXPECT_FALSE(first->AlreadyExisted());

    CSingleInstanceGuard second(m_strName, m_dir.Path());
    EXPECT_TRUE(second.IsValid());
    EXPECT_TRUE(second.AlreadyExisted());

    first.reset();
    CSingleInstanceGuard third(m_strName, m_dir.Path());
    EXPECT_TRUE(third.IsValid());
    EXPECT_FALSE(third.AlreadyExisted());
}

TEST_F(SingleInstanceGuardTest, LockFileIsNamedByTheHexOfTheCodeUnits)
{
    CSingleInstanceGuard guard(QStringLiteral("A\u4E2D"), m_dir.Path());
    ASSERT_TRUE(guard.IsValid());
    EXPECT_TRUE(QFileInfo::exists(m_dir.File(QStringLiteral("00414e2d"))));
}

TEST_F(SingleInstanceGuardTest, FolderThatCannotHoldTheLockGivesNoGuard)
{
    CSingleInstanceGuard guard(m_strName, m_dir.File(QStringLiteral("missing/folder")));
    EXPECT_FALSE(guard.IsValid());
}

TEST_F(SingleInstanceGuardTest, AnotherProcessHoldingTheGuardIsSeenUntilItEnds)
{
    struct Case
    {
        const char* how;
        void (CHolderProcess::*end)();
    };
    for (const Case& c : {Case{"exits", &CHolderProcess::Exit}, Case{"is killed", &CHolderProcess::Kill}}) {
        SCOPED_TRACE(c.how);
        CHolderProcess holder(m_strName, m_dir.Path());
        ASSERT_EQ(holder.State(), QStringLiteral("1 0"));
        {
            CSingleInstanceGuard refused(m_strName, m_dir.Path());
            EXPECT_TRUE(refused.IsValid());
            EXPECT_TRUE(refused.AlreadyExisted());
        }
        (holder.*c.end)();
        CSingleInstanceGuard after(m_strName, m_dir.Path());
        EXPECT_FALSE(after.AlreadyExisted());
    }
}

TEST_F(SingleInstanceGuardTest, ProcessStartedWhileWeHoldTheGuardIsRefused)
{
    CSingleInstanceGuard held(m_strName, m_dir.Path());
    ASSERT_FALSE(held.AlreadyExisted());
    CHolderProcess second(m_strName, m_dir.Path());
    EXPECT_EQ(second.State(), QStringLiteral("1 1"));
}
