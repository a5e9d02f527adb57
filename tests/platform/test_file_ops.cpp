/*
 * Checks the file operations on real files in temporary folders, looking at the contents and at
 * what else is left in the folder. A hook asked before file changes lets a test refuse a chosen
 * step, which is how interrupted copies are produced. The helpers use QFile directly, so preparing
 * and reading files does not count as a step. Replacements for the hook and the free-space query
 * are set through the scoped settings object.
 */
#include "platform/FileChangeHook.h"
#include "platform/FileOps.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace
{
// ASSERT_* needs a void function and returns from this helper only, so the calling test goes on
// after a failure here.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Entries(const CTempDir& dir)
{
    // Sorted by name, so that the expected lists can be compared in a fixed order.
    return QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(FileExists, SeesFilesAndFolders)
{
    const CTempDir dir;
    Write(dir.File(QStringLiteral("f 文件")), "x");
    EXPECT_TRUE(FileExists(dir.File(QStringLiteral("f 文件"))));
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.File(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
}

TEST(CreateDirectoryOneLevel, MakesOneLevelOnly)
{
    const CTempDir dir;
    const QString folder = dir.File(QStringLiteral("KVX2020_20240229130509"));
    EXPECT_TRUE(CreateDirectoryOneLevel(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A folder that is already there counts as failure, so true means that this call made it.
    EXPECT_FALSE(CreateDirectoryOneLevel(folder));
    EXPECT_FALSE(CreateDirectoryOneLevel(dir.File(QStringLiteral("a/b"))));
    // The missing parent must not be made on the way to the failure.
    EXPECT_FALSE(FileExists(dir.File(QStringLiteral("a"))));
    EXPECT_FALSE(CreateDirectoryOneLevel(QString()));
}

TEST(CopyFileOverwrite, ReplacesTheTargetWhole)
{
    const CTempDir dir;
    const QString source = dir.File(QStringLiteral("history.db3"));
    const QString target = dir.File(QStringLiteral("copy.db3"));
    Write(source, QByteArray(100000, 'n'));
    Write(target, "old and longer than nothing");

    EXPECT_TRUE(CopyFileOverwrite(source, target));
    EXPECT_EQ(Read(target), QByteArray(100000, 'n'));
    EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("copy.db3"), QStringLiteral("history.db3")}));

    // A missing source leaves the target as it was and nothing beside it.
    EXPECT_FALSE(CopyFileOverwrite(dir.File(QStringLiteral("missing")), target));
    EXPECT_EQ(Read(target), QByteArray(100000, 'n'));
    EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("copy.db3"), QStringLiteral("history.db3")}));

    // Into a folder that does not exist: nothing.
    EXPECT_FALSE(CopyFileOverwrite(source, dir.File(QStringLiteral("none/copy.db3"))));
}

// Each write, flush, rename and removal of a copy failing in turn, once or
// for good: the target stays the old file or becomes the whole new one, never
// part of it, and a failure that passes leaves nothing beside it.
TEST(CopyFileOverwrite, FailingStepsLeaveTheOldTargetOrTheWholeCopy)
{
    const CTempDir dir;
    const QString source = dir.File(QStringLiteral("history.db3"));
    const QString target = dir.File(QStringLiteral("copy.db3"));
    // Several chunks of the copy.
    const QByteArray bytes(200000, 'n');
    Write(source, bytes);
    int steps = 0;
    {
        CScopedProcessSettings counting;
        // The count is above zero from the first call on, so the hook lets every step go ahead and
        // only counts them.
        counting.SetFileChangeHook([&steps](FileChange) { return ++steps > 0; });
        Write(target, "old");
        ASSERT_TRUE(CopyFileOverwrite(source, target));
    }
    // Kept apart, because steps starts again from zero in each pass below.
    const int calls = steps;
    ASSERT_GE(calls, 5);

    for (int k = 1; k <= calls; ++k) {
        for (const bool persistent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "k=" << k << (persistent ? " persistent" : " once"));
            Write(target, "old");
            // Reset after the target is prepared, so that step 1 is the first one of the copy.
            steps = 0;
            bool copied = false;
            {
                CScopedProcessSettings failing;
                // True lets the step go ahead. With k=3, steps 1 and 2 pass and step 3 fails; from
                // step 4 on they pass again if the failure is a single one, and fail if it is
                // persistent.
                failing.SetFileChangeHook(
                    [&steps, k, persistent](FileChange) { return ++steps < k || (!persistent && steps > k); });
                copied = CopyFileOverwrite(source, target);
            }
            // The returned value must match the disk: true with the old bytes fails here, and so
            // does false with the new ones.
            EXPECT_EQ(Read(target), copied ? bytes : QByteArray("old"));
            // Under a persistent failure the removal of the partial file can be refused as well,
            // so a leftover is allowed there.
            if (!persistent)
                EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("copy.db3"), QStringLiteral("history.db3")}));
            // Clears such a leftover outside the hook's block, so that the next pass starts with
            // the same two files. If there is none, the call does nothing.
            RemoveFileIfExists(target + QStringLiteral(".partial"));
        }
    }
}

