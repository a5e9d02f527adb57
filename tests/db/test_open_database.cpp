#include "DbTestSupport.h"
#include "support/OpenFailure.h"

#include "platform/FileChangeHook.h"
#include "platform/FileOps.h"
#include "platform/UserNotices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <random>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
const QString kRowsSql = QStringLiteral("create table t (id integer primary key, v text);"
                                        "insert into t values (1, 'one'), (2, 'two'), (3, 'three');");

const QString kReadRows = QStringLiteral("select id, v from t order by id;");
const QStringList kRows = {QStringLiteral("1|one"), QStringLiteral("2|two"), QStringLiteral("3|three")};

// The cipher keeps bytes 16..23 of the header readable; bytes 18 and 19 are
// SQLite's write and read versions, 2 in WAL mode.
bool HeaderSaysWal(const QString& path)
{
    const QByteArray head = FileHead(path, 20);
    return head.size() == 20 && head.at(18) == 2 && head.at(19) == 2;
}

// Whether a direct connection reads the rows with (or without) the key.
QStringList RowsOver(const QString& path, bool keyed, int* lastResult = nullptr)
{
    auto db = Connect(path, keyed);
    const QStringList rows = QueryRowsText(*db, kReadRows);
    if (lastResult)
        *lastResult = db->m_nLastResult;
    return rows;
}

class OpenDatabaseTest : public CDbTest
{};

class OpenDatabasePlain : public CDbTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(OpenDatabasePlain, EncryptsPlainFileInPlace)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, GetParam());
    ASSERT_TRUE(IsPlainSqliteFile(path));
    int context = 0;

    std::unique_ptr<CDBOperator> db = OpenDatabase(&context, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(db->m_pContext, &context);
    EXPECT_EQ(db->m_strPath, path);
    EXPECT_EQ(db->m_nReportMode, 1);
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows);
    db.reset();

    EXPECT_FALSE(IsPlainSqliteFile(path));
    int lastResult = 0;
    EXPECT_EQ(RowsOver(path, false, &lastResult), QStringList());
    EXPECT_EQ(lastResult, 26);
    EXPECT_EQ(RowsOver(path, true), kRows);
    // Nothing of the encryption is left beside the file.
    EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files), QStringList({QStringLiteral("x.gdb")}));
}

INSTANTIATE_TEST_SUITE_P(JournalModes,
                         OpenDatabasePlain,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WasWal") : std::string("WasDelete");
                         });

#ifndef _WIN32
// Left out on Windows, here and in the killed encryption below: these tests
// fork a child that goes on with the parent's fixture, and Windows has no
// fork.

// An export whose writer died leaves its last commits in the write-ahead log
// beside the file; they are part of the database and must survive.
TEST_F(OpenDatabaseTest, KeepsCommitsLeftInTheLog)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, true);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = Connect(path, false);
        const int result = writer->Execute(QStringLiteral("insert into t values (4, 'four');"));
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(FileExists(path + QStringLiteral("-wal")));

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows + QStringList{QStringLiteral("4|four")});
    db.reset();
    EXPECT_FALSE(IsPlainSqliteFile(path));
}
#endif

TEST_F(OpenDatabaseTest, AcceptsKeyedFileUnchanged)
{
    const QString path = m_dir.File(QStringLiteral("kvx2020_main.db3"));
    {
        auto keyed = Connect(path, true);
        ASSERT_NE(keyed->Execute(kRowsSql), -1);
    }
    const QByteArray before = FileBytes(path);
    ASSERT_FALSE(before.isEmpty());

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows);
}

