/*
 * Runs the built carrowick-migrate as a separate process and checks what its caller sees: the exit
 * status, both streams and the files it leaves. A typical test writes a CMigrationFixture, passes
 * its arguments to Migrate and compares the outcome. Status 0 means success, 2 wrong usage or a
 * check that cannot read its files, and 1 the other failures and refusals. Order matters inside a
 * test: fields of the fixture are set before Write, bytes that must stay are recorded before the
 * run, and a real run encrypts the source for whatever follows.
 */
#include "MigrationFixture.h"

#include "db/DBSqlite3.h"
#include "migration/MigrationRun.h"
#include "migration/ReportFiles.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"
#include "support/ProgramRun.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

// Failures show the bytes as text, with the line ends spelt out.
void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

namespace
{
QByteArray B(const char* text)
{
    return QByteArray(text);
}

// The environment of a user whose language is `locale` (a POSIX locale name;
// on Windows the program follows the display language instead).
QProcessEnvironment LanguageEnvironment(const QString& locale)
{
    // Starts from the machine's own environment, so that search paths and the like stay as the
    // program needs them. Only the language is replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each of these outranks LANG. One left over from the machine would decide the language in its
    // place.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("LANG"), locale);
    return environment;
}

// Runs the real program and collects its exit status and both streams; its
// texts are the English ones whatever the machine's language.
ProgramOutcome Migrate(const QStringList& arguments)
{
    return RunProgram(QStringLiteral(CARROWICK_MIGRATE), arguments, QByteArray(), LanguageEnvironment("C.UTF-8"));
}

// An unreadable or missing file gives the same empty bytes as an empty one, so a test that depends
// on the file being there has to check that separately.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the *.log files of the fixture's log folder, since the tests do not know the name the
// program chose. A missing folder gives empty bytes, which makes a search for an entry fail.
QByteArray LogFileBytes(const CMigrationFixture& fixture)
{
    QByteArray bytes;
    const QDir folder(fixture.m_dir.File(QStringLiteral("log")));
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// Runs `sql` on the fixture's history.db3, opened as the run opens it.
// Returns false when the file does not open or the statement fails.
bool ExecuteOnHistory(const CMigrationFixture& fixture, const QString& sql)
{
    // The file is opened in this process, not by the program, so the key and cipher have to come
    // from the fixture's config.ini. The settings are declared first and so outlive the
    // connection.
    CScopedProcessSettings settings;
    settings.SetConfigIniPath(fixture.ConfigIniPath());
    const std::unique_ptr<CDBOperator> history =
        OpenDatabase(nullptr, fixture.HistoryPath(), kMustExist, kCheckExistence, kNoMessage);
    // Execute reports failure as -1. Any other value counts as success, 0 included, and a database
    // that did not open is never asked.
    return history && history->Execute(sql) != -1;
}

TEST(CarrowickMigrate, RunPrintsTheResultLogsItAndNeverShowsTheKey)
{
    CMigrationFixture fixture;
    // A string no message would contain by chance, so a plain search through the outputs is enough
    // to find it.
    const QByteArray key = "Zq8#Lk2!Wv5";
    fixture.m_strDatabaseSection = "DatabaseKey=" + key + "\r\nCipher=chacha20\r\n";
    // Write comes after the database section is set, because it puts that section into the
    // config.ini the program reads.
    ASSERT_TRUE(fixture.Write());

    const ProgramOutcome outcome = Migrate(CommandLineArguments(fixture));

    EXPECT_EQ(outcome.exitCode, 0);
    // The program ends the result text with one newline of its own. The whole stream is compared,
    // so an extra line would show.
    EXPECT_EQ(outcome.out, FullImportResult().toUtf8() + '\n');
    EXPECT_EQ(outcome.err, QByteArray());
    const QByteArray log = LogFileBytes(fixture);
    EXPECT_TRUE(log.contains(" [import] " + FullImportResult().toUtf8() + '\n')) << log.toStdString();
    EXPECT_TRUE(log.contains(S(" [CCarrowickDlg::ImportDevice] 旧记录仪: 设备类型（3）不支持, listen : 0").toUtf8()));
    for (const QByteArray& bytes : {outcome.out, outcome.err, log})
        EXPECT_FALSE(bytes.contains(key));

    // The files were keyed with the configured key and cipher.
    CScopedProcessSettings settings;
    // Points this process to the same config.ini, so that the target opens with the key and cipher
    // the program used.
    settings.SetConfigIniPath(fixture.ConfigIniPath());
    std::unique_ptr<CDBOperator> config =
        OpenDatabase(nullptr, fixture.ConfigPath(), kMustExist, kCheckExistence, kNoMessage);
    ASSERT_TRUE(config);
    EXPECT_EQ(QueryTexts(*config, QStringLiteral("select tag from machinfo;")), QStringList{QStringLiteral("03-01")});
}

// An installation deep in folders with Chinese names, beyond 260 characters
// (the longest plain path on Windows) and 512 bytes of UTF-8: the run, its
// backup and its log work there as anywhere else.
TEST(CarrowickMigrate, FoldersBeyondThePathLimitsOfOldWork)
{
    const CTempDir top;
    QString deep = top.Path();
    // Each turn adds a slash and 13 characters: 14 code units, or 40 bytes of UTF-8. From a start
    // of 20 characters it takes 20 turns to reach 300 units, which are 820 bytes. Each single name
    // stays at 39 bytes, far below the usual limit of 255 for one name.
    while (deep.size() < 300)
        deep += S("/温湿度监测系统数据迁移目录");
    ASSERT_TRUE(QDir().mkpath(deep));
    // Lives inside the deep folder. `top` is declared earlier and is therefore destroyed after it.
    CMigrationFixture fixture(deep);
    ASSERT_TRUE(fixture.Write());
    const QString backup = fixture.m_dir.File(S("备份"));
    ASSERT_TRUE(QDir().mkpath(backup));
    // Checks the test's own premise: with a shorter path the run would prove nothing about long
    // ones.
    ASSERT_GT(fixture.HistoryPath().size(), 300);

    const ProgramOutcome outcome = Migrate(CommandLineArguments(fixture) + QStringList{S("--backup"), backup});

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, FullImportResult().toUtf8() + '\n');
    EXPECT_EQ(outcome.err, QByteArray());
    EXPECT_TRUE(LogFileBytes(fixture).contains(" [import] " + FullImportResult().toUtf8()));
    const QStringList backups = QDir(backup).entryList({S("KVX2020_*")}, QDir::Dirs);
    // One run makes one backup folder. Its full name is not known here, so it is found by its
    // prefix, and the assertion guards the index below.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(QDir(backup + QLatin1Char('/') + backups[0]).entryList(QDir::Files),
              (QStringList{S("history.db3"), S("kvx2020_main.db3")}));
    // The same rows as a run in a short folder leaves.
    CMigrationFixture shallow;
    // A second fixture with the same content, run from an ordinary temporary folder, supplies the
    // rows to compare with.
    ASSERT_TRUE(shallow.Write());
    ASSERT_EQ(Migrate(CommandLineArguments(shallow)).exitCode, 0);
    const QString rows = S("select * from h03i01 order by time;");
    std::unique_ptr<CDBOperator> expected =
        OpenDatabase(nullptr, shallow.HistoryPath(), kMustExist, kCheckExistence, kNoMessage);
    std::unique_ptr<CDBOperator> history =
        OpenDatabase(nullptr, fixture.HistoryPath(), kMustExist, kCheckExistence, kNoMessage);
    ASSERT_TRUE(expected && history);
    EXPECT_EQ(QueryTexts(*history, rows), QueryTexts(*expected, rows));
    // Two empty answers would also be equal, so the comparison above counts only together with
    // this.
    EXPECT_FALSE(QueryTexts(*history, rows).isEmpty());
}