TEST(ReplaceFileAtomically, RenamesOverTheTarget)
{
    const CTempDir dir;
    const QString source = dir.File(QStringLiteral("x.gdb.encrypting"));
    const QString target = dir.File(QStringLiteral("x.gdb"));
    Write(source, "new");
    Write(target, "old");

    EXPECT_TRUE(ReplaceFileAtomically(source, target));
    EXPECT_EQ(Read(target), QByteArray("new"));
    EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("x.gdb")}));

    // The first call moved the source away, so this one has nothing to rename and must leave the
    // target alone.
    EXPECT_FALSE(ReplaceFileAtomically(source, target));
    EXPECT_EQ(Read(target), QByteArray("new"));
}

TEST(RemoveFileIfExists, IsContentWithAbsence)
{
    const CTempDir dir;
    const QString file = dir.File(QStringLiteral("x.gdb-journal"));
    Write(file, "j");
    EXPECT_TRUE(RemoveFileIfExists(file));
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(RemoveFileIfExists(file));
    // A folder is not a file: it stays, and that is a failure.
    ASSERT_TRUE(QDir().mkdir(dir.File(QStringLiteral("folder"))));
    EXPECT_FALSE(RemoveFileIfExists(dir.File(QStringLiteral("folder"))));
    EXPECT_TRUE(FileExists(dir.File(QStringLiteral("folder"))));
}

} // namespace

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNothingBeside)
{
    const CTempDir dir;
    const QString path = dir.File(QStringLiteral("j 日志.json"));
    // The first call makes the file and the second replaces it, so both cases are covered.
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    ASSERT_TRUE(WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(Read(path), QByteArray("second, longer"));
    EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("j 日志.json")}));

    // A folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(WriteFileAtomically(dir.File(QStringLiteral("missing/j.json")), "x"));
    EXPECT_EQ(Entries(dir), QStringList({QStringLiteral("j 日志.json")}));
}

TEST(AvailableBytes, AsksTheFileSystemUnlessATestAnswers)
{
    const CTempDir dir;
    EXPECT_GT(AvailableBytes(dir.Path()), 0);
    CScopedProcessSettings settings;
    settings.SetAvailableBytes([](const QString&) { return qint64(7); });
    EXPECT_EQ(AvailableBytes(dir.Path()), 7);
    settings.SetAvailableBytes({});
    // Compared with 7 and not with 0, because the test's own answer would pass as greater than
    // zero.
    EXPECT_GT(AvailableBytes(dir.Path()), 7);
}

TEST(CopyFileContents, TellsTheBytesCopiedFromNoneToAll)
{
    CTempDir dir;
    const QString source = dir.File(QStringLiteral("big.db3"));
    // 307,207 bytes: an odd size, so chunks of an even size leave a shorter last one.
    const QByteArray bytes(300 * 1024 + 7, 'x');
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers; the copy opens the file by its path and would
    // otherwise miss it.
    file.close();

    QList<std::pair<qint64, qint64>> told;
    ASSERT_TRUE(CopyFileContents(source, dir.File(QStringLiteral("copy.db3")), [&told](qint64 done, qint64 total) {
        told.append({done, total});
    }));
    // At least the start, one step between and the end, so a copy that reports only its two ends
    // fails.
    ASSERT_GE(told.size(), 3);
    EXPECT_EQ(told.first(), std::make_pair(qint64(0), qint64(bytes.size())));
    EXPECT_EQ(told.last(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));
    // Strictly rising counts also rule out the same position being reported twice.
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_GT(told[i].first, told[i - 1].first);
}