TEST_F(OpenDatabaseTest, RefusesWhatItCannotUse)
{
    enum class Content
    {
        None,
        PlainSqlite,
        ShortText, // shorter than SQLite's 100-byte header
        LongText,
        OneByte,
        Empty,
    };
    struct Case
    {
        const char* name;
        Content content;
        bool showMessage;
        QStringList (*expected)(const QString& path);
    };
    const auto notADatabase = [](const QString& path) {
        return QStringList{OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:file is not a database"), path)};
    };
    const std::vector<Case> cases = {
        {"notes.db3",
         Content::LongText,
         true,
         [](const QString& path) {
             return QStringList{
                 OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:file is not a database"), path),
                 QStringLiteral("Invalid Database!\r\n") + path};
         }},
        // A file shorter than the header, like an empty one, is no database of
        // the old edition nor of the new, whatever SQLite would make of it.
        {"short-notes.db3", Content::ShortText, true, notADatabase},
        {"one-byte.gdb", Content::OneByte, true, notADatabase},
        {"empty.gdb", Content::Empty, true, notADatabase},
        {"kvx2020_main.db3", Content::Empty, true, notADatabase},
        {"upper.DB3", Content::PlainSqlite, true, [](const QString&) { return QStringList(); }},
        {"export.sqlite", Content::PlainSqlite, true, [](const QString&) { return QStringList(); }},
        {"gone.db3",
         Content::None,
         true,
         [](const QString& path) { return QStringList{QStringLiteral("请检查数据库文件是否存在：\n") + path}; }},
        {"gone.gdb", Content::None, false, [](const QString&) { return QStringList(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_notices.Clear();
        const QString path = m_dir.File(QString::fromLatin1(c.name));
        if (c.content == Content::PlainSqlite)
            MakePlainDatabase(path, kRowsSql, false);
        if (c.content == Content::ShortText)
            WriteFile(path, "not a database, just some notes\n");
        if (c.content == Content::LongText)
            WriteFile(path, QByteArray("not a database, just some notes\n").repeated(8));
        if (c.content == Content::OneByte)
            WriteFile(path, "x");
        if (c.content == Content::Empty)
            WriteFile(path, "");
        const QByteArray before = FileBytes(path);

        EXPECT_EQ(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, c.showMessage), nullptr);

        EXPECT_EQ(m_notices.Lines(), c.expected(path));
        for (const CRecordingNotices::Notice& notice : m_notices.Notices()) {
            EXPECT_FALSE(notice.tray);
            EXPECT_EQ(notice.caption, ProgramName());
        }
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(FileExists(path), c.content != Content::None);
    }
}

TEST_F(OpenDatabaseTest, CreatesMissingHistoryFileKeyedInWal)
{
    const QString path = m_dir.File(QStringLiteral("history.db3"));

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kCreateWhenMissing, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    db.reset();
    ASSERT_TRUE(FileExists(path));
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_TRUE(HeaderSaysWal(path));
    auto keyed = Connect(path, true);
    bool ok = false;
    EXPECT_EQ(QueryRowsText(*keyed, QStringLiteral("select count(*) from sqlite_master;"), &ok),
              QStringList({QStringLiteral("0")}));
    EXPECT_TRUE(ok);
    auto plain = Connect(path, false);
    QueryRowsText(*plain, QStringLiteral("select count(*) from sqlite_master;"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(plain->m_nLastResult, 26);
}

// A history file left empty (by an earlier run, a copy, a full disk) is the
// file the run would have created: it is taken as a new, keyed one.
TEST_F(OpenDatabaseTest, TakesEmptyHistoryFileAsNew)
{
    const QString path = m_dir.File(QStringLiteral("history.db3"));
    WriteFile(path, "");

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kCreateWhenMissing, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    ASSERT_NE(db->Execute(kRowsSql), -1);
    db.reset();
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_EQ(QueryRowsText(*Connect(path, true), kReadRows), kRows);
}

// The cipher named in the configuration is the one files are written with:
// a file of one cipher is not a database under another.
TEST_F(OpenDatabaseTest, CipherSettingDecidesWhatOpens)
{
    const QString chacha = QStringLiteral("[database]\r\nCipher=chacha20\r\n");
    const QString aes = QStringLiteral("[database]\r\nCipher=aes128cbc\r\n");
    const QString path = m_dir.File(QStringLiteral("x.db3"));
    UseConfig(chacha);
    {
        auto keyed = Connect(path, true);
        ASSERT_NE(keyed->Execute(kRowsSql), -1);
    }
    const QByteArray written = FileBytes(path);

    UseConfig(aes);
    int lastResult = 0;
    EXPECT_EQ(RowsOver(path, true, &lastResult), QStringList());
    EXPECT_EQ(lastResult, 26);
    EXPECT_EQ(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:file is not a database"), path),
                           QStringLiteral("Invalid Database!\r\n") + path}));
    EXPECT_EQ(FileBytes(path), written);

    m_notices.Clear();
    UseConfig(chacha);
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(OpenDatabaseTest, KeySettingDecidesWhatOpens)
{
    const QString path = m_dir.File(QStringLiteral("x.db3"));
    UseConfig(QStringLiteral("[database]\nDatabaseKey=Ab3+Cd5/Ef7\n"));
    {
        auto keyed = Connect(path, true);
        ASSERT_NE(keyed->Execute(kRowsSql), -1);
    }
    UseConfig(QStringLiteral("[database]\nDatabaseKey=\n"));
    EXPECT_EQ(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage), nullptr);
    UseConfig(QStringLiteral("[database]\nDatabaseKey = Ab3+Cd5/Ef7 \n"));
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows);
}

// A plain file that opens without the key but cannot be written is refused
// with the engine's reason, and left as it was. A second connection in the
// middle of a write transaction holds the file.
TEST_F(OpenDatabaseTest, RefusesLockedPlainFile)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, false);
    auto holder = Connect(path, false);
    ASSERT_NE(holder->Execute(QStringLiteral("begin immediate; insert into t values (4, 'four');")), -1);
    const QByteArray before = FileBytes(path);
    int waits = 0;
    m_settings.SetBusyWait([&waits] { ++waits; });

    EXPECT_EQ(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);

    EXPECT_EQ(m_notices.Lines(),
              QStringList({OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:database is locked"), path)}));
    EXPECT_EQ(waits, 5);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_TRUE(IsPlainSqliteFile(path));

    // Once the other connection lets go, the same file is taken.
    ASSERT_NE(holder->Execute(QStringLiteral("rollback;")), -1);
    holder.reset();
    m_notices.Clear();
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(QueryRowsText(*db, kReadRows), kRows);
    db.reset();
    EXPECT_FALSE(IsPlainSqliteFile(path));
}

// The check of the encrypted copy counts the rows of every table, also
// through an index in the "pinyin" order, as the 2021 edition's tables have.
TEST_F(OpenDatabaseTest, EncryptsFileWithPinyinIndex)
{
    const QString path = m_dir.File(QStringLiteral("kvx2020_main.db3"));
    // The note makes the index the cheaper way to count.
    MakePlainDatabase(
        path,
        QStringLiteral("create table depart (id integer primary key, name text collate pinyin, note text);"
                       "create index depart_name on depart (name);"
                       "insert into depart (name, note) values ('冷库', hex(randomblob(900))), "
                       "('常温库', hex(randomblob(900)));"),
        false);

    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);

    ASSERT_NE(db, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_EQ(QueryRowsText(*db, QStringLiteral("select count(*) from depart;")), QStringList{QStringLiteral("2")});
}

// The encrypted copy replaces the file only once a connection of its own has
// read it back under the settings. Settings under which the copy reads on
// the connection that wrote it but never again (a plain header: the salt has
// no place in the file) leave the file as it was and no copy behind. The
// settings check refuses them before any file is touched; the encryption is
// asked directly here.
TEST_F(OpenDatabaseTest, EncryptedCopyThatDoesNotReadBackReplacesNothing)
{
    for (const char* cipher : {"sqlcipher", "chacha20", "ascon128"}) {
        SCOPED_TRACE(cipher);
        UseConfig(QStringLiteral("[database]\nCipher=%1\nplaintext_header_size=32\n").arg(QLatin1String(cipher)));
        const QString path = m_dir.File(QStringLiteral("x.gdb"));
        MakePlainDatabase(path, kRowsSql, false);
        const QByteArray before = FileBytes(path);
        m_notices.Clear();

        CDBSqlite3 database(nullptr, path);
        EXPECT_EQ(database.EncryptDatabase(), 0);

        EXPECT_EQ(m_notices.Lines(),
                  QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:the encrypted copy does not open again "
                                              "under the configured settings: file is not a database")}));
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files),
                  QStringList({QStringLiteral("config.ini"), QStringLiteral("x.gdb")}));
        ASSERT_TRUE(QFile::remove(path));
    }
}

