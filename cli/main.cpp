#include "cli/CommandLine.h"
#include "cli/ProbeCommand.h"
#include "cli/ProgressLine.h"
#include "cli/ReportLines.h"
#include "cli/SelfTestCommand.h"
#include "cli/VerifyCommand.h"

#include "messages/RunLog.h"
#include "migration/DryRun.h"
#include "migration/MigrationRun.h"
#include "platform/AppDir.h"
#include "platform/Log.h"
#include "platform/StandardStream.h"
#include "platform/Terminal.h"
#include "platform/UserNotices.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace
{
enum ExitStatus
{
    kSucceeded = 0,
    kRunFailed = 1,
    kUsageError = 2,
};
} // namespace

// One call is one migration run, started as the window's start button starts
// it once the paths have passed its checks. Message boxes and tray notices go
// to stderr (the default notices), the result text to stdout.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetAppDirFromProgramPath(ProgramFilePath());

    const CommandLineOptions options = ParseCommandLine(QCoreApplication::arguments().mid(1));
    switch (options.action) {
    case CommandLineOptions::Action::Help:
        WriteStandardStream(stdout, UsageText());
        return kSucceeded;
    case CommandLineOptions::Action::Version:
        WriteStandardStream(stdout, QStringLiteral("carrowick-migrate " CARROWICK_VERSION "\n"));
        return kSucceeded;
    case CommandLineOptions::Action::UsageError:
        WriteStandardStream(stderr, options.error);
        return kUsageError;
    case CommandLineOptions::Action::Probe:
    case CommandLineOptions::Action::Verify:
    case CommandLineOptions::Action::SelfTest:
    case CommandLineOptions::Action::Run:
        break;
    }

    if (!options.config.isEmpty())
        SetConfigIniPath(options.config);
    if (options.action == CommandLineOptions::Action::Probe)
        return RunProbe(options.probe);
    if (options.action == CommandLineOptions::Action::Verify)
        return RunVerify(options);
    if (options.action == CommandLineOptions::Action::SelfTest)
        return RunSelfTestCommand(options.report);
    if (!options.logDir.isEmpty())
        SetRunLogFolder(options.logDir);

    // --backup is the Yes answer with a folder picked; without it, No.
    MigrationRun run;
    run.m_strSource = options.source;
    run.m_strTarget = options.target;
    run.m_strBackupDir = options.backup;
    run.m_strReportPath = options.report;
    run.m_bTakeOver = options.takeOver;
    run.m_bVerify = options.verify;
    run.m_bBusy = 1;
    // Without a terminal, stderr stays as it was unless --progress asks.
    const bool progress = options.progress == CommandLineOptions::Progress::On ||
                          (options.progress == CommandLineOptions::Progress::Auto && IsTerminal(stderr));
    IUserNotices& notices = UserNotices();
    std::unique_ptr<CProgressLine> line;
    if (progress) {
        line = std::make_unique<CProgressLine>(stderr, notices);
        run.m_pObserver = line.get();
        SetUserNotices(line.get());
    }
    if (options.dryRun) {
        QString error;
        if (!DryRunMigration(run, QDir::tempPath(), error)) {
            if (line)
                line->Clear();
            WriteStandardStream(stderr, QStringLiteral("carrowick-migrate: ") + error + QLatin1Char('\n'));
            return kRunFailed;
        }
    } else {
        RunMigration(run);
    }
    if (line) {
        line->Clear();
        SetUserNotices(&notices);
    }

    WriteStandardStream(stdout, ShownRunResult(run) + QLatin1Char('\n'));
    if (!run.m_strVerification.isEmpty())
        WriteStandardStream(stdout, run.m_strVerification);
    if (!run.m_strResult.isEmpty())
        WriteRunLog(options.dryRun ? QStringLiteral("dry-run") : QStringLiteral("import"), run.m_strResult);
    // Asked for by --report: where it went, or why it could not. The default
    // report in the run-log folder is written without a word, so a run without
    // the new options prints what it always printed.
    if (!options.report.isEmpty())
        PrintReportOutcome(run.m_strReportWritten, run.m_strReportError);
    return run.m_bSucceeded && (!options.verify || run.m_bVerified) ? kSucceeded : kRunFailed;
}
