#include "DbTestSupport.h"

#include "db/DatabaseKey.h"
#include "db/Recordset.h"
#include "messages/RunLog.h"
#include "platform/AppDir.h"
#include "platform/RunLogger.h"
#include "platform/UserNotices.h"
#include "support/CaptureStderr.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
class DatabaseKeyTest : public CDbTest
{};

TEST_F(DatabaseKeyTest, ReadsTheDatabaseSection)
{
    struct Case
    {
        const char* ini; // nullptr: no configuration file
        const char* key;
        const char* cipher;
    };
    const std::vector<Case> cases = {
        {nullptr, "Tq7+wLm3Rb9", "aes128cbc"},
        {"[chan]\nDatabaseKey=other\n", "Tq7+wLm3Rb9", "aes128cbc"},
        {"[database]\nDatabaseKey=Ab3+Cd5/Ef7\nCipher=chacha20\n", "Ab3+Cd5/Ef7", "chacha20"},
        {"[DataBase]\r\n  DatabaseKey = Ab3+Cd5/Ef7  \r\n", "Ab3+Cd5/Ef7", "aes128cbc"},
        // An empty setting would leave files plain: it counts as unset.
        {"[database]\nDatabaseKey=\nCipher=\n", "Tq7+wLm3Rb9", "aes128cbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "<no file>");
        if (c.ini) {
            UseConfig(QString::fromUtf8(c.ini));
        } else {
            SetConfigIniPath(m_dir.File(QStringLiteral("missing.ini")));
            ReloadDatabaseKey();
        }
        EXPECT_EQ(CurrentDatabaseKey().key, QByteArray(c.key));
        EXPECT_EQ(CurrentDatabaseKey().cipher, QByteArray(c.cipher));
    }
}

TEST_F(DatabaseKeyTest, UnknownCipherOpensNothingAndSaysWhy)
{
    UseConfig(QStringLiteral("[database]\nCipher=nosuchcipher\n"));
    auto db = Connect(m_dir.File(QStringLiteral("x.db3")), true);
    db->m_nReportMode = 1;
    EXPECT_EQ(db->Open(), 0);
    EXPECT_EQ(db->m_db, nullptr);
    EXPECT_EQ(m_notices.Lines(),
              QStringList{QString::fromUtf8("数据库连接失败！\r\n错误信息:unknown cipher: nosuchcipher")});
}

// Every way a database can fail in front of the user, with a key of our own:
// the key shows in no notice, no stderr line and no log line.
TEST_F(DatabaseKeyTest, KeyNeverReachesTheUser)
{
    const QByteArray key = "Zq8!Secret7";
    UseConfig(QStringLiteral("[database]\nDatabaseKey=%1\n").arg(QString::fromLatin1(key)));
    const QString logFolder = m_dir.File(QStringLiteral("log"));
    SetRunLogFolder(logFolder);

    const auto failures = [&] {
        const QString text = m_dir.File(QStringLiteral("notes.db3"));
        WriteFile(text, "not a database");
        OpenDatabase(nullptr, text, false, false, true);

        const QString other = m_dir.File(QStringLiteral("other.db3"));
        {
            UseConfig(QStringLiteral("[database]\nDatabaseKey=Ab3+Cd5/Ef7\n"));
            auto keyed = Connect(other, true);
            keyed->Execute(QStringLiteral("create table t (a);"));
            UseConfig(QStringLiteral("[database]\nDatabaseKey=%1\n").arg(QString::fromLatin1(key)));
        }
        OpenDatabase(nullptr, other, false, false, true);

        const QString plain = m_dir.File(QStringLiteral("plain.gdb"));
        MakePlainDatabase(plain, QStringLiteral("create table t (a);"), false);
        auto holder = Connect(plain, false);
        holder->Execute(QStringLiteral("begin immediate;"));
        OpenDatabase(nullptr, plain, false, false, true);
        holder.reset();

        CDBSqlite3 keyedOnPlain(nullptr, plain);
        keyedOnPlain.Execute(QStringLiteral("select 1;"));
        keyedOnPlain.m_nReportMode = 2;
        keyedOnPlain.Execute(QStringLiteral("select 1;"));

        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, plain, false, false, true);
        if (db) {
            db->Execute(QStringLiteral("select * from nosuch;"));
            RecordsetPtr rs;
            db->OpenRecordset(QStringLiteral("select * from nosuch;"), rs);
        }
        for (const QString& line : m_notices.Lines())
            WriteRunLog(QStringLiteral("import"), line);
    };
    SetBusyWaitForTests([] {});

    failures();
    const QStringList recorded = m_notices.Lines();
    EXPECT_GE(recorded.size(), 6);
    for (const QString& line : recorded)
        EXPECT_FALSE(line.toUtf8().contains(key)) << line.toStdString();

    // The same through the command line's notices.
    SetUserNotices(nullptr);
    for (const QString& name : QDir(m_dir.Path()).entryList(QDir::Files))
        if (name != QStringLiteral("config.ini"))
            QFile::remove(m_dir.File(name));
    const QByteArray written = CaptureStderr(failures);
    SetUserNotices(&m_notices);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_FALSE(written.contains(key));

    const QStringList logs = QDir(logFolder).entryList(QDir::Files);
    EXPECT_FALSE(logs.isEmpty());
    for (const QString& name : logs)
        EXPECT_FALSE(FileBytes(logFolder + QLatin1Char('/') + name).contains(key)) << name.toStdString();
    SetRunLogFolder(QString());
}

} // namespace