// The encryption needs room beside the file for a whole copy and a rollback
// journal of it: with less, nothing is written and the message says how much
// is needed where.
TEST_F(OpenDatabaseTest, NoRoomBesideThePlainFileTouchesNothing)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, false);
    const QByteArray before = FileBytes(path);
    const qint64 size = before.size();
    const qint64 needed = 2 * size + size / 64 + 4096;
    QStringList asked;
    qint64 available = needed - 1;
    m_settings.SetAvailableBytes([&](const QString& folder) {
        asked.append(folder);
        return available;
    });

    EXPECT_EQ(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);

    EXPECT_EQ(m_notices.Lines(),
              QStringList({OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:no room to encrypt %1 in place: %2 "
                                                      "bytes needed in %3, %4 available")
                                           .arg(QDir::toNativeSeparators(path))
                                           .arg(needed)
                                           .arg(QDir::toNativeSeparators(m_dir.Path()))
                                           .arg(needed - 1),
                                       path)}));
    EXPECT_EQ(asked, QStringList({m_dir.Path()}));
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files), QStringList({QStringLiteral("x.gdb")}));

    available = needed;
    m_notices.Clear();
    EXPECT_NE(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_FALSE(IsPlainSqliteFile(path));
}

#ifndef _WIN32
// A file that cannot be read is refused with the file named and the reason,
// before SQLite opens it (which fails in silence inside the key probe).
TEST_F(OpenDatabaseTest, RefusesUnreadableFileNamingIt)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, false);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0222), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.Path()).constData(), 0777), 0);
    const QByteArray before = FileBytes(path);

    EXPECT_EQ(OpenWithoutRoot(path, m_notices),
              QStringList({QStringLiteral("none"),
                           OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:the file cannot be read"), path)}));
    EXPECT_EQ(FileBytes(path), before);
}
#endif

// Root writes any file whatever its mode, so the factory runs in a child
// process that has given up root; on Windows the file has its read-only
// attribute.
TEST_F(OpenDatabaseTest, RefusesReadOnlyPlainFile)
{
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, false);
    ASSERT_TRUE(SetWritable(path, false));
    const QString notEnforced = ReadOnlyNotEnforced(path);
    if (!notEnforced.isEmpty()) {
        ASSERT_TRUE(SetWritable(path, true));
        GTEST_SKIP() << notEnforced.toStdString();
    }
#ifndef _WIN32
    // The folder stays writable for anyone: only the file's mode forbids.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.Path()).constData(), 0777), 0);
#endif
    const QByteArray before = FileBytes(path);

    const QStringList parts = OpenWithoutRoot(path, m_notices);
    EXPECT_EQ(
        parts,
        QStringList(
            {QStringLiteral("none"),
             OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:attempt to write a readonly database"), path)}));
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files), QStringList({QStringLiteral("x.gdb")}));
    EXPECT_TRUE(SetWritable(path, true));
}

// A copy for the encryption that fails for want of room (taken by another
// program after the encryption looked) says the disk is full; one that fails
// with room to spare keeps SQLite's open failure.
TEST_F(OpenDatabaseTest, EncryptionCopyWithoutRoomIsADiskFull)
{
    const struct
    {
        qint64 available;
        const char* reason;
    } cases[] = {
        {0, "database or disk is full"},
        {qint64(1) << 40, "unable to open database file"},
    };
    const QString path = m_dir.File(QStringLiteral("x.gdb"));
    MakePlainDatabase(path, kRowsSql, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        m_notices.Clear();
        // The room is there when the encryption looks, and gone once it copies.
        {
            int asked = 0;
            CScopedProcessSettings full;
            full.SetAvailableBytes([&](const QString&) { return ++asked == 1 ? qint64(1) << 40 : c.available; });
            full.SetFileChangeHook([](FileChange change) { return change != FileChange::Write; });
            EXPECT_EQ(OpenDatabase(nullptr, path, false, false, true), nullptr);
        }
        EXPECT_EQ(
            m_notices.Lines(),
            QStringList{OpenFailure(QStringLiteral("数据库操作失败！\r\n错误信息:") + QLatin1String(c.reason), path)});
        EXPECT_TRUE(IsPlainSqliteFile(path));
        EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files), QStringList{QStringLiteral("x.gdb")});
    }
}

