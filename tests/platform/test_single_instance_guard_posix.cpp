// The guard's lock file, which only the POSIX guard has: on Windows the guard
// is a named mutex in the system's object namespace, with no file to name,
// plant or find through the environment.
#include "platform/SingleInstanceGuard.h"

#include "GuardTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

TEST_F(SingleInstanceGuardTest, FolderThatCannotHoldTheLockGivesNoGuard)
{
    CSingleInstanceGuard guard(m_strName, m_dir.File(QStringLiteral("missing/folder")));
    EXPECT_FALSE(guard.IsValid());
}

TEST_F(SingleInstanceGuardTest, LockFileIsNamedByTheHexOfTheCodeUnits)
{
    CSingleInstanceGuard guard(QStringLiteral("A\u4E2D"), m_dir.Path());
    ASSERT_TRUE(guard.IsValid());
    EXPECT_TRUE(QFileInfo::exists(m_dir.File(QStringLiteral("00414e2d-%1").arg(::getuid()))));
}

// A link or another user's file planted under the lock's name in a folder
// everybody writes to is never taken for the guard, and the link's target is
// left alone.
TEST_F(SingleInstanceGuardTest, PlantedLinkIsNoGuard)
{
    const QString target = m_dir.File(QStringLiteral("precious"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    ASSERT_TRUE(QFile::link(target, m_dir.File(QStringLiteral("0041-%1").arg(::getuid()))));
    CSingleInstanceGuard guard(QStringLiteral("A"), m_dir.Path());
    EXPECT_FALSE(guard.IsValid());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
}

// Shells and sessions of one user differ in XDG_RUNTIME_DIR and TMPDIR; they
// must all meet at one guard.
TEST_F(SingleInstanceGuardTest, ProcessesWithDifferentRuntimeAndTempFoldersShareTheDefaultGuard)
{
    // A name of this test run alone, so that nothing else on the machine holds it.
    const QString name = QStringLiteral("carrowick-test-guard-%1").arg(QCoreApplication::applicationPid());
    QProcessEnvironment first = QProcessEnvironment::systemEnvironment();
    first.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.Path());
    first.insert(QStringLiteral("TMPDIR"), m_dir.Path());
    QProcessEnvironment second = QProcessEnvironment::systemEnvironment();
    second.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    second.remove(QStringLiteral("TMPDIR"));
    {
        CHolderProcess holder(name, QString(), first);
        ASSERT_EQ(holder.State(), QStringLiteral("1 0"));
        CHolderProcess refused(name, QString(), second);
        EXPECT_EQ(refused.State(), QStringLiteral("1 1"));
        CSingleInstanceGuard here(name);
        EXPECT_TRUE(here.AlreadyExisted());
    }
    QString hex;
    for (const QChar unit : name)
        hex += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    QFile::remove(QStringLiteral("/tmp/%1-%2").arg(hex).arg(::getuid()));
}
