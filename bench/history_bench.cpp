// History import benchmark: the tool's ImportHistory against the same rows
// copied by SQLite alone, on identically encrypted files.
//
//   carrowick-bench-history [--rows N] [--devices D] [--cipher NAME] [--dir DIR] [--repeat K]
//
// It makes an old-edition source with N history rows spread over D devices,
// then times (a) ImportHistory into a fresh history database, in a child
// process so that its peak resident memory is its own, and (b) one
// "insert or replace ... select" per device table over an ATTACHed source,
// with the time conversion and the channel data text done in SQL, in one
// transaction; (a)'s and (b)'s targets are then compared row by row. (b')
// copies (b)'s result the same way, rows that need no conversion at all: the
// ceiling of any copy. With --repeat K it runs K rounds on the one source,
// the order of (a) and the copies alternating from round to round, and prints
// the median of each ratio: the machine's speed drifts between runs.
// (c) then verifies (a)'s target against the source as carrowick-migrate
// --verify does, in a child process of its own, and (c') again once one row
// of it has been altered: the check's cost next to the import's.

#include "db/CipherSettings.h"
#include "db/DBOperator.h"
#include "db/DBSqlite3.h"
#include "db/DatabaseFiles.h"
#include "db/SqlText.h"
#include "messages/RunLog.h"
#include "migration/Verification.h"
#include "platform/AppDir.h"
#include "platform/Log.h"
#include "platform/UserNotices.h"
#include "stages/DeviceInfo.h"
#include "stages/HistoryTransfer.h"
#include "stages/ImportHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
struct BenchOptions
{
    qint64 rows = 1000000;
    int devices = 20;
    QString cipher; // empty: the tool's configured cipher
    QString dir;    // empty: a temporary folder
    int repeat = 1; // rounds of (a), (b) and (b')
};

// Device tags in both forms the device import makes: address-channel and
// host:port-channel.
QString DeviceTag(int device)
{
    if (device % 2 == 0)
        return QStringLiteral("%1-%2").arg(device / 2 + 1, 2, 10, QLatin1Char('0')).arg(1, 2, 10, QLatin1Char('0'));
    return QStringLiteral("192.168.1.%1:502-%2").arg(20 + device).arg(2, 2, 10, QLatin1Char('0'));
}

DeviceList MakeDevices(int count)
{
    DeviceList devices;
    for (int d = 0; d < count; ++d) {
        struct_device_info device;
        device.tag = DeviceTag(d);
        device.col_interval = 300;
        devices.push_back(device);
    }
    return devices;
}