#ifndef _WIN32
// Kills a process in the middle of encrypting a large plain file, at delays
// spread over the time a whole encryption takes. Whatever the moment, the file
// is whole (plain or encrypted) and the next run takes it.
TEST_F(OpenDatabaseTest, KilledEncryptionLeavesWholeFile)
{
    constexpr int kRowCount = 30000; // about 30 MB
    const QString rowsSql = QStringLiteral("create table t (id integer primary key, v text);"
                                           "with recursive c(x) as (select 1 union all select x + 1 from c "
                                           "where x < %1) insert into t select x, hex(randomblob(500)) from c;")
                                .arg(kRowCount);
    const QString sources[] = {m_dir.File(QStringLiteral("delete.src")), m_dir.File(QStringLiteral("wal.src"))};
    MakePlainDatabase(sources[0], rowsSql, false);
    MakePlainDatabase(sources[1], rowsSql, true);
    const QString path = m_dir.File(QStringLiteral("victim.gdb"));
    const auto freshVictim = [&](const QString& source) {
        for (const QString& name : QDir(m_dir.Path()).entryList({QStringLiteral("victim.gdb*")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(m_dir.File(name)));
        ASSERT_TRUE(QFile::copy(source, path));
    };

    freshVictim(sources[0]);
    QElapsedTimer timer;
    timer.start();
    ASSERT_NE(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage), nullptr);
    const qint64 wholeUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", whole encryption " << wholeUs << " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delayUs(0, wholeUs * 6 / 5);
    const QString checks = QStringLiteral("select (select group_concat(integrity_check) from pragma_integrity_check), "
                                          "(select count(*) from t);");
    const QStringList whole = {QStringLiteral("ok|%1").arg(kRowCount)};
    int stayedPlain = 0;
    for (int round = 0; round < 8; ++round) {
        const qint64 delay = delayUs(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ", kill after " << delay << " us");
        freshVictim(sources[round % 2]);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool made = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage) != nullptr;
            ::_exit(made ? 0 : 1);
        }
        ::usleep(useconds_t(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // Look at a copy, so that nothing but the factory touches what the
        // killed process left (a connection without the key would roll a
        // leftover journal back and hide the damage).
        const QString copy = m_dir.File(QStringLiteral("copy.gdb"));
        for (const QString& name : QDir(m_dir.Path()).entryList({QStringLiteral("copy.gdb*")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(m_dir.File(name)));
        for (const QString& name : QDir(m_dir.Path()).entryList({QStringLiteral("victim.gdb*")}, QDir::Files))
            ASSERT_TRUE(
                QFile::copy(m_dir.File(name), m_dir.File(QString(name).replace(0, 10, QStringLiteral("copy.gdb")))));
        const bool plain = IsPlainSqliteFile(copy);
        stayedPlain += plain ? 1 : 0;
        {
            auto direct = Connect(copy, !plain);
            EXPECT_EQ(QueryRowsText(*direct, checks), whole) << (plain ? "plain" : "encrypted");
        }

        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(QueryRowsText(*db, checks), whole);
        db.reset();
        EXPECT_FALSE(IsPlainSqliteFile(path));
        EXPECT_EQ(QueryRowsText(*Connect(path, true), checks), whole);
        // What the killed process left beside the file is gone.
        EXPECT_EQ(QDir(m_dir.Path()).entryList({QStringLiteral("victim.gdb*")}, QDir::Files),
                  QStringList({QStringLiteral("victim.gdb")}));
    }
    EXPECT_EQ(m_notices.Lines(), QStringList());
    RecordProperty("rounds_left_plain", stayedPlain);
}
#endif

} // namespace
