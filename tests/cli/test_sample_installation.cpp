/*
 * Runs the sample maker and the migrator as child processes and judges them by exit code and
 * standard output alone. Each test makes a fresh sample in its own temporary folder and points the
 * migrator at the files inside it. The first test migrates, summarises the target and migrates
 * again, so its steps build on one another and must keep that order. The second leaves out
 * --config and expects the same text as the first run.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace
{
struct Outcome
{
    // Stays -1 when the program cannot start, crashes or fails the wait, so a comparison with 0 or
    // 1 fails.
    int exitCode = -1;
    QString out;
};

Outcome RunProgram(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    Outcome outcome;
    // The exit status and code describe the run only once it has finished, hence this order. The
    // -1 turns off the default 30-second limit of waitForFinished, so a slow migration is not cut
    // short.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    return outcome;
}

// The comparison is exact: lines end in CRLF, and one more bare line feed closes the output.
const char kFirstRunOutput[] = "设备类型不符合的设备：老式记录仪, 监听网关, 无线中继\r\n"
                               "通道类型不符合的设备：压力监测\r\n"
                               "已经存在设备：收货区\r\n"
                               "设备03-01, 03-02, 192.168.1.20:502-02, GS86012345, WL-000731的历史数据导入成功\r\n\n";

// The bundled sample is what the README's main command migrates: it must keep
// migrating, with every kind of device note, into what the summary shows.
TEST(SampleInstallation, MigratesAndAgainFindsEveryDevicePresent)
{
    CTempDir dir;
    ASSERT_EQ(RunProgram(CARROWICK_MAKE_SAMPLE, {dir.Path()}).exitCode, 0);
    const QStringList arguments = {QStringLiteral("--source"),
                                   dir.File(QStringLiteral("gsp_export.gdb")),
                                   QStringLiteral("--target"),
                                   dir.File(QStringLiteral("database")),
                                   QStringLiteral("--config"),
                                   dir.File(QStringLiteral("config.ini")),
                                   QStringLiteral("--log-dir"),
                                   dir.File(QStringLiteral("log"))};

    const Outcome first = RunProgram(CARROWICK_MIGRATE, arguments);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, QString::fromUtf8(kFirstRunOutput));

    const Outcome summary = RunProgram(CARROWICK_MAKE_SAMPLE, {QStringLiteral("--summary"), dir.Path()});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_EQ(summary.out,
              QStringLiteral("kvx2020_main.db3\n"
                             "  chanbase                      4 rows\n"
                             "  channelInfo                   6 rows\n"
                             "  depart                        3 rows\n"
                             "  devicechannel                12 rows\n"
                             "  machinfo                      6 rows\n"
                             "history.db3\n"
                             "  h03i01                     2040 rows\n"
                             "  h03i02                     2040 rows\n"
                             "  h03i09                      288 rows\n"
                             "  h192t168t1t20s502i02       2040 rows\n"
                             "  hGS86012345                2040 rows\n"
                             "  hWLi000731                 2040 rows\n"));

    // The same arguments now meet a filled target: a run that imports no device ends with exit
    // code 1. Only the start of its text is compared.
    const Outcome second = RunProgram(CARROWICK_MIGRATE, arguments);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.out.startsWith(QString::fromUtf8("没有设备导入成功，导入终止\r\n"))) << second.out.toStdString();
}

// The build puts the default settings beside the programs: without --config a
// run maps the common channel kinds (only the sample's pressure channel, which
// has no kind, stays unmatched).
TEST(SampleInstallation, DefaultSettingsBesideTheProgramMapTheCommonChannels)
{
    CTempDir dir;
    ASSERT_EQ(RunProgram(CARROWICK_MAKE_SAMPLE, {dir.Path()}).exitCode, 0);
    const Outcome run = RunProgram(CARROWICK_MIGRATE,
                                   {QStringLiteral("--source"),
                                    dir.File(QStringLiteral("gsp_export.gdb")),
                                    QStringLiteral("--target"),
                                    dir.File(QStringLiteral("database")),
                                    QStringLiteral("--log-dir"),
                                    dir.File(QStringLiteral("log"))});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QString::fromUtf8(kFirstRunOutput));
}
} // namespace