// A small deterministic generator, so every run sees the same rows.
quint32 NextRandom(quint32& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

QString Reading(quint32& state, int base, int spread)
{
    const int tenths = base * 10 + static_cast<int>(NextRandom(state) % static_cast<quint32>(spread * 10));
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

bool GenerateSource(const QString& path, const BenchOptions& options)
{
    const std::unique_ptr<CDBOperator> source =
        OpenDatabase(nullptr, path, kCreateWhenMissing, kCheckExistence, kShowMessage);
    if (!source)
        return false;
    static const QString kReasons[] = {QStringLiteral("定时记录"),
                                       QStringLiteral("定时记录"),
                                       QStringLiteral("定时记录"),
                                       QStringLiteral("温度超上限"),
                                       QStringLiteral("湿度超下限")};
    quint32 state = 20190305;
    const qint64 perDevice = options.rows / options.devices;
    for (int d = 0; d < options.devices; ++d) {
        const QString table = SqlIdentifier(MakeHistoryTableName(DeviceTag(d), HistoryTableKind::History));
        if (source->Execute(QStringLiteral("create table %1 (id integer primary key autoincrement, his_time "
                                           "varchar(30), his_data varchar(200), his_chan varchar(50), his_reason "
                                           "varchar(50), his_recordinterval integer);")
                                .arg(table)) == -1)
            return false;
        const qint64 rows = perDevice + (d < options.rows % options.devices ? 1 : 0);
        // Five-minute records from 2019-01-01 00:00 (UTC calendar arithmetic).
        std::time_t at = 1546300800;
        QString batch;
        for (qint64 r = 0; r < rows; ++r, at += 300) {
            std::tm fields{};
            gmtime_r(&at, &fields);
            const QString time = QStringLiteral("%1年%2月%3日%4时%5分")
                                     .arg(fields.tm_year + 1900)
                                     .arg(fields.tm_mon + 1)
                                     .arg(fields.tm_mday)
                                     .arg(fields.tm_hour)
                                     .arg(fields.tm_min);
            QString data = Reading(state, 18, 10) + QLatin1Char(';') + Reading(state, 50, 30);
            for (quint32 extra = NextRandom(state) % 3; extra > 0; --extra)
                data += QLatin1Char(';') + Reading(state, 0, 5);
            batch += batch.isEmpty() ? QStringLiteral("insert into %1 (his_time, his_data, his_chan, his_reason, "
                                                      "his_recordinterval) values ")
                                           .arg(table)
                                     : QStringLiteral(",");
            batch += QStringLiteral("(%1,%2,'1;2',%3,300)")
                         .arg(SqlLiteral(time), SqlLiteral(data), SqlLiteral(kReasons[NextRandom(state) % 5]));
            if (batch.size() > 200000 || r + 1 == rows) {
                source->SetAutoTrans(1);
                if (source->Execute(batch + QLatin1Char(';')) == -1)
                    return false;
                batch.clear();
            }
        }
    }
    return true;
}

struct ImportFigures
{
    double seconds = 0;
    double cpuSeconds = 0; // user + system time
    long baseKiB = 0;      // resident memory before the import
    long peakKiB = 0;      // peak resident memory of the whole child process
};

// The current resident memory, from /proc/self/status.
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The machine's load averages over 1, 5 and 15 minutes, from /proc/loadavg:
// the wall times mean little without them on a shared machine.
QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void RemoveDatabase(const QString& path)
{
    for (const QString& file : FilesOfDatabase(path).All())
        QFile::remove(file);
}

// The child's part: (a) alone in its process.
int RunImportPhase(const QString& sourcePath, const QString& historyPath, int devices)
{
    const DeviceList list = MakeDevices(devices);
    const std::unique_ptr<CDBOperator> source =
        OpenDatabase(nullptr, sourcePath, kMustExist, kCheckExistence, kShowMessage);
    const std::unique_ptr<CDBOperator> history =
        OpenDatabase(nullptr, historyPath, kCreateWhenMissing, kCheckExistence, kShowMessage);
    if (!source || !history)
        return 1;
    const long base = ResidentKiB();
    QString result;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = CpuSeconds();
    const bool ok = ImportHistory(*source, *history, &list, result, nullptr);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.6f %.6f %ld %ld\n", seconds, CpuSeconds() - cpuStart, base, PeakResidentKiB());
    return ok ? 0 : 1;
}

// The child's part of (c): the check alone in its process; prints what the
// import phase prints, then the rows that differ.
int RunVerifyPhase(const QString& sourcePath, const QString& targetDir)
{
    const long base = ResidentKiB();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = CpuSeconds();
    const VerificationResult result = VerifyMigration(sourcePath, targetDir, VerifyProgress());
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.6f %.6f %ld %ld %lld\n",
                seconds,
                CpuSeconds() - cpuStart,
                base,
                PeakResidentKiB(),
                static_cast<long long>(result.RowsMissing() + result.RowsDifferent() + result.RowsExtra()));
    return result.ran ? 0 : 1;
}

// Runs this program again with `arguments` (a phase) and reads its figures;
// `differing` gets a fifth figure when there is one.
bool RunPhaseChild(const QStringList& arguments, ImportFigures& figures, qint64* differing = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QStringList fields = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (fields.size() != (differing ? 5 : 4))
        return false;
    figures.seconds = fields[0].toDouble();
    figures.cpuSeconds = fields[1].toDouble();
    figures.baseKiB = fields[2].toLong();
    figures.peakKiB = fields[3].toLong();
    if (differing)
        *differing = fields[4].toLongLong();
    return true;
}

bool RunImportChild(const QString& sourcePath,
                    const QString& historyPath,
                    const BenchOptions& options,
                    ImportFigures& figures)
{
    return RunPhaseChild({QStringLiteral("--import-phase"), sourcePath, historyPath, QString::number(options.devices)},
                         figures);
}

// (c) and (c'): the check of the imported target, then of the same target
// with one row of the first device altered, which it must find.
bool RunVerifyChildren(const QString& sourcePath,
                       const QString& targetDir,
                       const QString& historyPath,
                       const BenchOptions& options,
                       ImportFigures& clean,
                       ImportFigures& altered)
{
    qint64 differing = -1;
    if (!RunPhaseChild({QStringLiteral("--verify-phase"), sourcePath, targetDir}, clean, &differing) || differing != 0)
        return false;
    // The row in the middle of the first device's table: altered for (c'),
    // then put back, so that (a) and (b) still compare equal.
    const QString table = SqlIdentifier(MakeHistoryTableName(DeviceTag(0), HistoryTableKind::History));
    const QString row =
        QStringLiteral("(select rowid from %1 limit 1 offset %2)").arg(table).arg(options.rows / options.devices / 2);
    const auto setReason = [&](const QString& value) {
        const std::unique_ptr<CDBOperator> history =
            OpenDatabase(nullptr, historyPath, kMustExist, kCheckExistence, kShowMessage);
        return history &&
               history->Execute(QStringLiteral("update %1 set reason = %2 where rowid = %3;").arg(table, value, row)) !=
                   -1;
    };
    const bool ok = setReason(QStringLiteral("reason || 'x'")) &&
                    RunPhaseChild({QStringLiteral("--verify-phase"), sourcePath, targetDir}, altered, &differing) &&
                    differing == 1;
    return setReason(QStringLiteral("substr(reason, 1, length(reason) - 1)")) && ok;
}

// The target's configuration database: the devices, as a history-only
// migration finds them.
bool WriteTargetConfig(const QString& path, const BenchOptions& options)
{
    RemoveDatabase(path);
    const std::unique_ptr<CDBOperator> config =
        OpenDatabase(nullptr, path, kCreateWhenMissing, kCheckExistence, kShowMessage);
    if (!config)
        return false;
    QString sql = QStringLiteral("create table machinfo (id integer primary key, tag varchar(100), col_interval "
                                 "varchar(20));");
    for (int d = 0; d < options.devices; ++d)
        sql += QStringLiteral("insert into machinfo (tag, col_interval) values (%1, '300');")
                   .arg(SqlLiteral(DeviceTag(d)));
    config->SetAutoTrans(1);
    return config->Execute(sql) != -1;
}

// Attaches a file keyed as the tool keys its connections. The cipher has to
// be named again: the library applies a connection's cipher setting to the
// next key only.
QString AttachStatement(const QString& path, const QString& schema)
{
    const CipherSettings& settings = CurrentCipherSettings();
    return QStringLiteral("pragma cipher = %1; attach database %2 as %3 key %4;")
        .arg(SqlLiteral(QString::fromLatin1(settings.cipher)),
             SqlLiteral(path),
             schema,
             SqlLiteral(QString::fromLatin1(settings.key)));
}

// The SQL of (b) for one device table: the time text and the channel data
// text are built by SQLite's string functions, for the generated shape (two
// channels, valid dates, so no day carries into the next month).
QString ConvertingCopySql(const QString& table)
{
    return QStringLiteral("insert or replace into main.{table} (time, data, reason, status, his_interval) "
                          "select printf('%04d-%02d-%02d %02d:%02d:00', substr(t, 1, a - 1), "
                          "substr(t, a + 1, b - a - 1), substr(t, b + 1, c - b - 1), substr(t, c + 1, h - c - 1), "
                          "substr(t, h + 1, m - h - 1)), "
                          "substr(ch, 1, cs - 1) || ':' || substr(v, 1, vs - 1) || ';' || substr(ch, cs + 1) || ':' "
                          "|| (case instr(substr(v, vs + 1), ';') when 0 then substr(v, vs + 1) "
                          "else substr(v, vs + 1, instr(substr(v, vs + 1), ';') - 1) end), "
                          "r, 0, i from (select his_time t, instr(his_time, '年') a, instr(his_time, '月') b, "
                          "instr(his_time, '日') c, instr(his_time, '时') h, instr(his_time, '分') m, "
                          "his_chan ch, instr(his_chan, ';') cs, his_data v, instr(his_data, ';') vs, "
                          "his_reason r, his_recordinterval i from src.{table});")
        .replace(QLatin1String("{table}"), table);
}

// The SQL of (b') for one device table whose rows are in target form already.
QString PlainCopySql(const QString& table)
{
    return QStringLiteral("insert or replace into main.%1 select * from src.%1;").arg(table);
}

// Copies every device table of the file at `fromPath` into fresh device
// history tables at `toPath` by SQLite alone: one statement per table, all in
// one transaction, over an ATTACHed source. Times the attach and the copy.
bool CopyWithSqlite(const QString& fromPath,
                    const QString& toPath,
                    const BenchOptions& options,
                    QString (*copySql)(const QString&),
                    double& seconds,
                    double& cpuSeconds)
{
    for (int d = 0; d < options.devices; ++d)
        EnsureHistoryTable(toPath, DeviceTag(d));
    const std::unique_ptr<CDBOperator> copy =
        OpenDatabase(nullptr, toPath, kCreateWhenMissing, kCheckExistence, kShowMessage);
    if (!copy)
        return false;
    QString statements;
    for (int d = 0; d < options.devices; ++d)
        statements += copySql(SqlIdentifier(MakeHistoryTableName(DeviceTag(d), HistoryTableKind::History)));
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = CpuSeconds();
    bool ok = copy->Execute(AttachStatement(fromPath, QStringLiteral("src"))) != -1;
    if (ok) {
        copy->SetAutoTrans(1);
        ok = copy->Execute(statements) != -1;
        copy->Execute(QStringLiteral("detach database src;"));
    }
    seconds = timer.nsecsElapsed() / 1e9;
    cpuSeconds = CpuSeconds() - cpuStart;
    return ok;
}

// Rows of one target that the other lacks, over all device tables; -1 when
// the comparison fails.
qint64 CountDifferences(const QString& importPath, const QString& copyPath, const BenchOptions& options)
{
    const std::unique_ptr<CDBOperator> imported =
        OpenDatabase(nullptr, importPath, kMustExist, kCheckExistence, kShowMessage);
    if (!imported)
        return -1;
    if (imported->Execute(AttachStatement(copyPath, QStringLiteral("other"))) == -1)
        return -1;
    qint64 differences = 0;
    for (int d = 0; d < options.devices; ++d) {
        const QString table = SqlIdentifier(MakeHistoryTableName(DeviceTag(d), HistoryTableKind::History));
        const QString query = QStringLiteral("select (select count(*) from (select * from main.%1 except select * "
                                             "from other.%1)) + (select count(*) from (select * from other.%1 "
                                             "except select * from main.%1));")
                                  .arg(table);
        qint64 count = -1;
        const auto store = [](void* argument, int, char** values, char**) {
            *static_cast<qint64*>(argument) = values[0] ? std::atoll(values[0]) : -1;
            return 0;
        };
        if (imported->Execute(query, store, &count) == -1 || count < 0)
            return -1;
        differences += count;
    }
    return differences;
}

bool ParseOptions(const QStringList& arguments, BenchOptions& options)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (i + 1 >= arguments.size())
            return false;
        const QString value = arguments[++i];
        bool ok = true;
        if (name == QLatin1String("--rows"))
            options.rows = value.toLongLong(&ok);
        else if (name == QLatin1String("--devices"))
            options.devices = value.toInt(&ok);
        else if (name == QLatin1String("--cipher"))
            options.cipher = value;
        else if (name == QLatin1String("--dir"))
            options.dir = value;
        else if (name == QLatin1String("--repeat"))
            options.repeat = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return options.rows > 0 && options.devices > 0 && options.repeat > 0;
}

