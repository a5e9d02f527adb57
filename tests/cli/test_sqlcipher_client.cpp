// Debian's sqlcipher command (SQLCipher 3) as the outside reader and writer
// of the files the tool opens: what the tool writes must be what that client
// reads, and what it writes the tool must open. Built where Debian's package
// is (not on Windows): the files are the same on every system.
#include "MigrationFixture.h"

#include "db/DBSqlite3.h"
#include "platform/FileOps.h"
#include "support/ProgramRun.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace
{
const QByteArray kKey = "Tq7+wLm3Rb9";
const QByteArray kSqlcipher3 = "Cipher=sqlcipher\r\nlegacy=3\r\n";

QString Client()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
}

// The client's answer to `sql` on `path`, keyed with `key` (empty: plain).
ProgramOutcome RunClient(const QString& path, const QByteArray& sql, const QByteArray& key = kKey)
{
    const QByteArray keying = key.isEmpty() ? QByteArray() : "PRAGMA key='" + key + "';\n";
    return RunProgram(Client(), {QStringLiteral("-batch"), path}, keying + sql);
}

ProgramOutcome Migrate(const QStringList& arguments)
{
    return RunProgram(QStringLiteral(CARROWICK_MIGRATE), arguments);
}

ProgramOutcome Probe(const CMigrationFixture& fixture, const QString& path)
{
    return Migrate({QStringLiteral("--probe"), path, QStringLiteral("--config"), fixture.ConfigIniPath()});
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every table of the file as the client reads it: name and row count, after
// an integrity check that reads every page.
QByteArray ClientTables(const QString& path)
{
    const QByteArray names =
        RunClient(path, "select name from sqlite_master where type = 'table' order by name;\n").out;
    QByteArray sql = "PRAGMA integrity_check;\n";
    for (const QByteArray& name : names.split('\n')) {
        if (!name.isEmpty())
            sql += "select '" + name + "', count(*) from \"" + name + "\";\n";
    }
    return RunClient(path, sql).out;
}

class SqlcipherClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed by scripts/setup.sh; a machine without it fails here
        // rather than passing without the check.
        ASSERT_FALSE(Client().isEmpty()) << "the sqlcipher command is missing: run scripts/setup.sh";
    }

    // The fixture with both target files written by the client: the
    // configuration database exported from the plain one, and a history
    // database holding one table of its own.
    void WriteClientTarget(CMigrationFixture& fixture)
    {
        ASSERT_TRUE(fixture.Write());
        const QString encrypted = fixture.ConfigPath() + QStringLiteral(".client");
        const ProgramOutcome exported =
            RunClient(fixture.ConfigPath(),
                      "ATTACH DATABASE '" + QFile::encodeName(encrypted) + "' AS enc KEY '" + kKey +
                          "';\nSELECT sqlcipher_export('enc');\nDETACH DATABASE enc;\n",
                      QByteArray());
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        ASSERT_TRUE(ReplaceFileAtomically(encrypted, fixture.ConfigPath()));
        const ProgramOutcome history = RunClient(fixture.HistoryPath(),
                                                 "create table note (id integer primary key, text);\n"
                                                 "insert into note (text) values ('kept');\n");
        ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
        ASSERT_EQ(RunClient(fixture.ConfigPath(), "select count(*) from machinfo;\n").out, QByteArray("0\n"));
    }
};