TEST(CarrowickMigrate, EachRunEndingHasItsExitStatusAndStreams)
{
    // `change` edits the fixture in memory and `after` the files on the disk. The expected streams
    // are functions because some contain paths of a fixture that does not exist until the loop
    // makes it.
    struct Case
    {
        const char* name;
        std::function<void(CMigrationFixture&)> change;      // before the files are written
        std::function<void(const CMigrationFixture&)> after; // after they are written
        QStringList extraArguments;
        int exitCode;
        std::function<QByteArray(const CMigrationFixture&)> out;
        std::function<QByteArray(const CMigrationFixture&)> err;
    };
    const auto none = [](const CMigrationFixture&) { return QByteArray(); };
    // The inner lambda keeps only the pointer, so the argument has to be a string literal or
    // something else that lives as long as the table.
    const auto text = [](const char* bytes) { return [bytes](const CMigrationFixture&) { return B(bytes); }; };
    const QList<Case> cases = {
        {"history-only source",
         [](CMigrationFixture& fixture) {
             // The source is replaced by one with device history only, and the target gets the
             // device 03-01 beforehand. The history thus has a device to belong to, and the run
             // succeeds without importing one.
             fixture.m_source = CSampleDatabase();
             AddDeviceHistory(fixture.m_source);
             fixture.m_config.Row(QStringLiteral("machinfo"),
                                  {{QStringLiteral("id"), 1}, {QStringLiteral("tag"), QStringLiteral("03-01")}});
         },
         nullptr,
         {},
         0,
         text("设备03-01的历史数据导入成功\r\n\n"),
         none},
        {"missing source",
         nullptr,
         [](const CMigrationFixture& fixture) { RemoveFileIfExists(fixture.SourcePath()); },
         {},
         1,
         text("数据库初始化失败！\n"),
         [](const CMigrationFixture& fixture) {
             return S("请检查数据库文件是否存在：\n").toUtf8() + fixture.SourcePath().toUtf8() + '\n';
         }},
        {"only ChannelInfo",
         [](CMigrationFixture& fixture) {
             fixture.m_source = OldEditionSource();
             fixture.m_source.Sql(QStringLiteral("drop table machinfo")).Sql(QStringLiteral("drop table warehouse"));
         },
         nullptr,
         {},
         1,
         text("表[machinfo]不存在！\n"),
         none},
        {"no device imported",
         [](CMigrationFixture& fixture) {
             // The target already has the tag 03-01, and the other device is of a type that is not
             // accepted. Nothing is left to import, so the message names one device under each
             // reason and the status is 1.
             fixture.m_config.Row(QStringLiteral("machinfo"),
                                  {{QStringLiteral("id"), 1}, {QStringLiteral("tag"), QStringLiteral("03-01")}});
         },
         nullptr,
         {},
         1,
         text("没有设备导入成功，导入终止\r\n设备类型不符合的设备：旧记录仪\r\n已经存在设备：冷库探头\r\n\n"),
         none},
        {"failing stage",
         [](CMigrationFixture& fixture) {
             // Without chanbase the run gets past its opens and fails in a stage. The result goes
             // to stdout and the database's own error to stderr.
             fixture.m_config = Edition2021Config();
             fixture.m_config.Sql(QStringLiteral("drop table chanbase"));
         },
         nullptr,
         {},
         1,
         text("导入数据失败\n"),
         text("数据库操作失败！\r\n错误信息:no such table: chanbase\n")},
        // Said once for the run, though all three files exist.
        {"cipher parameter the library does not know",
         [](CMigrationFixture& fixture) { fixture.m_strDatabaseSection = "Cipher=sqlcipher\r\nkdf_iters=64000\r\n"; },
         [](const CMigrationFixture& fixture) { CSampleDatabase().WritePlain(fixture.HistoryPath()); },
         {},
         1,
         text("数据库初始化失败！\n"),
         text("数据库连接失败！\r\n错误信息:unknown parameter 'kdf_iters' of cipher 'sqlcipher'\n")},
        // A view in the device history table's place: the short-lived
        // connection's failure is a tray notice, the run's own a message box.
        {"history table taken by a view",
         nullptr,
         [](const CMigrationFixture& fixture) {
             // A view takes the name the run needs for its history table, so both creating the
             // table and writing to it fail. The two messages stand in stderr in that order.
             CSampleDatabase()
                 .Sql(QStringLiteral("create view h03i01 as select 1 as time"))
                 .WritePlain(fixture.HistoryPath());
         },
         {},
         1,
         text("导入数据失败\n"),
         text("数据库操作失败！: 数据库操作失败！\r\n错误信息:view [h03i01] already exists\n"
              "数据库操作失败！\r\n错误信息:cannot modify h03i01 because it is a view\n")},
    };
    // Each row gets a fixture of its own, since a run encrypts and changes the files it is given.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CMigrationFixture fixture;
        // A row's nullptr makes an empty std::function, which tests as false. Calling it unchecked
        // would throw.
        if (testCase.change)
            testCase.change(fixture);
        ASSERT_TRUE(fixture.Write());
        if (testCase.after)
            testCase.after(fixture);

        const ProgramOutcome outcome = Migrate(CommandLineArguments(fixture) + testCase.extraArguments);

        EXPECT_EQ(outcome.exitCode, testCase.exitCode);
        EXPECT_EQ(outcome.out, testCase.out(fixture));
        // Asked for after the run, with the same fixture, so that the paths in the text are the
        // ones the program was given.
        EXPECT_EQ(outcome.err, testCase.err(fixture));
    }
}

TEST(CarrowickMigrate, UsageErrorsStartNoRun)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    const QString source = fixture.SourcePath();
    const QString target = fixture.TargetDir();
#ifdef _WIN32
    // Windows' file system has no FIFO: a folder is no regular file either.
    const QString fifo = fixture.m_dir.File(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(fifo));
