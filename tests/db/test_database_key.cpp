#include "DbTestSupport.h"
#include "support/OpenFailure.h"

#include "db/CipherSettings.h"
#include "db/Recordset.h"
#include "messages/RunLog.h"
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
            m_settings.SetConfigIniPath(m_dir.File(QStringLiteral("missing.ini")));
        }
        EXPECT_EQ(CurrentCipherSettings().key, QByteArray(c.key));
        EXPECT_EQ(CurrentCipherSettings().cipher, QByteArray(c.cipher));
    }
}

// Naming another settings file puts its key in force at once, without a word
// more: a file written under the first key no longer opens, and naming the
// first file again opens it.
TEST_F(DatabaseKeyTest, NamingAnotherSettingsFilePutsItsKeyInForce)
{
    const QString first = m_dir.File(QStringLiteral("first.ini"));
    const QString second = m_dir.File(QStringLiteral("second.ini"));
    WriteFile(first, "[database]\nDatabaseKey=Ab3+Cd5/Ef7\n");
    WriteFile(second, "[database]\nDatabaseKey=Zq8!Other7\n");
    const QString path = m_dir.File(QStringLiteral("keyed.db3"));
    const QString count = QStringLiteral("select count(*) from t;");
    bool ok = false;

    m_settings.SetConfigIniPath(first);
    EXPECT_EQ(CurrentCipherSettings().key, QByteArray("Ab3+Cd5/Ef7"));
    ASSERT_NE(Connect(path, true)->Execute(QStringLiteral("create table t (a);")), -1);
    EXPECT_EQ(QueryRowsText(*Connect(path, true), count, &ok), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(ok);

    m_settings.SetConfigIniPath(second);
    EXPECT_EQ(CurrentCipherSettings().key, QByteArray("Zq8!Other7"));
    QueryRowsText(*Connect(path, true), count, &ok);
    EXPECT_FALSE(ok);

    m_settings.SetConfigIniPath(first);
    EXPECT_EQ(CurrentCipherSettings().key, QByteArray("Ab3+Cd5/Ef7"));
    EXPECT_EQ(QueryRowsText(*Connect(path, true), count, &ok), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(ok);
}

TEST_F(DatabaseKeyTest, UnknownCipherOpensNothingAndSaysWhy)
{
    UseConfig(QStringLiteral("[database]\nCipher=nosuchcipher\n"));
    auto db = Connect(m_dir.File(QStringLiteral("x.db3")), true);
    db->m_nReportMode = 1;
    EXPECT_EQ(db->Open(), 0);
    EXPECT_EQ(db->m_db, nullptr);
    EXPECT_EQ(m_notices.Lines(),
              QStringList{OpenFailure(QString::fromUtf8("数据库连接失败！\r\n错误信息:unknown cipher: nosuchcipher"),
                                      m_dir.File(QStringLiteral("x.db3")))});
}

// Every setting of the section but the key and the cipher is a parameter of
// the cipher. One the library refuses is named, once, and the factory leaves
// the file alone: a plain file is not encrypted under a scheme the user did
// not ask for.
TEST_F(DatabaseKeyTest, RefusedCipherParameterIsNamedOnceAndTouchesNothing)
{
    struct Case
    {
        const char* section;
        const char* problem; // empty: the library takes the settings
    };
    const std::vector<Case> cases = {
        {"Cipher=sqlcipher\nlegacy=3\nkdf_iter=64000\n", ""},
        {"cipher=SQLCipher\nLEGACY = 2\n; hmac_use=7\nhmac_use=\n", ""},
        {"Cipher=sqlcipher\nlegacy_pagesize=1024\n", "unknown parameter 'legacy_pagesize' of cipher 'sqlcipher'"},
        {"Cipher=aes128cbc\nkdf_iter=4000\n", "unknown parameter 'kdf_iter' of cipher 'aes128cbc'"},
        {"Cipher=sqlcipher\ndefault:legacy=3\n", "unknown parameter 'default:legacy' of cipher 'sqlcipher'"},
        {"Cipher=sqlcipher\nlegacy=9\n", "Value 9 for parameter 'legacy' of cipher 'sqlcipher' out of range [0..4]"},
        {"Cipher=sqlcipher\nhmac_use=-1\n",
         "Value -1 for parameter 'hmac_use' of cipher 'sqlcipher' out of range [0..1]"},
        {"Cipher=chacha20\nlegacy_page_size=1000\n",
         "Value 1000 for parameter 'legacy_page_size' of cipher 'chacha20' out of range [0..65536]"},
        {"Cipher=sqlcipher\nkdf_iter=many\n",
         "Value 'many' for parameter 'kdf_iter' of cipher 'sqlcipher' is not a number"},
        // A plain header takes the place where the file keeps its salt.
        {"Cipher=sqlcipher\nplaintext_header_size=32\n",
         "Value 32 for parameter 'plaintext_header_size' of cipher 'sqlcipher' leaves the file no place for its "
         "salt: a file encrypted with it could not be opened again"},
        {"Cipher=chacha20\nplaintext_header_size=16\n",
         "Value 16 for parameter 'plaintext_header_size' of cipher 'chacha20' leaves the file no place for its "
         "salt: a file encrypted with it could not be opened again"},
        {"Cipher=aegis\nplaintext_header_size=24\n",
         "Value 24 for parameter 'plaintext_header_size' of cipher 'aegis' leaves the file no place for its "
         "salt: a file encrypted with it could not be opened again"},
        // SQLCipher 3 has no plain header; the parameter does nothing there.
        {"Cipher=sqlcipher\nlegacy=3\nplaintext_header_size=32\n", ""},
        {"Cipher=sqlcipher\nhmac_use=0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        UseConfig(QStringLiteral("[database]\n") + QString::fromUtf8(c.section));
        EXPECT_EQ(CurrentCipherSettings().problem, QString::fromUtf8(c.problem));
        const QString path = m_dir.File(QStringLiteral("plain.gdb"));
        MakePlainDatabase(path, QStringLiteral("create table t (a);"), false);
        m_notices.Clear();

        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

        if (*c.problem == 0) {
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(m_notices.Lines(), QStringList());
            EXPECT_FALSE(IsPlainSqliteFile(path));
        } else {
            EXPECT_EQ(db, nullptr);
            EXPECT_EQ(m_notices.Lines(),
                      QStringList{QString::fromUtf8("数据库连接失败！\r\n错误信息:") + QString::fromUtf8(c.problem)});
            EXPECT_TRUE(IsPlainSqliteFile(path));
        }
        db.reset();
        QFile::remove(path);
    }
}

// Settings that make each key derivation slow are said before a run, with
// the estimate and the settings; the library's defaults are not even timed.
TEST_F(DatabaseKeyTest, SlowKeyDerivationIsSaidBeforehand)
{
    for (const char* section : {"", "Cipher=sqlcipher\n", "Cipher=aegis\n", "Cipher=sqlcipher\nkdf_iter=1000\n"}) {
        SCOPED_TRACE(section);
        UseConfig(QStringLiteral("[database]\n") + QString::fromUtf8(section));
        EXPECT_EQ(KeyDerivationSeconds(), 0);
        EXPECT_EQ(SlowKeyDerivationWarning(), QString());
    }
    UseConfig(QStringLiteral("[database]\nCipher=sqlcipher\nkdf_iter=2147483647\n"));
    const double seconds = KeyDerivationSeconds();
    EXPECT_GT(seconds, kSlowDerivationSeconds);
    EXPECT_EQ(SlowKeyDerivationWarning(),
              QString::fromUtf8("注意：按当前的加密设置（Cipher=sqlcipher, kdf_iter=2147483647），每派生一次密钥约需 "
                                "%1 秒；每个数据库文件至少派生一次，运行会因此很慢。")
                  .arg(qRound64(seconds)));
}

// A settings file in the Chinese code page gives its key as written; one
// whose text cannot be read for certain is refused as a connection failure
// naming the line, before any file is touched.
TEST_F(DatabaseKeyTest, SettingsFileInTheCodePageIsReadOrRefusedWithItsLine)
{
    struct Case
    {
        QByteArray ini;
        const char* key; // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"[database]\r\nDatabaseKey=\xd6\xd0\xce\xc4\xd4\xbf\xb3\xd7\r\n", "中文钥匙"},
        {"[database]\r\nDatabaseKey=\xd6\xd0\xff\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toHex().toStdString());
        const QString config = m_dir.File(QStringLiteral("config.ini"));
        WriteFile(config, c.ini);
        m_settings.SetConfigIniPath(config);
        const QString path = m_dir.File(QStringLiteral("plain.gdb"));
        MakePlainDatabase(path, QStringLiteral("create table t (a);"), false);
        m_notices.Clear();

        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, false, false, true);

        if (c.key) {
            EXPECT_EQ(CurrentCipherSettings().key, QByteArray(c.key));
            ASSERT_NE(db, nullptr);
            EXPECT_FALSE(IsPlainSqliteFile(path));
        } else {
            const QString problem =
                config + QStringLiteral(": line 2 is neither UTF-8 text nor certainly GB18030 text");
            EXPECT_EQ(CurrentCipherSettings().problem, problem);
            EXPECT_EQ(db, nullptr);
            EXPECT_EQ(m_notices.Lines(), QStringList{QStringLiteral("数据库连接失败！\r\n错误信息:") + problem});
            EXPECT_TRUE(IsPlainSqliteFile(path));
        }
        db.reset();
        QFile::remove(path);
    }
}

// Every way a database can fail in front of the user, with a key of our own:
// the key shows in no notice, no stderr line and no log line.
TEST_F(DatabaseKeyTest, KeyNeverReachesTheUser)
{
    const QByteArray key = "Zq8!Secret7";
    UseConfig(QStringLiteral("[database]\nDatabaseKey=%1\n").arg(QString::fromLatin1(key)));
    const QString logFolder = m_dir.File(QStringLiteral("log"));
    m_settings.SetRunLogFolder(logFolder);

    const auto failures = [&] {
        const QString text = m_dir.File(QStringLiteral("notes.db3"));
        WriteFile(text, "not a database");
        OpenDatabase(nullptr, text, kMustExist, kCheckExistence, kShowMessage);

        const QString other = m_dir.File(QStringLiteral("other.db3"));
        {
            UseConfig(QStringLiteral("[database]\nDatabaseKey=Ab3+Cd5/Ef7\n"));
            auto keyed = Connect(other, true);
            keyed->Execute(QStringLiteral("create table t (a);"));
            UseConfig(QStringLiteral("[database]\nDatabaseKey=%1\n").arg(QString::fromLatin1(key)));
        }
        OpenDatabase(nullptr, other, kMustExist, kCheckExistence, kShowMessage);

        const QString plain = m_dir.File(QStringLiteral("plain.gdb"));
        MakePlainDatabase(plain, QStringLiteral("create table t (a);"), false);
        auto holder = Connect(plain, false);
        holder->Execute(QStringLiteral("begin immediate;"));
        OpenDatabase(nullptr, plain, kMustExist, kCheckExistence, kShowMessage);
        holder.reset();

        CDBSqlite3 keyedOnPlain(nullptr, plain);
        keyedOnPlain.Execute(QStringLiteral("select 1;"));
        keyedOnPlain.m_nReportMode = 2;
        keyedOnPlain.Execute(QStringLiteral("select 1;"));

        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, plain, kMustExist, kCheckExistence, kShowMessage);
        if (db) {
            db->Execute(QStringLiteral("select * from nosuch;"));
            RecordsetPtr rs;
            db->OpenRecordset(QStringLiteral("select * from nosuch;"), rs);
        }
        for (const QString& line : m_notices.Lines())
            WriteRunLog(QStringLiteral("import"), line);
    };
    m_settings.SetBusyWait([] {});

    failures();
    const QStringList recorded = m_notices.Lines();
    EXPECT_GE(recorded.size(), 6);
    for (const QString& line : recorded)
        EXPECT_FALSE(line.toUtf8().contains(key)) << line.toStdString();

    // The same through the command line's notices.
    m_settings.SetUserNotices(nullptr);
    for (const QString& name : QDir(m_dir.Path()).entryList(QDir::Files))
        if (name != QStringLiteral("config.ini"))
            QFile::remove(m_dir.File(name));
    const QByteArray written = CaptureStderr(failures);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_FALSE(written.contains(key));

    const QStringList logs = QDir(logFolder).entryList(QDir::Files);
    EXPECT_FALSE(logs.isEmpty());
    for (const QString& name : logs)
        EXPECT_FALSE(FileBytes(logFolder + QLatin1Char('/') + name).contains(key)) << name.toStdString();
}

} // namespace