// The round trip: the client's target migrates with the client's scheme
// named, and afterwards the client reads every table of all three files:
// the two it wrote and the source the tool encrypted in place.
TEST_F(SqlcipherClient, ReadsWhatTheRunWroteIntoItsFiles)
{
    CMigrationFixture fixture;
    fixture.m_strDatabaseSection = kSqlcipher3;
    WriteClientTarget(fixture);

    // The probe names the client's scheme for its file, before any run.
    const ProgramOutcome probe = Probe(fixture, fixture.ConfigPath());
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.out, QByteArray("[database]\nCipher=sqlcipher\nlegacy=3\n"));
    EXPECT_EQ(probe.err, QByteArray());

    const ProgramOutcome run = Migrate(CommandLineArguments(fixture));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, FullImportResult().toUtf8() + '\n');
    EXPECT_EQ(run.err, QByteArray());

    EXPECT_EQ(RunClient(fixture.ConfigPath(), "select tag from machinfo;\n").out, QByteArray("03-01\n"));
    // The device's three history rows and its alarm, beside the client's own table.
    EXPECT_EQ(ClientTables(fixture.HistoryPath()), QByteArray("ok\nh03i01|4\nnote|1\n"));
    EXPECT_TRUE(ClientTables(fixture.ConfigPath()).startsWith("ok\n"));

    // The source was plain; it is now encrypted in the same scheme, and the
    // client reads all of its rows.
    EXPECT_FALSE(IsPlainSqliteFile(fixture.SourcePath()));
    const QByteArray source = ClientTables(fixture.SourcePath());
    EXPECT_TRUE(source.startsWith("ok\n")) << source.toStdString();
    EXPECT_TRUE(source.contains("h03i01|3\n")) << source.toStdString();
    EXPECT_TRUE(source.contains("w03i01|1\n")) << source.toStdString();
    EXPECT_TRUE(source.contains("machinfo|2\n")) << source.toStdString();
    for (const QString& path : {fixture.SourcePath(), fixture.HistoryPath()}) {
        const ProgramOutcome named = Probe(fixture, path);
        EXPECT_EQ(named.out, QByteArray("[database]\nCipher=sqlcipher\nlegacy=3\n")) << path.toStdString();
    }
}

// Without the client's scheme named, the run fails, and the client's files
// stay as the client wrote them: nothing the client cannot read is ever
// reported as success.
TEST_F(SqlcipherClient, OtherSchemeFailsAndLeavesTheClientFiles)
{
    CMigrationFixture fixture;
    fixture.m_strDatabaseSection = "Cipher=sqlcipher\r\n";
    WriteClientTarget(fixture);
    const QByteArray config = FileBytes(fixture.ConfigPath());
    const QByteArray history = FileBytes(fixture.HistoryPath());

    const ProgramOutcome run = Migrate(CommandLineArguments(fixture));

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QString::fromUtf8("数据库初始化失败！\n").toUtf8());
    EXPECT_EQ(FileBytes(fixture.ConfigPath()), config);
    EXPECT_EQ(FileBytes(fixture.HistoryPath()), history);
    EXPECT_EQ(RunClient(fixture.HistoryPath(), "select text from note;\n").out, QByteArray("kept\n"));
}

// Each form the client can write: the probe names it, and the tool, given
// those lines, writes into the file what the client then reads back.
TEST_F(SqlcipherClient, ProbeNamesEachFormTheClientWritesAndTheToolWritesIt)
{
    struct Case
    {
        const char* pragmas; // the client's settings before its first write
        const char* lines;   // what the probe prints after "[database]"
    };
    const std::vector<Case> cases = {
        {"", "Cipher=sqlcipher\nlegacy=3\n"},
        {"PRAGMA cipher_page_size=4096;", "Cipher=sqlcipher\nlegacy=3\nlegacy_page_size=4096\n"},
        // SQLCipher 2 differs from 3 by its 4000 key derivation rounds, 1 also by
        // having no HMAC.
        {"PRAGMA kdf_iter=4000;", "Cipher=sqlcipher\nlegacy=2\n"},
        {"PRAGMA kdf_iter=4000; PRAGMA cipher_use_hmac=OFF;", "Cipher=sqlcipher\nlegacy=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pragmas);
        CTempDir dir;
        const QString path = dir.File(QStringLiteral("client.db3"));
        const QByteArray pragmas = QByteArray(c.pragmas) + '\n';
        ASSERT_EQ(RunClient(path, pragmas + "create table t (a);\ninsert into t values ('client');\n").exitCode, 0);
        const QString ini = dir.File(QStringLiteral("config.ini"));
        const auto writeIni = [&](const QByteArray& section) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[database]\n" + section);
        };
        writeIni(QByteArray());

        const ProgramOutcome probe = Migrate({QStringLiteral("--probe"), path, QStringLiteral("--config"), ini});
        EXPECT_EQ(probe.exitCode, 0);
        EXPECT_EQ(probe.out, "[database]\n" + QByteArray(c.lines));

        writeIni(c.lines);
        {
            CScopedProcessSettings settings;
            settings.SetConfigIniPath(ini);
            std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
            ASSERT_NE(db, nullptr);
            EXPECT_NE(db->Execute(QStringLiteral("insert into t values ('tool');")), -1);
        }
        EXPECT_EQ(RunClient(path, pragmas + "select a from t;\n").out, QByteArray("client\ntool\n"));
    }
}