#else
    const QString fifo = fixture.m_dir.File(QStringLiteral("fifo.ini"));
    // Opening a FIFO to read blocks until something opens it to write. A program that did not
    // check first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    const QString missing = fixture.m_dir.File(QStringLiteral("missing.ini"));
    // Every usage error ends in the usage lines of --help and a pointer to it.
    const ProgramOutcome help = Migrate({QStringLiteral("--help")});
    // Cuts the help at its first blank line and keeps one of the two newlines: "ab\n\ncd" gives
    // "ab\n". Without a blank line indexOf returns -1 and the usage part is empty, which the
    // assertion below catches.
    const QByteArray hint = help.out.left(help.out.indexOf("\n\n") + 1) + "Try 'carrowick-migrate --help'.\n";
    ASSERT_TRUE(hint.startsWith("Usage: carrowick-migrate --source FILE --target DIR [--backup DIR] [--config FILE] "
                                "[--log-dir DIR]\n"));
    // Puts a valid source and target in front, so that only the options in `more` can be at fault.
    const auto run = [&](const QStringList& more) {
        return QStringList{QStringLiteral("--source"), source, QStringLiteral("--target"), target} + more;
    };
    struct Case
    {
        QStringList arguments;
        QByteArray message; // the first line of stderr
    };
    // Values are given both as a separate argument and after an equals sign. An empty value counts
    // as a missing one: an empty --source gets the same message as no --source at all.
    QList<Case> cases = {
        {{}, S("源文件为空！\n").toUtf8()},
        {{QStringLiteral("--target"), target}, S("源文件为空！\n").toUtf8()},
        {{QStringLiteral("--source"), QString(), QStringLiteral("--target"), target}, S("源文件为空！\n").toUtf8()},
        {{QStringLiteral("--source"), source}, S("目标路径为空！\n").toUtf8()},
        {{QStringLiteral("--source=") + source, QStringLiteral("--target=")}, S("目标路径为空！\n").toUtf8()},
        {run({QStringLiteral("--backup")}), S("备份失败！\n").toUtf8()},
        // The opens may encrypt the source in place: a backup folder that
        // cannot take the copies is refused before them.
        {run({QStringLiteral("--backup"), QStringLiteral("/nonexistent/carrowick-backups")}),
         "carrowick-migrate: cannot back up into /nonexistent/carrowick-backups: no such folder\n"},
        {run({QStringLiteral("--backup"), fixture.ConfigIniPath()}),
         "carrowick-migrate: cannot back up into " + fixture.ConfigIniPath().toUtf8() + ": not a folder\n"},
        // A log folder that is missing is made; one that cannot be is refused.
        {run({QStringLiteral("--log-dir"), fixture.ConfigIniPath()}),
         "carrowick-migrate: cannot write the run log into " + fixture.ConfigIniPath().toUtf8() + ": not a folder\n"},
        {run({QStringLiteral("--log-dir"), fixture.ConfigIniPath() + QStringLiteral("/log")}),
         "carrowick-migrate: cannot write the run log into " + fixture.ConfigIniPath().toUtf8() +
             "/log: the folder cannot be made\n"},
        {{QStringLiteral("--source"), fixture.ConfigPath(), QStringLiteral("--target"), target},
         "carrowick-migrate: the source is a file of the target folder: " + fixture.ConfigPath().toUtf8() + "\n"},
        {{QStringLiteral("--source"),
          target + QStringLiteral("/../database/history.db3"),
          QStringLiteral("--target"),
          target},
         "carrowick-migrate: the source is a file of the target folder: " + target.toUtf8() +
             "/../database/history.db3\n"},
        {run({QStringLiteral("--frobnicate")}), "carrowick-migrate: unknown option: --frobnicate\n"},
        {run({QStringLiteral("extra")}), "carrowick-migrate: unexpected argument: extra\n"},
        {run({QStringLiteral("--log-dir")}), "carrowick-migrate: option needs a value: --log-dir\n"},
        {run({QStringLiteral("--report=")}), "carrowick-migrate: option needs a value: --report\n"},
        {run({QStringLiteral("--report"), QStringLiteral("/nonexistent/carrowick/run.json")}),
         "carrowick-migrate: cannot write the report: /nonexistent/carrowick/run.json: the folder does not exist\n"},
        // A report is renamed over what has its name: never over the export.
        {{QStringLiteral("--source"), source, QStringLiteral("--target"), target, QStringLiteral("--report"), source},
         "carrowick-migrate: cannot write the report: " + source.toUtf8() + ": is the source\n"},
        {{QStringLiteral("--dry-run"),
          QStringLiteral("--source"),
          source,
          QStringLiteral("--target"),
          target,
          QStringLiteral("--backup"),
          fixture.m_dir.Path()},
         "carrowick-migrate: --dry-run makes no backup: leave out --backup\n"},
        {{QStringLiteral("--probe"), source, QStringLiteral("--target"), target},
         "carrowick-migrate: --probe takes no --target\n"},
        {{QStringLiteral("--config"), fixture.ConfigIniPath(), QStringLiteral("--probe")},
         "carrowick-migrate: option needs a value: --probe\n"},
        // A FIFO would block the run for good, a missing file would leave the
        // defaults in force without a word.
        {run({QStringLiteral("--config"), fifo}),
         "carrowick-migrate: cannot read the settings file " + fifo.toUtf8() + ": not a readable regular file\n"},
        {run({QStringLiteral("--config"), fixture.m_dir.Path()}),
         "carrowick-migrate: cannot read the settings file " + fixture.m_dir.Path().toUtf8() +
             ": not a readable regular file\n"},
        {run({QStringLiteral("--config=") + missing}),
         "carrowick-migrate: cannot read the settings file " + missing.toUtf8() + ": no such file\n"},
        {{QStringLiteral("--probe"), source, QStringLiteral("--config"), missing},
         "carrowick-migrate: cannot read the settings file " + missing.toUtf8() + ": no such file\n"},
    };
    // A name that fits only without the temporary suffix it is first written
    // under would fail once the run had migrated.
    const QString longReport = fixture.m_dir.File(QString(245, QLatin1Char('r')) + QStringLiteral(".json"));
#ifdef _WIN32
    const QByteArray units = "characters";
#else
    const QByteArray units = "bytes";
#endif
    // The name has 245 letters and ".json", 250 in all, which fits into 255. With the 8 of
    // ".partial" it comes to 258, so it must be refused before the run and not at its end.
    cases.append({run({QStringLiteral("--report"), longReport}),
                  "carrowick-migrate: cannot write the report: " + longReport.toUtf8() +
                      ".partial: the file name is 258 " + units + " long, the file system takes at most 255\n"});
    // All rows share one fixture, because none of them may change it. The checks after the loop
    // depend on that.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramOutcome outcome = Migrate(testCase.arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, QByteArray());
        // Each message is only the first line, and the usage lines follow it. Comparing the whole
        // stream shows that nothing else was said.
        EXPECT_EQ(outcome.err, testCase.message + hint);
    }
    // Nothing was opened: the export is still plain and no history file exists.
    EXPECT_TRUE(IsPlainSqliteFile(source));
    // A run that had got as far as opening its databases would have made this file.
    EXPECT_FALSE(FileExists(fixture.HistoryPath()));
}