// The figures of one round.
struct RoundFigures
{
    ImportFigures imported;
    ImportFigures verified; // (c)
    ImportFigures altered;  // (c')
    double copySeconds = 0;
    double copyCpu = 0;
    double plainSeconds = 0;
    double plainCpu = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Points the key settings at a config.ini in `dir` that names the cipher.
void UseCipher(const QString& dir, const QString& cipher)
{
    const QString path = dir + QStringLiteral("/config.ini");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("[database]\nCipher=%1\n").arg(cipher).toUtf8());
    file.close();
    SetConfigIniPath(path);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetAppDirFromProgramPath(QCoreApplication::applicationFilePath());
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    if (arguments.value(0) == QLatin1String("--verify-phase") && arguments.size() == 3) {
        SetRunLogFolder(arguments[2]);
        const QString config = QFileInfo(arguments[2]).absolutePath() + QStringLiteral("/config.ini");
        if (QFile::exists(config))
            SetConfigIniPath(config);
        return RunVerifyPhase(arguments[1], arguments[2]);
    }
    if (arguments.value(0) == QLatin1String("--import-phase") && arguments.size() == 4) {
        const QString dir = QFileInfo(arguments[2]).absolutePath();
        SetRunLogFolder(dir);
        if (QFile::exists(dir + QStringLiteral("/config.ini")))
            SetConfigIniPath(dir + QStringLiteral("/config.ini"));
        return RunImportPhase(arguments[1], arguments[2], arguments[3].toInt());
    }

