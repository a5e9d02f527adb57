#include "platform/FolderLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

// One holder at a time, whatever spelling of the folder the other uses; the
// lock is free again once its holder is gone, and a folder that is not there
// locks nothing (and blocks nothing).
TEST(FolderLock, OneHolderAtATimeUnderEverySpelling)
{
    const CTempDir dir;
    const QString folder = dir.File(QStringLiteral("database"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QStringList spellings = {
        folder,
        folder + QStringLiteral("/"),
        dir.Path() + QStringLiteral("/./database"),
        folder + QStringLiteral("/../database"),
        QDir::toNativeSeparators(folder),
    };
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        {
            const CFolderLock first(folder);
            ASSERT_EQ(first.GetState(), CFolderLock::State::Held);
            EXPECT_EQ(CFolderLock(spelling).GetState(), CFolderLock::State::HeldElsewhere);
        }
        const CFolderLock again(spelling);
        EXPECT_EQ(again.GetState(), CFolderLock::State::Held);
    }
    const CFolderLock missing(dir.File(QStringLiteral("missing")));
    EXPECT_EQ(missing.GetState(), CFolderLock::State::Unavailable);
    EXPECT_EQ(CFolderLock(dir.File(QStringLiteral("missing"))).GetState(), CFolderLock::State::Unavailable);
    // Nothing was made in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}