// A report that would replace a file the run reads or writes is refused
// before anything is opened, however the path is spelt; a report path that
// is no regular file is refused too.
TEST(CarrowickMigrate, ReportOverAFileOfTheRunIsAUsageError)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    // An export whose name is what the report's page beside audit.json takes.
    const QString source = fixture.m_dir.File(QStringLiteral("audit.html"));
    // The program is given this copy as its source instead of the fixture's own export, so that
    // the name of a report page can clash with it.
    ASSERT_TRUE(QFile::copy(fixture.SourcePath(), source));
    const QString target = fixture.TargetDir();
    const QString logDir = fixture.m_dir.File(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(logDir));
    const QString log = JoinPath(logDir, QStringLiteral("Carrowick_20240102.log"));
    {
        // The block closes the file, and so flushes it, before the program is started. Nine is the
        // length of the entry with its newline, so a short write fails here.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("an entry\n") == 9);
    }
    const QString setAside = JoinPath(target, QStringLiteral("carrowick-run.journal.set-aside"));
    // An existing file whose content can be compared at the end. The table also tries its name
    // with "-3" added, which this test does not create.
    ASSERT_TRUE(WriteFileAtomically(setAside, "an earlier journal"));
    // Index 1 holds the source path. The part on SQLite's own files replaces it there, so the
    // order of this list must stay.
    const QStringList arguments = {QStringLiteral("--source"),
                                   source,
                                   QStringLiteral("--target"),
                                   target,
                                   QStringLiteral("--config"),
                                   fixture.ConfigIniPath(),
                                   QStringLiteral("--log-dir"),
                                   logDir};
    // `clash` differs from `report` in one row only: a report audit.json brings a page audit.html
    // with it, and that page would replace the export. The message then names the export, not the
    // path that was given.
    struct Case
    {
        QString report;   // the --report path
        QString clash;    // the path the message names
        const char* what; // what that file is to the run
    };
    QList<Case> cases = {
        {source, source, "the source"},
        {fixture.m_dir.File(QStringLiteral("audit.json")), source, "the source"},
        {fixture.ConfigPath(), fixture.ConfigPath(), "a file of the target folder"},
        // Files the run is yet to make count as much as those that are there.
        {fixture.HistoryPath(), fixture.HistoryPath(), "a file of the target folder"},
        {fixture.ConfigPath() + QStringLiteral("-wal"),
         fixture.ConfigPath() + QStringLiteral("-wal"),
         "a file of the target folder"},
        {fixture.HistoryPath() + QStringLiteral("-journal"),
         fixture.HistoryPath() + QStringLiteral("-journal"),
         "a file of the target folder"},
        {JoinPath(target, QStringLiteral("carrowick-run.journal")),
         JoinPath(target, QStringLiteral("carrowick-run.journal")),
         "a file of the target folder"},
        {target + QStringLiteral("/../database/kvx2020_main.db3"),
         target + QStringLiteral("/../database/kvx2020_main.db3"),
         "a file of the target folder"},
        // Letter case aside where the file is yet to be made.
        {JoinPath(target, QStringLiteral("HISTORY.db3")),
         JoinPath(target, QStringLiteral("HISTORY.db3")),
         "a file of the target folder"},
        {fixture.ConfigIniPath(), fixture.ConfigIniPath(), "the settings file"},
        {log, log, "a run log"},
        // Set-aside journals are kept for good, those to come as well.
        {setAside, setAside, "a run journal set aside"},
        {setAside + QStringLiteral("-3"), setAside + QStringLiteral("-3"), "a run journal set aside"},
    };
#ifndef _WIN32
    // Another name for the same file: a symbolic link, a hard link.
    const QString symbolic = fixture.m_dir.File(QStringLiteral("link.db3"));
    // A hard link has a path of its own and shares nothing with the settings file but the file
    // itself. Comparing paths, even resolved ones, would miss it.
    const QString hard = fixture.m_dir.File(QStringLiteral("hard.ini"));
    const QString fifo = fixture.m_dir.File(QStringLiteral("fifo.json"));
    // Follows the link to the target's database: a report written to this path counts as one
    // written to that file, though the message names the link.
    ASSERT_EQ(::symlink(QFile::encodeName(fixture.ConfigPath()).constData(), QFile::encodeName(symbolic).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(fixture.ConfigIniPath()).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cases.append({symbolic, symbolic, "a file of the target folder"});
    cases.append({hard, hard, "the settings file"});
    const QString asideLink = fixture.m_dir.File(QStringLiteral("aside.json"));
    ASSERT_EQ(::link(QFile::encodeName(setAside).constData(), QFile::encodeName(asideLink).constData()), 0);
    cases.append({asideLink, asideLink, "a run journal set aside"});
#endif
    const ProgramOutcome help = Migrate({QStringLiteral("--help")});
    const QByteArray hint = help.out.left(help.out.indexOf("\n\n") + 1) + "Try 'carrowick-migrate --help'.\n";
    // Recorded after the set-up and before the first run, as the state each refusal has to leave
    // behind.
    const QByteArray sourceBytes = FileBytes(source);
    const QByteArray configBytes = FileBytes(fixture.ConfigPath());
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.report.toStdString());
        // A dry run leaves the databases alone but would still write its report, so it has to
        // refuse the same paths with the same words.
        for (const bool dryRun : {false, true}) {
            const QStringList more = {QStringLiteral("--report"), testCase.report};
            const ProgramOutcome outcome =
                Migrate((dryRun ? QStringList{QStringLiteral("--dry-run")} : QStringList()) + arguments + more);
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_EQ(outcome.out, QByteArray());
            // The message names the clashing file and what it is to the run, then come the usage
            // lines, as for other wrong arguments.
            EXPECT_EQ(outcome.err,
                      "carrowick-migrate: cannot write the report: " + testCase.clash.toUtf8() + ": is " +
                          testCase.what + "\n" + hint);
        }
    }
    // What SQLite keeps beside the source: a report over it would lose the
    // committed changes of a killed writer, or make a half-done transaction
    // permanent.
    QStringList exportArguments = arguments;
    // Back to the fixture's own export, because the names tried below are made from that path.
    // Index 1 is the value of --source.
    exportArguments[1] = fixture.SourcePath();
    for (const QLatin1String companion : {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")}) {
        // The test creates none of these files, so the refusal has to go by the name alone.
        const QString report = fixture.SourcePath() + companion;
        SCOPED_TRACE(report.toStdString());
        for (const bool dryRun : {false, true}) {
            const ProgramOutcome outcome = Migrate((dryRun ? QStringList{QStringLiteral("--dry-run")} : QStringList()) +
                                                   exportArguments + QStringList{QStringLiteral("--report"), report});
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_EQ(outcome.err,
                      "carrowick-migrate: cannot write the report: " + report.toUtf8() +
                          ": is a file SQLite keeps beside the source\n" + hint);
        }
    }
#ifndef _WIN32
    const ProgramOutcome outcome = Migrate(arguments + QStringList{QStringLiteral("--report"), fifo});
    EXPECT_EQ(outcome.exitCode, 2);
    // A FIFO clashes with no file of the run. It is refused for its kind, so the message has a
    // wording of its own.
    EXPECT_EQ(outcome.err,
              "carrowick-migrate: cannot write the report: " + fifo.toUtf8() + ": is not a regular file\n" + hint);
#endif
    // Nothing was opened or written.
    EXPECT_EQ(FileBytes(source), sourceBytes);
    EXPECT_EQ(FileBytes(fixture.ConfigPath()), configBytes);
    EXPECT_EQ(FileBytes(log), QByteArray("an entry\n"));
    EXPECT_FALSE(FileExists(fixture.HistoryPath()));
    EXPECT_EQ(FileBytes(setAside), QByteArray("an earlier journal"));
    // A run without --report leaves a report of this name in the log folder. None here means that
    // no run took place.
    EXPECT_TRUE(QDir(logDir).entryList({QStringLiteral("Carrowick_report_*")}, QDir::Files).isEmpty());
}

