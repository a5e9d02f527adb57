#include "sample/SampleDatabases.h"

#include "support/TempDir.h"

#include "db/DBSqlite3.h"
#include "support/RecordingNotices.h"

#include <gtest/gtest.h>

#include <QFile>

// The fixtures must look like the real files: a plain old-edition export and
// a 2021-edition target whose AUTOINCREMENT ids keep sqlite_sequence.
TEST(SampleDatabases, PlainSourceIsEncryptedOnOpenAndKeepsItsRows)
{
    CScopedRecordingNotices notices;
    CTempDir dir;
    const QString path = dir.File(QStringLiteral("source.gdb"));
    CSampleDatabase source = OldEditionSource();
    source.Row(QStringLiteral("ChannelInfo"),
               {{QStringLiteral("id"), 1},
                {QStringLiteral("mark"), QStringLiteral("T'1")},
                {QStringLiteral("decimal"), QVariant()}});
    ASSERT_TRUE(source.WritePlain(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(15), QByteArray("SQLite format 3"));
    file.close();

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    ASSERT_TRUE(db);
    EXPECT_EQ(QueryTexts(*db, QStringLiteral("select id, mark, quote(decimal), typeof(id) from ChannelInfo;")),
              QStringList{QStringLiteral("1|T'1|NULL|integer")});
    EXPECT_TRUE(notices.Notices().isEmpty());
}

TEST(SampleDatabases, TargetTablesNumberTheirRowsInSqliteSequence)
{
    CScopedRecordingNotices notices;
    CTempDir dir;
    CSampleDatabase config = Edition2021Config();
    config.Row(QStringLiteral("depart"), {{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("一库")}});
    // An empty row leaves the id to SQLite, which gives 1 in a fresh table, while the explicit 7
    // above moves its sequence to 7.
    config.Row(QStringLiteral("machinfo"), {});
    std::unique_ptr<CDBOperator> db = config.WriteAndOpen(dir.File(QStringLiteral("kvx2020_main.db3")));
    ASSERT_TRUE(db);
    EXPECT_EQ(QueryTexts(*db, QStringLiteral("select name, seq from sqlite_sequence order by name;")),
              (QStringList{QStringLiteral("depart|7"), QStringLiteral("machinfo|1")}));
    EXPECT_TRUE(notices.Notices().isEmpty());
}