// A parameter beyond the version's defaults reaches the library whatever its
// place: "legacy" resets a cipher's other parameters, so it goes first even
// when written last.
TEST_F(SqlcipherClient, ParametersBesideLegacyReachTheLibrary)
{
    CTempDir dir;
    const QString path = dir.File(QStringLiteral("custom.db3"));
    ASSERT_EQ(RunClient(path, "PRAGMA kdf_iter=12000;\ncreate table t (a);\ninsert into t values (7);\n").exitCode, 0);
    const QString ini = dir.File(QStringLiteral("config.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[database]\r\nkdf_iter=12000\r\nCipher=sqlcipher\r\nlegacy=3\r\n");
    }
    const QByteArray before = FileBytes(path);
    const ProgramOutcome probe = Migrate({QStringLiteral("--probe"), path, QStringLiteral("--config"), ini});
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.out, QByteArray("[database]\nCipher=sqlcipher\nkdf_iter=12000\nlegacy=3\n"));
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
}

// The digest a verification reports for a device history table is what an
// inspector gets with the shell line of the README on a plain copy: made
// here with the client's sqlcipher_export, read with the client (sqlite3
// reads the copy alike).
TEST_F(SqlcipherClient, TheReadmeShellLineReproducesTheTableDigest)
{
    CMigrationFixture fixture;
    fixture.m_strDatabaseSection = kSqlcipher3;
    ASSERT_TRUE(fixture.Write());
    const QString report = fixture.m_dir.File(QStringLiteral("report.json"));
    QStringList arguments = CommandLineArguments(fixture);
    arguments << QStringLiteral("--migrate") << QStringLiteral("--verify") << QStringLiteral("--report") << report;
    const ProgramOutcome run = Migrate(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QByteArray digest;
    const QJsonObject verification = QJsonDocument::fromJson(FileBytes(report)).object()["verification"].toObject();
    for (const QJsonValue table : verification["tables"].toArray()) {
        if (table["table"].toString() == QStringLiteral("h03i01"))
            digest = table["target_sha256"].toString().toLatin1();
    }
    ASSERT_EQ(digest.size(), 64);

    const QString plain = fixture.m_dir.File(QStringLiteral("history-plain.db3"));
    const ProgramOutcome copy = RunClient(fixture.HistoryPath(),
                                          "ATTACH DATABASE '" + QFile::encodeName(plain) +
                                              "' AS plain KEY '';\nSELECT sqlcipher_export('plain');\n");
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    const QByteArray line =
        "sqlcipher \"$1\" \"select hex(quote(time))||','||hex(quote(data))||','||hex(quote(reason))||','||"
        "hex(quote(status))||','||hex(quote(his_interval))||','||hex(quote(solve))||','||hex(quote(solve_time))||"
        "','||hex(quote(solve_user)) from h03i01 order by time collate binary;\" | sha256sum";
    const ProgramOutcome shell = RunProgram(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(line), QStringLiteral("sh"), plain});
    ASSERT_EQ(shell.exitCode, 0) << shell.err.toStdString();
    EXPECT_EQ(shell.out.left(64), digest);
}
} // namespace