// The probe's three answers, on stdout, with its exit status; the file is
// only read, and the key shows nowhere.
TEST(CarrowickMigrate, ProbeAnswersWithoutTouchingTheFile)
{
    CMigrationFixture fixture;
    const QByteArray key = "Zq8#Lk2!Wv5";
    fixture.m_strDatabaseSection = "DatabaseKey=" + key + "\r\nCipher=chacha20\r\n";
    // The section with the key and cipher is set before this, so the probe and the migration below
    // read the same settings.
    ASSERT_TRUE(fixture.Write());
    const QString source = fixture.SourcePath();
    const QStringList config = {QStringLiteral("--config"), fixture.ConfigIniPath()};

    // Asked before any migration, while the export is still plain. The migration further down
    // changes that for good.
    const ProgramOutcome plain = Migrate(QStringList{QStringLiteral("--probe"), source} + config);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, source.toUtf8() + ": plain SQLite database, not encrypted\n");
    EXPECT_EQ(plain.err, QByteArray());

    // A real run encrypts the source in place, which makes the file the next probe has to
    // recognise. Its bytes are kept to show that no later probe changes it.
    ASSERT_EQ(Migrate(CommandLineArguments(fixture)).exitCode, 0);
    const QByteArray encrypted = FileBytes(source);
    const ProgramOutcome matched = Migrate(QStringList{QStringLiteral("--probe=") + source} + config);
    EXPECT_EQ(matched.exitCode, 0);
    // The answer has the form of a config.ini section and names the cipher, but leaves the key
    // out.
    EXPECT_EQ(matched.out, QByteArray("[database]\nCipher=chacha20\n"));
    EXPECT_EQ(matched.err, QByteArray());

    // Without --config: config.ini beside the program, with the default key.
    const ProgramOutcome nothing = Migrate({QStringLiteral("--probe"), source});
    // A scheme that was not found is still an answer, so it goes to stdout although the status is
    // 1. The missing file below also gives 1, but as an error on stderr.
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.out, source.toUtf8() + ": no scheme the probe knows opens it with this key\n");
    EXPECT_EQ(nothing.err, QByteArray());

    const QString missing = fixture.m_dir.File(QStringLiteral("missing.gdb"));
    const ProgramOutcome unreadable = Migrate(QStringList{QStringLiteral("--probe"), missing} + config);
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.out, QByteArray());
    EXPECT_EQ(unreadable.err, "carrowick-migrate: " + missing.toUtf8() + ": no such file\n");

    EXPECT_EQ(FileBytes(source), encrypted);
    // Opening a database in WAL mode can create these files even for a reader, so their absence is
    // checked apart from the bytes of the database.
    EXPECT_FALSE(FileExists(source + QStringLiteral("-wal")));
    EXPECT_FALSE(FileExists(source + QStringLiteral("-shm")));
    for (const ProgramOutcome* outcome : {&plain, &matched, &nothing, &unreadable})
        EXPECT_FALSE(outcome->out.contains(key) || outcome->err.contains(key));
}

#ifndef _WIN32
// A user who reads Chinese gets the help and every usage error in Chinese;
// every option is listed with an example.
TEST(CarrowickMigrate, HelpAndUsageErrorsFollowTheUsersLanguage)
{
    const QString program = QStringLiteral(CARROWICK_MIGRATE);
    // Calls RunProgram directly, because Migrate would set the language to English.
    const ProgramOutcome chinese =
        RunProgram(program, {QStringLiteral("--help")}, {}, LanguageEnvironment("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.exitCode, 0);
    EXPECT_TRUE(chinese.out.startsWith(B("用法: carrowick-migrate --source FILE --target DIR")))
        << chinese.out.toStdString();
    const ProgramOutcome english = Migrate({QStringLiteral("--help")});
    for (const ProgramOutcome* help : {&chinese, &english}) {
        const QString text = QString::fromUtf8(help->out);
        // Looks for "--version" with two spaces after it, which matches its row in the option list
        // and not the usage lines at the top, where a newline follows. The text from the next
        // blank line on holds the examples.
        const QString examples =
            text.mid(text.indexOf(QStringLiteral("\n\n"), text.indexOf(QStringLiteral("--version  "))));
        for (const char* option : {"--source",
                                   "--target",
                                   "--backup",
                                   "--config",
                                   "--log-dir",
                                   "--report",
                                   "--progress",
                                   "--no-progress",
                                   "--dry-run",
                                   "--probe",
                                   "--resume-with-this-source",
                                   "--verify",
                                   "--migrate",
                                   "--self-test",
                                   "--help",
                                   "--version"}) {
            SCOPED_TRACE(option);
            // A row starts with two spaces and the option's name, followed either by a space or by
            // the end of the line. Requiring one of the two keeps a longer option with the same
            // beginning from passing for this one.
            EXPECT_TRUE(text.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(option))) ||
                        text.contains(QStringLiteral("\n  %1\n").arg(QLatin1String(option))));
            // These four must be listed like the rest but need no example.
            if (QByteArray(option) != "--help" && QByteArray(option) != "--version" &&
                QByteArray(option) != "--target" && QByteArray(option) != "--source")
                EXPECT_TRUE(examples.contains(QStringLiteral(" %1").arg(QLatin1String(option)))) << "an example";
        }
    }

    const ProgramOutcome unknown =
        RunProgram(program, {QStringLiteral("--frobnicate")}, {}, LanguageEnvironment("zh_CN.UTF-8"));
    EXPECT_EQ(unknown.exitCode, 2);
    // Takes the usage part from the Chinese help in the same way as the English hint in the tests
    // above, so the two outputs are held against each other and not against a second copy of the
    // text.
    const QByteArray usage = chinese.out.left(chinese.out.indexOf("\n\n") + 1);
    EXPECT_EQ(unknown.err,
              B("carrowick-migrate: 未知选项：--frobnicate\n") + usage +
                  B("请运行 'carrowick-migrate --help' 查看用法。\n"));
    // A language other than Chinese gets English.
    const ProgramOutcome german =
        RunProgram(program, {QStringLiteral("--frobnicate")}, {}, LanguageEnvironment("de_DE.UTF-8"));
    // Only the start is compared: the English message and the first word of the usage are enough
    // to tell the language.
    EXPECT_TRUE(german.err.startsWith("carrowick-migrate: unknown option: --frobnicate\nUsage: "))
        << german.err.toStdString();
}
#endif

