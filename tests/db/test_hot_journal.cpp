#include "DbTestSupport.h"
#include "support/OpenFailure.h"

#include "support/HotJournal.h"

#include "platform/FileOps.h"

#include <QDir>
#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
const QString kRowsSql = QStringLiteral("create table t (id integer primary key, v text);"
                                        "insert into t values (1, 'one'), (2, 'two'), (3, 'three');");
const QString kUncommitted = QStringLiteral("update t set v = 'UNCOMMITTED' where id = 1; delete from t where id > 1;");
const QString kChecks = QStringLiteral("select (select group_concat(integrity_check) from pragma_integrity_check), "
                                       "(select group_concat(v) from (select v from t order by id)), "
                                       "(select count(*) from filler where v like '%x');");
const QStringList kCommitted = {QStringLiteral("ok|one,two,three|0")};
const QString kLogged = QStringLiteral("insert into t values (4, 'four'); delete from filler where id > 50;");
const QString kLoggedChecks =
    QStringLiteral("select (select group_concat(integrity_check) from pragma_integrity_check), "
                   "(select group_concat(v) from (select v from t order by id)), "
                   "(select count(*) from filler);");
const QStringList kLoggedState = {QStringLiteral("ok|one,two,three,four|50")};

class HotJournalTest : public CDbTest, public ::testing::WithParamInterface<bool>
{
protected:
    // A file with the committed rows and a hot journal beside it; plain, or
    // encrypted with the key when `encrypted`.
    void MakeTornFile(const QString& path, bool encrypted)
    {
        MakePlainDatabase(path, kRowsSql + FillerTableSql(), false);
        if (encrypted)
            ASSERT_NE(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);
        ASSERT_EQ(IsPlainSqliteFile(path), !encrypted);
        const QByteArray committed = FileBytes(path);
        ASSERT_TRUE(LeaveHotJournal(path, encrypted, kUncommitted));
        // The uncommitted pages reached the file: only the journal can undo them.
        ASSERT_NE(FileBytes(path), committed);
    }
};

// Whatever the file, the factory hands out its committed state, and no
// journal is left to roll back.
TEST_P(HotJournalTest, FactoryOpensTheCommittedState)
{
    const bool encrypted = GetParam();
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakeTornFile(path, encrypted);

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(QueryRowsText(*db, kChecks), kCommitted);
    db.reset();
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_FALSE(FileExists(path + QStringLiteral("-journal")));
    EXPECT_EQ(QueryRowsText(*Connect(path, true), kChecks), kCommitted);
}

INSTANTIATE_TEST_SUITE_P(Files, HotJournalTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("Encrypted") : std::string("Plain");
});

// A plain file whose writer ended with committed changes in its
// write-ahead log: the factory hands out the file with those changes, and
// the file, now encrypted, opens whole with the key.
TEST_F(HotJournalTest, FactoryTakesTheCommittedLogOfAPlainFile)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql + FillerTableSql(), false);
    ASSERT_TRUE(LeaveCommittedWal(path, kLogged));

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(QueryRowsText(*db, kLoggedChecks), kLoggedState);
    db.reset();
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_EQ(QueryRowsText(*Connect(path, true), kLoggedChecks), kLoggedState);
}

// What a killed or unfinished writer left beside a plain file in a folder
// that cannot be written: the hot journal or the committed write-ahead log.
struct ReadOnlyCase
{
    const char* name;
    bool wal;
};

void PrintTo(const ReadOnlyCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ReadOnlyFolderTest : public CDbTest, public ::testing::WithParamInterface<ReadOnlyCase>
{
protected:
    void MakeFile(const QString& path, bool wal)
    {
        if (!wal) {
            MakeTornFile(path);
            return;
        }
        MakePlainDatabase(path, kRowsSql + FillerTableSql(), false);
        ASSERT_TRUE(LeaveCommittedWal(path, kLogged));
    }
    void MakeTornFile(const QString& path)
    {
        MakePlainDatabase(path, kRowsSql + FillerTableSql(), false);
        const QByteArray committed = FileBytes(path);
        ASSERT_TRUE(LeaveHotJournal(path, false, kUncommitted));
        ASSERT_NE(FileBytes(path), committed);
    }
};

// A journal that cannot be rolled back, or a log that cannot be brought into
// the file, is refused with the reason, and the file and what lies beside it
// stay as they were, to be opened once the folder may be written. Root
// writes anywhere, so the factory runs in a child process that has given up
// root.
TEST_P(ReadOnlyFolderTest, IsRefusedUntouched)
{
    const bool wal = GetParam().wal;
    const QString folder = m_dir.File(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/x.gdb");
    MakeFile(path, wal);
    const QString beside = path + (wal ? QStringLiteral("-wal") : QStringLiteral("-journal"));
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files, QDir::Name);
    const QByteArray fileBefore = FileBytes(path);
    const QByteArray besideBefore = FileBytes(beside);
#ifndef _WIN32
    // The child without root must reach the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.Path()).constData(), 0755), 0);
#endif
    ASSERT_TRUE(SetWritable(folder, false));
    const QString notEnforced = ReadOnlyNotEnforced(folder);
    if (!notEnforced.isEmpty()) {
        ASSERT_TRUE(SetWritable(folder, true));
        GTEST_SKIP() << notEnforced.toStdString();
    }

    const QString reason =
        wal ? QStringLiteral("the committed changes in the write-ahead log cannot be brought into the file: ")
            : QStringLiteral("the journal of an interrupted transaction cannot be rolled back: ");
    EXPECT_EQ(OpenWithoutRoot(path, m_notices),
              QStringList({QStringLiteral("none"),
                           OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:") + reason + beside +
                                           QStringLiteral(" (attempt to write a readonly database)"),
                                       path)}));
    EXPECT_EQ(FileBytes(path), fileBefore);
    EXPECT_EQ(FileBytes(beside), besideBefore);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), filesBefore);

    ASSERT_TRUE(SetWritable(folder, true));
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    ASSERT_NE(db, nullptr);
    if (wal)
        EXPECT_EQ(QueryRowsText(*db, kLoggedChecks), kLoggedState);
    else
        EXPECT_EQ(QueryRowsText(*db, kChecks), kCommitted);
}

INSTANTIATE_TEST_SUITE_P(Files,
                         ReadOnlyFolderTest,
                         ::testing::Values(ReadOnlyCase{"HotJournal", false}, ReadOnlyCase{"CommittedWal", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });
} // namespace