    BenchOptions options;
    if (!ParseOptions(arguments, options)) {
        std::fprintf(stderr,
                     "usage: carrowick-bench-history [--rows N] [--devices D] [--cipher NAME] [--dir DIR] "
                     "[--repeat K]\n");
        return 2;
    }
    QTemporaryDir temporary;
    const QString dir = options.dir.isEmpty() ? temporary.path() : options.dir;
    QDir().mkpath(dir);
    SetRunLogFolder(dir);
    if (!options.cipher.isEmpty())
        UseCipher(dir, options.cipher);
    const QString sourcePath = dir + QStringLiteral("/source.db3");
    // (a) imports into a target folder of its own, which (c) checks.
    const QString targetDir = dir + QStringLiteral("/target");
    QDir().mkpath(targetDir);
    const QString importPath = targetDir + QStringLiteral("/history.db3");
    const QString copyPath = dir + QStringLiteral("/history_copy.db3");
    const QString plainPath = dir + QStringLiteral("/history_plain_copy.db3");
    RemoveDatabase(sourcePath);

    std::printf("rows %lld, devices %d, cipher %s, load average %s\n",
                static_cast<long long>(options.rows),
                options.devices,
                CurrentCipherSettings().cipher.constData(),
                qPrintable(LoadAverage()));
    QElapsedTimer timer;
    timer.start();
    if (!GenerateSource(sourcePath, options)) {
        std::fprintf(stderr, "could not generate the source\n");
        return 1;
    }
    if (!WriteTargetConfig(targetDir + QStringLiteral("/kvx2020_main.db3"), options)) {
        std::fprintf(stderr, "could not write the target's configuration database\n");
        return 1;
    }
    std::printf("source generated in %.1f s (%.1f MiB)\n",
                timer.nsecsElapsed() / 1e9,
                QFileInfo(sourcePath).size() / 1048576.0);