TEST(CarrowickMigrate, HelpAndVersionGoToStandardOutput)
{
    const ProgramOutcome help = Migrate({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The two usage lines stand directly below each other. The tests of usage errors cut the help
    // at its first blank line and so rely on this layout.
    EXPECT_TRUE(help.out.startsWith("Usage: carrowick-migrate --source FILE --target DIR [--backup DIR] "
                                    "[--config FILE] [--log-dir DIR]\n"
                                    "       carrowick-migrate --help | --version\n"))
        << help.out.toStdString();
    EXPECT_EQ(help.err, QByteArray());

    const ProgramOutcome version = Migrate({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The version comes from a macro fixed when the test is built, so the program and the test
    // have to be built with the same value.
    EXPECT_EQ(version.out, QByteArray("carrowick-migrate " CARROWICK_VERSION "\n"));
    EXPECT_EQ(version.err, QByteArray());
}
} // namespace

namespace
{
// Gives the program a temporary folder that the test can look into afterwards, or a path where
// none can be made. The language stays the machine's own here, unlike in Migrate.
ProgramOutcome MigrateWithTempDir(const QStringList& arguments, const QString& tempDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TMPDIR on POSIX systems, TMP on Windows.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment.insert(QString::fromLatin1(name), tempDir);
    return RunProgram(QStringLiteral(CARROWICK_MIGRATE), arguments, QByteArray(), environment);
}

// The fixture after one earlier run, so that the dry run meets an encrypted
// target with history as well as a plain export of a second site.
TEST(CarrowickMigrate, DryRunPrintsTheRealResultAndLeavesEveryFileAsItWas)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    const CTempDir temp;
    const QStringList dryRun = QStringList{QStringLiteral("--dry-run")} + CommandLineArguments(fixture);
    const QString log = fixture.m_dir.File(QStringLiteral("log"));
    // Hashes the fixture's files under their paths relative to its folder. Entries below log/ are
    // taken out, because even a dry run writes its log there and would otherwise count as a
    // change.
    const auto originals = [&] {
        QMap<QString, QByteArray> files = FolderHashes(fixture.m_dir.Path());
        files.removeIf([](const auto& file) { return file.key().startsWith(QStringLiteral("log/")); });
        return files;
    };

    const QMap<QString, QByteArray> before = originals();
    // Shows that the hashes cover the export. Two maps without it would compare equal whatever the
    // dry run did to the file.
    ASSERT_TRUE(before.contains(QStringLiteral("source.gdb")));
    const ProgramOutcome dry = MigrateWithTempDir(dryRun, temp.Path());
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.out, FullImportResult().toUtf8() + '\n');
    EXPECT_EQ(dry.err, QByteArray());
    EXPECT_EQ(originals(), before);
    EXPECT_TRUE(IsPlainSqliteFile(fixture.SourcePath()));
    // The copies the dry run worked on have to be gone by the time the program ends.
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Entries of a dry run carry a mark of their own, so its result cannot be taken for that of a
    // real import.
    EXPECT_TRUE(LogFileBytes(fixture).contains(" [dry-run] " + FullImportResult().toUtf8() + '\n'));

    // The real run says what the dry run said, and changes the files.
    const ProgramOutcome real = Migrate(CommandLineArguments(fixture));
    EXPECT_EQ(real.exitCode, 0);
    EXPECT_EQ(real.out, dry.out);
    EXPECT_EQ(real.err, QByteArray());
    // Also proves the check itself: the same comparison that found no change after the dry run
    // does see the changes of a real one.
    EXPECT_NE(originals(), before);

    // A second site's export into the target that now holds 03-01.
    const QMap<QString, QByteArray> migrated = originals();
    // The target now has the device, so this dry run ends with status 1 like a real one would. It
    // also has to leave encrypted files alone, not just plain ones.
    const ProgramOutcome again = MigrateWithTempDir(dryRun, temp.Path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(
        again.out,
        S("没有设备导入成功，导入终止\r\n设备类型不符合的设备：旧记录仪\r\n已经存在设备：冷库探头\r\n\n").toUtf8());
    EXPECT_EQ(again.err, QByteArray());
    EXPECT_EQ(originals(), migrated);
}

TEST(CarrowickMigrate, DryRunFailuresNameTheOriginalsAndTouchNothing)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    // Removed only after Write, so the arguments name a source that does not exist while the rest
    // of the installation is complete.
    ASSERT_TRUE(RemoveFileIfExists(fixture.SourcePath()));
    const CTempDir temp;
    const QStringList dryRun = QStringList{QStringLiteral("--dry-run")} + CommandLineArguments(fixture);
    const QMap<QString, QByteArray> before = FolderHashes(fixture.TargetDir());

    // The notices of the run on the copies name the paths the user gave.
    const ProgramOutcome missing = MigrateWithTempDir(dryRun, temp.Path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, S("数据库初始化失败！\n").toUtf8());
    // The run works on copies in the temporary folder. Their paths would mean nothing to the user,
    // so the message must name the path given as --source.
    EXPECT_EQ(missing.err, S("请检查数据库文件是否存在：\n").toUtf8() + fixture.SourcePath().toUtf8() + '\n');
    // The real run would have made an empty history.db3; the dry run did not.
    EXPECT_EQ(FolderHashes(fixture.TargetDir()), before);

    // No temporary folder to be had (the temporary "folder" is a file): a
    // clear error, no run.
    ASSERT_TRUE(fixture.Write());
    // Taken after the second Write, which brought the export back. This time the whole fixture
    // folder counts, not just the target.
    const QMap<QString, QByteArray> written = FolderHashes(fixture.m_dir.Path());
    // The path is that of an ordinary file, below which no folder can be made. That gives the
    // failure on each system without changing permissions.
    const QString nowhere = temp.File(QStringLiteral("a file"));
    QFile file(nowhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ProgramOutcome noTemp = MigrateWithTempDir(dryRun, nowhere);
    EXPECT_EQ(noTemp.exitCode, 1);
    EXPECT_EQ(noTemp.out, QByteArray());
    EXPECT_TRUE(noTemp.err.startsWith("carrowick-migrate: cannot make a temporary folder in " + nowhere.toUtf8()))
        << noTemp.err.toStdString();
    QMap<QString, QByteArray> after = FolderHashes(fixture.m_dir.Path());
    // Left out on both sides, so that a log entry about the failure does not count as a change.
    after.removeIf([](const auto& file) { return file.key().startsWith(QStringLiteral("log/")); });
    QMap<QString, QByteArray> expected = written;
    expected.removeIf([](const auto& file) { return file.key().startsWith(QStringLiteral("log/")); });
    EXPECT_EQ(after, expected);
}
} // namespace

// While one run holds the target folder, another program's run and dry run
// are refused at once with exit 1; nothing is touched.
TEST(CarrowickMigrate, RunOnATargetAnotherRunHoldsIsRefused)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    // Hashed before the lock is taken and compared while it is still held, so the lock itself may
    // not show up as a file in these hashes either.
    const QMap<QString, QByteArray> before = FolderHashes(fixture.TargetDir());
    const QByteArray refusal = S("另一次迁移正在使用目标文件夹（%1），本次未做任何改动；请等那次迁移结束后再运行")
                                   .arg(QDir::toNativeSeparators(fixture.TargetDir()))
                                   .toUtf8();
    // Held by the test's own process until the end of the test. The programs started below are
    // other processes, as a second user's run would be.
    const CFolderLock held(fixture.TargetDir());
    ASSERT_EQ(held.GetState(), CFolderLock::State::Held);

    const ProgramOutcome run = Migrate(CommandLineArguments(fixture));
    EXPECT_EQ(run.exitCode, 1);
    // The real run gives the refusal as its result, on stdout. The dry run below gives the same
    // text as an error, on stderr and with the program's name before it.
    EXPECT_EQ(run.out, refusal + '\n');
    EXPECT_EQ(run.err, QByteArray());
    const ProgramOutcome dry = Migrate(QStringList{QStringLiteral("--dry-run")} + CommandLineArguments(fixture));
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(dry.out, QByteArray());
    EXPECT_EQ(dry.err, "carrowick-migrate: " + refusal + '\n');

    EXPECT_EQ(FolderHashes(fixture.TargetDir()), before);
    EXPECT_TRUE(IsPlainSqliteFile(fixture.SourcePath()));
}

TEST(CarrowickMigrate, ProgressLineOnlyWhenAskedOrOnATerminal)
{
    // Returns to the start of the line and clears it to the end. It stands before each progress
    // text and once after the last, so a shorter text leaves no remains of a longer one.
    const QByteArray erase = "\r\033[K";
    struct Case
    {
        const char* name;
        std::function<void(CMigrationFixture&)> change;
        QStringList extraArguments;
        std::function<QByteArray(const CMigrationFixture&)> out;
        QByteArray err;
    };
    const auto fullImport = [](const CMigrationFixture&) { return FullImportResult().toUtf8() + '\n'; };
    // Before the stages: the opens, each plain file of the fixture encrypted
    // on its first open (the copy's share, then the encryption itself).
    QByteArray opening = erase + S("正在打开数据库…").toUtf8();
    // Two files are encrypted on their first open, the source and then the target. Each adds the
    // text with 0%, with 100% and without a figure, and then the general text on opening again.
    for (const char* file : {"源文件", "目标数据库"}) {
        const QByteArray encrypting = erase + S("正在加密").toUtf8() + S(file).toUtf8() + S("（首次打开）…").toUtf8();
        opening += encrypting + " 0%" + encrypting + " 100%" + encrypting + erase + S("正在打开数据库…").toUtf8();
    }
    // Where both options are given, the later one wins. In the full progress output, 1/1 is the
    // only history table, and 0/4 and 4/4 are its rows before and after the copy.
    const QList<Case> cases = {
        // No terminal here: without --progress stderr stays as it always was.
        {"no option", nullptr, {}, fullImport, QByteArray()},
        {"--progress then --no-progress",
         nullptr,
         {QStringLiteral("--progress"), QStringLiteral("--no-progress")},
         fullImport,
         QByteArray()},
        {"--progress",
         nullptr,
         {QStringLiteral("--progress")},
         fullImport,
         opening + erase + S("正在导入通道").toUtf8() + erase + S("正在导入部门").toUtf8() + erase +
             S("正在导入设备").toUtf8() + erase + S("正在导入历史数据").toUtf8() + erase +
             S("历史数据 1/1：03-01 0/4 行").toUtf8() + erase + S("历史数据 1/1：03-01 4/4 行").toUtf8() + erase},
        // A message is never written behind the progress text.
        {"--progress with a message box",
         [](CMigrationFixture& fixture) {
             // The missing table makes the first stage fail while its progress text stands on the
             // line. The text is erased, the message written, the text drawn again and finally
             // erased, so the message has its lines to itself.
             fixture.m_config = Edition2021Config();
             fixture.m_config.Sql(QStringLiteral("drop table chanbase"));
         },
         {QStringLiteral("--progress")},
         [](const CMigrationFixture&) { return B("导入数据失败\n"); },
         opening + erase + S("正在导入通道").toUtf8() + erase +
             S("数据库操作失败！\r\n错误信息:no such table: chanbase\n").toUtf8() + erase + S("正在导入通道").toUtf8() +
             erase},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CMigrationFixture fixture;
        if (testCase.change)
            testCase.change(fixture);
        ASSERT_TRUE(fixture.Write());

        const ProgramOutcome outcome = Migrate(CommandLineArguments(fixture) + testCase.extraArguments);

        EXPECT_EQ(outcome.out, testCase.out(fixture));
        EXPECT_EQ(outcome.err, testCase.err);
        // The report went to the run-log folder without a word.
        const QStringList reports = QDir(fixture.m_dir.File(QStringLiteral("log")))
                                        .entryList({QStringLiteral("Carrowick_report_*")}, QDir::Files, QDir::Name);
        // Sorted by name, the .html file comes before the .json file of the same report. The
        // assertion guards the two indexes.
        ASSERT_EQ(reports.size(), 2);
        EXPECT_TRUE(reports[0].endsWith(QStringLiteral(".html")));
        EXPECT_TRUE(reports[1].endsWith(QStringLiteral(".json")));
    }
}

TEST(CarrowickMigrate, ReportOptionWritesBothFilesAndNamesThem)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    // The page has the same name with the ending .html, so this one option decides both paths
    // checked below.
    const QString json = fixture.m_dir.File(QStringLiteral("audit.json"));

    const ProgramOutcome outcome =
        Migrate(CommandLineArguments(fixture) + QStringList{QStringLiteral("--report"), json});

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, FullImportResult().toUtf8() + '\n');
    // The paths as the system writes them.
    EXPECT_EQ(outcome.err,
              "report: " + QDir::toNativeSeparators(json).toUtf8() + "\nreport: " +
                  QDir::toNativeSeparators(fixture.m_dir.File(QStringLiteral("audit.html"))).toUtf8() + '\n');
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Bytes that are not JSON give an empty object. The text and the flag below then fail to
    // match, and nothing crashes.
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    // The report must hold the very text printed on stdout, without the newline the program adds
    // there.
    EXPECT_EQ(report[QStringLiteral("result")][QStringLiteral("text")].toString(), FullImportResult());
    EXPECT_TRUE(report[QStringLiteral("result")][QStringLiteral("succeeded")].toBool());
    EXPECT_TRUE(QFileInfo::exists(fixture.m_dir.File(QStringLiteral("audit.html"))));
    // Only the report asked for: none in the run-log folder.
    EXPECT_TRUE(QDir(fixture.m_dir.File(QStringLiteral("log")))
                    .entryList({QStringLiteral("Carrowick_report_*")}, QDir::Files)
                    .isEmpty());
}

// A check alone: what a migration left verifies with exit status 0, reading
// only; a row deleted afterwards is named with exit status 1; a check that
// cannot read its files, or is asked wrongly, exits with 2.
TEST(CarrowickMigrate, VerifyReadsOnlyAndTellsWhatDiffers)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    ASSERT_EQ(Migrate(CommandLineArguments(fixture)).exitCode, 0);
    // Index 2 is the source path and index 4 the target folder. Later steps replace them by
    // position, so the order must stay.
    const QStringList verify{QStringLiteral("--verify"),
                             QStringLiteral("--source"),
                             fixture.SourcePath(),
                             QStringLiteral("--target"),
                             fixture.TargetDir(),
                             QStringLiteral("--config"),
                             fixture.ConfigIniPath()};
    // Collects the files directly in the two folders and does not go into the log folder. A file
    // that was added makes the map longer, so the comparison finds new files as well as changed
    // ones.
    const auto files = [&] {
        QMap<QString, QByteArray> bytes;
        for (const QString& folder : {fixture.m_dir.Path(), fixture.TargetDir()}) {
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                bytes.insert(folder + QLatin1Char('/') + name, FileBytes(folder + QLatin1Char('/') + name));
        }
        return bytes;
    };
    // Taken after the migration, since what the check must not touch are the encrypted and filled
    // files that it left.
    const QMap<QString, QByteArray> before = files();

    const ProgramOutcome clean = Migrate(verify);
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out,
              B("verified: 5 tables checked, 10 rows compared, 0 missing, 0 different, 0 not from the source\n"));
    EXPECT_EQ(clean.err, QByteArray());
    // Compared inside EXPECT_TRUE, so a failure prints the short text and not the bytes of whole
    // databases.
    EXPECT_TRUE(files() == before) << "the check changed or made a file";

    // The connection is closed again on return, so the program finds the changed row on the disk
    // and no other user of the file.
    ASSERT_TRUE(ExecuteOnHistory(fixture, QStringLiteral("delete from h03i01 where time = '2019-03-05 08:12:00';")));
    const ProgramOutcome tampered = Migrate(verify);
    EXPECT_EQ(tampered.exitCode, 1);
    // The deleted row still counts among the 10 compared, since the source has it. It is reported
    // once for its table, with its time, and once in the totals.
    EXPECT_EQ(tampered.out,
              B("history h03i01: 1 missing, 0 different, 0 not from the source; first at 2019-03-05 08:12:00: missing "
                "from the target\n"
                "differences: 5 tables checked, 10 rows compared, 1 missing, 0 different, 0 not from the source\n"));

    QStringList noTarget = verify;
    // A folder that does not exist. The message has to name the database that was looked for in
    // it, and the status is 2, because nothing could be compared.
    noTarget[4] = fixture.m_dir.File(QStringLiteral("nowhere"));
    const ProgramOutcome unreadable = Migrate(noTarget);
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_TRUE(unreadable.err.startsWith("carrowick-migrate: cannot verify: ")) << unreadable.err.toStdString();
    EXPECT_TRUE(unreadable.err.endsWith("kvx2020_main.db3: no such file\n")) << unreadable.err.toStdString();