    // (b) reads the source as (a) does; (b') copies (b)'s result, rows that
    // need no conversion, as the ceiling of any copy.
    std::vector<RoundFigures> rounds;
    for (int round = 0; round < options.repeat; ++round) {
        for (const QString& path : {importPath, copyPath, plainPath})
            RemoveDatabase(path);
        RoundFigures figures;
        const auto import = [&] {
            return RunImportChild(sourcePath, importPath, options, figures.imported) &&
                   RunVerifyChildren(sourcePath, targetDir, importPath, options, figures.verified, figures.altered);
        };
        const auto copies = [&] {
            return CopyWithSqlite(
                       sourcePath, copyPath, options, ConvertingCopySql, figures.copySeconds, figures.copyCpu) &&
                   CopyWithSqlite(copyPath, plainPath, options, PlainCopySql, figures.plainSeconds, figures.plainCpu);
        };
        // Alternating the order spreads a drift of the machine's speed over
        // both sides.
        const bool importFirst = round % 2 == 0;
        const bool ok = importFirst ? import() && copies() : copies() && import();
        if (!ok) {
            std::fprintf(stderr, "round %d failed\n", round + 1);
            return 1;
        }
        rounds.push_back(figures);
        if (options.repeat > 1) {
            std::printf("round %d (%s): (a) %.3f s cpu %.3f s, (c) %.3f s, (c') %.3f s, (b) %.3f s, (b') %.3f s "
                        "cpu %.3f s, (a)/(b') %.3f (cpu %.3f)\n",
                        round + 1,
                        importFirst ? "(a) first" : "copies first",
                        figures.imported.seconds,
                        figures.imported.cpuSeconds,
                        figures.verified.seconds,
                        figures.altered.seconds,
                        figures.copySeconds,
                        figures.plainSeconds,
                        figures.plainCpu,
                        figures.plainSeconds / figures.imported.seconds,
                        figures.plainCpu / figures.imported.cpuSeconds);
            std::fflush(stdout);
        }
    }
    // Each figure is the median over the rounds, each ratio the median of
    // the rounds' own ratios. Rates by wall-clock time; the CPU figures show
    // what a busy disk hides.
    const auto median = [&](auto figure) {
        std::vector<double> values;
        for (const RoundFigures& r : rounds)
            values.push_back(figure(r));
        return Median(values);
    };
    const auto line = [&](const char* what, auto seconds, auto cpu, bool ratio) {
        const double wall = median(seconds);
        std::printf("%-36s %7.3f s %9.0f rows/s  cpu %7.3f s", what, wall, options.rows / wall, median(cpu));
        if (ratio)
            std::printf("  ratio (a)/this %.3f (cpu %.3f)",
                        median([&](const RoundFigures& r) { return seconds(r) / r.imported.seconds; }),
                        median([&](const RoundFigures& r) { return cpu(r) / r.imported.cpuSeconds; }));
        std::printf("\n");
    };
    if (options.repeat > 1)
        std::printf("medians of %d rounds (load average now %s):\n", options.repeat, qPrintable(LoadAverage()));
    line(
        "(a)  ImportHistory:",
        [](const RoundFigures& r) { return r.imported.seconds; },
        [](const RoundFigures& r) { return r.imported.cpuSeconds; },
        false);
    line(
        "(b)  SQLite copy, converting in SQL:",
        [](const RoundFigures& r) { return r.copySeconds; },
        [](const RoundFigures& r) { return r.copyCpu; },
        true);
    line(
        "(b') SQLite copy, pre-converted:",
        [](const RoundFigures& r) { return r.plainSeconds; },
        [](const RoundFigures& r) { return r.plainCpu; },
        true);
    // The check against the import: (c)/(a) of each round.
    const auto check = [&](const char* what, auto figures) {
        const double wall = median([&](const RoundFigures& r) { return figures(r).seconds; });
        long peak = 0;
        for (const RoundFigures& r : rounds)
            peak = std::max(peak, figures(r).peakKiB);
        std::printf("%-36s %7.3f s %9.0f rows/s  cpu %7.3f s  ratio this/(a) %.3f (cpu %.3f)  peak RSS %.1f MiB\n",
                    what,
                    wall,
                    options.rows / wall,
                    median([&](const RoundFigures& r) { return figures(r).cpuSeconds; }),
                    median([&](const RoundFigures& r) { return figures(r).seconds / r.imported.seconds; }),
                    median([&](const RoundFigures& r) { return figures(r).cpuSeconds / r.imported.cpuSeconds; }),
                    peak / 1024.0);
    };
    check("(c)  verify, nothing differs:", [](const RoundFigures& r) { return r.verified; });
    check("(c') verify, one row altered:", [](const RoundFigures& r) { return r.altered; });
    ImportFigures imported;
    for (const RoundFigures& r : rounds)
        imported.peakKiB = std::max(imported.peakKiB, r.imported.peakKiB);
    imported.baseKiB = rounds.back().imported.baseKiB;
    std::printf("peak RSS of (a): %.1f MiB (%.1f MiB resident before the import)\n",
                imported.peakKiB / 1024.0,
                imported.baseKiB / 1024.0);
    const qint64 differences = CountDifferences(importPath, copyPath, options);
    if (differences < 0)
        std::printf("(a) and (b) compared: comparison failed\n");
    else
        std::printf("(a) and (b) compared: %lld rows differ\n", static_cast<long long>(differences));
    return 0;
}