#ifndef _WIN32
    // A source that is a FIFO is refused, not read until something writes.
    const QString fifo = fixture.m_dir.File(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList fromFifo = verify;
    fromFifo[2] = fifo;
    const ProgramOutcome blocked = Migrate(fromFifo);
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_TRUE(blocked.err.contains("no regular file")) << blocked.err.toStdString();
#endif

    // The first list lacks the source. The others add an option that belongs to a migration and
    // has no place in a check alone.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--verify"), QStringLiteral("--target"), fixture.TargetDir()},
          verify + QStringList{QStringLiteral("--backup"), fixture.m_dir.Path()},
          verify + QStringList{QStringLiteral("--dry-run")},
          verify + QStringList{QStringLiteral("--resume-with-this-source")}}) {
        SCOPED_TRACE(wrong.join(QLatin1Char(' ')).toStdString());
        const ProgramOutcome usage = Migrate(wrong);
        EXPECT_EQ(usage.exitCode, 2);
        EXPECT_TRUE(usage.out.isEmpty());
    }
}

// --migrate --verify checks right after migrating, into the same report.
TEST(CarrowickMigrate, MigrateAndVerifyWritesTheCheckIntoTheRunsReport)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    const QString report = fixture.m_dir.File(QStringLiteral("run.json"));
    const ProgramOutcome outcome = Migrate(
        CommandLineArguments(fixture) +
        QStringList{QStringLiteral("--migrate"), QStringLiteral("--verify"), QStringLiteral("--report"), report});
    EXPECT_EQ(outcome.exitCode, 0);
    // The outcome of the check appears twice, as a line of the result text and as the summary that
    // a check alone prints. Both must give the same 6 tables and 12 rows.
    EXPECT_EQ(outcome.out,
              FullImportResult().toUtf8() + S("校验通过：6 张表、12 条记录与源数据一致\r\n").toUtf8() + '\n' +
                  B("verified: 6 tables checked, 12 rows compared, 0 missing, 0 different, 0 not from "
                    "the source\n"));
    const QJsonObject json = QJsonDocument::fromJson(FileBytes(report)).object();
    const QJsonObject verification = json[QStringLiteral("verification")].toObject();
    EXPECT_TRUE(verification[QStringLiteral("verified")].toBool());
    // A field that is absent gives -1 here. With the usual default of 0 a report without the field
    // would pass.
    EXPECT_EQ(verification[QStringLiteral("rows_missing")].toInt(-1), 0);
    EXPECT_TRUE(FileBytes(ReportHtmlPath(report)).contains("校验通过"));
}

// The self-test passes on this build, prints its evidence, writes its report
// and leaves nothing in the temporary folder it worked in.
TEST(CarrowickMigrate, SelfTestPassesAndLeavesOnlyItsReport)
{
    CTempDir dir;
    // A folder of its own inside the test's folder. The report is written beside it and not into
    // it, so the check at the end may demand that it is empty.
    const QString temp = dir.File(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp);
    environment.insert(QStringLiteral("TMP"), temp);
    environment.insert(QStringLiteral("TEMP"), temp);
    const QString report = dir.File(QStringLiteral("selftest.json"));
    const ProgramOutcome outcome = RunProgram(QStringLiteral(CARROWICK_MIGRATE),
                                              {QStringLiteral("--self-test"), QStringLiteral("--report"), report},
                                              {},
                                              environment);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.startsWith("carrowick-migrate " CARROWICK_VERSION " self-test\n"));
    EXPECT_TRUE(outcome.out.endsWith("\nPASS\n"));
    EXPECT_FALSE(outcome.out.contains("FAIL"));
    // Beginnings and fragments only, as the rest of these lines can differ from one build to the
    // next.
    for (const char* check : {"PASS sample verified: ",
                              "PASS result text as expected",
                              "PASS digest of h03i01",
                              "PASS cipher aegis",
                              "build id (SHA-256 of the program): ",
                              "SQLite 3."})
        EXPECT_TRUE(outcome.out.contains(check)) << check;
    const QJsonObject json = QJsonDocument::fromJson(FileBytes(report)).object();
    EXPECT_TRUE(json[QStringLiteral("passed")].toBool());
    // An exact count, so that a check dropped from the self-test is noticed. Adding one means
    // raising this figure.
    EXPECT_EQ(json[QStringLiteral("checks")].toArray().size(), 15);
    EXPECT_TRUE(FileBytes(ReportHtmlPath(report)).contains("PASS"));
    // Hidden files are asked for by name, since QDir leaves them out of a listing otherwise.
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // The file is never created. The status 2 shows that the combination of options is refused, as
    // a missing source alone gives 1.
    const ProgramOutcome wrong =
        Migrate({QStringLiteral("--self-test"), QStringLiteral("--source"), dir.File(QStringLiteral("x"))});
    EXPECT_EQ(wrong.exitCode, 2);
}

// An interrupted migration of another export (here one that failed part-way)
// stops a plain run, which says how to go on; --resume-with-this-source then
// finishes it with this export, as one uninterrupted run would have.
TEST(CarrowickMigrate, ResumeWithThisSourceFinishesAnotherExportsMigration)
{
    CMigrationFixture fixture;
    ASSERT_TRUE(fixture.Write());
    // A history table the run cannot fill: it fails part-way and keeps its journal.
    ASSERT_TRUE(CSampleDatabase()
                    .Sql(QStringLiteral("create view h03i01 as select 1 as time"))
                    .WritePlain(fixture.HistoryPath()));
    ASSERT_EQ(Migrate(CommandLineArguments(fixture)).exitCode, 1);
    // The journal is what marks a migration as begun and not finished. The steps below depend on
    // the failed run having left it in the target folder.
    const QString journal = RunJournalPath(fixture.TargetDir());
    ASSERT_TRUE(FileExists(journal));
    // Exported again, with a table more; the view gone.
    fixture.m_source.Sql(QStringLiteral("create table notes (x text)"));
    // The old export is removed and written again from the changed fixture, so the program meets a
    // plain file whose content differs from the one the journal belongs to.
    ASSERT_TRUE(RemoveFileIfExists(fixture.SourcePath()));
    ASSERT_TRUE(fixture.m_source.WritePlain(fixture.SourcePath()));
    // Goes through the fixture's settings, because the file is no longer sure to be plain after
    // the failed run. With the view gone, the run can make its history table.
    ASSERT_TRUE(ExecuteOnHistory(fixture, QStringLiteral("drop view h03i01;")));

    const ProgramOutcome refused = Migrate(CommandLineArguments(fixture));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("--resume-with-this-source")) << refused.out.toStdString();
    // A refusal must keep the journal. Without it the next call would have nothing to resume.
    EXPECT_TRUE(FileExists(journal));

    const ProgramOutcome taken =
        Migrate(CommandLineArguments(fixture) + QStringList{QStringLiteral("--resume-with-this-source")});
    EXPECT_EQ(taken.exitCode, 0);
    // The same text as after an undisturbed run, so the user cannot tell from the result that the
    // work was done in two parts.
    EXPECT_EQ(taken.out, FullImportResult().toUtf8() + '\n');
    // Gone once the migration is complete, so that a later run does not take it for an interrupted
    // one.
    EXPECT_FALSE(FileExists(journal));
}
