#include "cli/CommandLine.h"

#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "migration/ReportFiles.h"
#include "migration/RunChecks.h"
#include "platform/AppDir.h"
#include "platform/FileOps.h"
#include "platform/RunLogger.h"

#include <QFileInfo>

namespace
{
QString UsageError(const QString& problem)
{
    return QStringLiteral("carrowick-migrate: ") + problem + QLatin1Char('\n');
}

// What follows the message of every usage error: the usage lines (the usage
// text up to its first empty line) and where to read more.
QString UsageHint()
{
    const QString usage = UsageText();
    return usage.left(usage.indexOf(QStringLiteral("\n\n")) + 1) + QStringLiteral("Try 'carrowick-migrate --help'.\n");
}

// Why the --config file cannot be used, or an empty text. A settings file
// that cannot be read would leave the defaults in force without a word, and a
// FIFO would block the run for good; the test only looks.
QString SettingsFileProblem(const QString& config)
{
    if (config.isEmpty() || IsReadableRegularFile(config))
        return QString();
    const QString reason =
        FileExists(config) ? QStringLiteral("not a readable regular file") : QStringLiteral("no such file");
    return QStringLiteral("cannot read the settings file ") + config + QStringLiteral(": ") + reason;
}

// What the file at `path` is to the run, or an empty text when the run does
// not use it: the source, a file of the target folder, the settings file or
// a run log. Compared as files, not as texts, so that another spelling or a
// link is caught too.
QString FileOfTheRun(const CommandLineOptions& options, const QString& path)
{
    if (IsSameFile(path, options.source))
        return QStringLiteral("the source");
    if (IsFileOfTheTarget(options.target, path))
        return QStringLiteral("a file of the target folder");
    if (IsSameFile(path, options.config.isEmpty() ? ConfigIniPath() : options.config))
        return QStringLiteral("the settings file");
    // The log's name changes with the date: every log of the folder counts.
    const QFileInfo file(path);
    const QString logFolder = options.logDir.isEmpty() ? RunLogFolder() : options.logDir;
    if (file.suffix().compare(QLatin1String("log"), Qt::CaseInsensitive) == 0 &&
        IsSameFile(file.absolutePath(), logFolder))
        return QStringLiteral("a run log");
    return QString();
}

// Why the report cannot go to `jsonPath` (or its HTML page beside it), or an
// empty text. Only looks.
QString ReportProblem(const CommandLineOptions& options, const QString& jsonPath)
{
    QString problem;
    if (!CanWriteReport(jsonPath, problem))
        return problem;
    for (const QString& path : {jsonPath, ReportHtmlPath(jsonPath)}) {
        if (const QString what = FileOfTheRun(options, path); !what.isEmpty())
            return path + QStringLiteral(": is ") + what;
    }
    return QString();
}

// Why the folder `folder` cannot take what a run writes into it, or an empty
// text. Only looks.
QString FolderProblemText(const QString& folder, bool made)
{
    switch (CheckFolder(folder, made)) {
    case FolderProblem::None:
        break;
    case FolderProblem::NotAFolder:
        return QStringLiteral("not a folder");
    case FolderProblem::Missing:
        return QStringLiteral("no such folder");
    case FolderProblem::NotWritable:
        return QStringLiteral("the folder cannot be written");
    case FolderProblem::CannotBeMade:
        return QStringLiteral("the folder cannot be made");
    }
    return QString();
}

// The member an option with a value fills, or nullptr for an unknown name.
QString* OptionValue(CommandLineOptions& options, const QString& name)
{
    if (name == QLatin1String("--source"))
        return &options.source;
    if (name == QLatin1String("--target"))
        return &options.target;
    if (name == QLatin1String("--backup"))
        return &options.backup;
    if (name == QLatin1String("--config"))
        return &options.config;
    if (name == QLatin1String("--log-dir"))
        return &options.logDir;
    if (name == QLatin1String("--report"))
        return &options.report;
    if (name == QLatin1String("--probe"))
        return &options.probe;
    return nullptr;
}
} // namespace

CommandLineOptions ParseCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    bool help = false;
    bool version = false;
    QStringList given; // the option names that appeared
    const auto fail = [&](const QString& error) {
        options.action = CommandLineOptions::Action::UsageError;
        options.error = error + UsageHint();
        return options;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            version = true;
            continue;
        }
        if (argument == QLatin1String("--dry-run")) {
            options.dryRun = true;
            continue;
        }
        if (argument == QLatin1String("--resume-with-this-source")) {
            options.takeOver = true;
            continue;
        }
        if (argument == QLatin1String("--self-test")) {
            options.selfTest = true;
            continue;
        }
        if (argument == QLatin1String("--verify") || argument == QLatin1String("--migrate")) {
            (argument == QLatin1String("--verify") ? options.verify : options.migrate) = true;
            continue;
        }
        if (argument == QLatin1String("--progress") || argument == QLatin1String("--no-progress")) {
            options.progress = argument == QLatin1String("--progress") ? CommandLineOptions::Progress::On
                                                                       : CommandLineOptions::Progress::Off;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.startsWith(QLatin1String("--")) && equals > 0 ? argument.left(equals) : argument;
        QString* value = OptionValue(options, name);
        if (!value) {
            if (argument.startsWith(QLatin1Char('-')))
                return fail(UsageError(QStringLiteral("unknown option: ") + argument));
            return fail(UsageError(QStringLiteral("unexpected argument: ") + argument));
        }
        given.append(name);
        // A last option without its value counts as given empty.
        if (name.size() < argument.size())
            *value = argument.mid(name.size() + 1);
        else if (i + 1 < arguments.size())
            *value = arguments[++i];
        else
            value->clear();
    }

    if (help) {
        options.action = CommandLineOptions::Action::Help;
        return options;
    }
    if (version) {
        options.action = CommandLineOptions::Action::Version;
        return options;
    }
    if (options.selfTest) {
        if (options.dryRun || options.verify || options.migrate || given.contains(QLatin1String("--probe")))
            return fail(UsageError(QStringLiteral("--self-test takes only --report and --config")));
        for (const QString& name : given) {
            if (name != QLatin1String("--report") && name != QLatin1String("--config"))
                return fail(UsageError(QStringLiteral("--self-test takes no ") + name));
            if (OptionValue(options, name)->isEmpty())
                return fail(UsageError(QStringLiteral("option needs a value: ") + name));
        }
        if (const QString problem = SettingsFileProblem(options.config); !problem.isEmpty())
            return fail(UsageError(problem));
        QString problem;
        if (!options.report.isEmpty() && !CanWriteReport(options.report, problem))
            return fail(QStringLiteral("carrowick-migrate: cannot write the report: ") + problem + QLatin1Char('\n'));
        options.action = CommandLineOptions::Action::SelfTest;
        return options;
    }
    if (given.contains(QLatin1String("--probe"))) {
        if (options.dryRun)
            return fail(UsageError(QStringLiteral("--probe takes no --dry-run")));
        if (options.takeOver)
            return fail(UsageError(QStringLiteral("--probe takes no --resume-with-this-source")));
        for (const QString& name : given) {
            if (name != QLatin1String("--probe") && name != QLatin1String("--config"))
                return fail(UsageError(QStringLiteral("--probe takes no ") + name));
        }
        for (const QLatin1String name : {QLatin1String("--probe"), QLatin1String("--config")}) {
            if (given.contains(name) && OptionValue(options, name)->isEmpty())
                return fail(UsageError(QStringLiteral("option needs a value: ") + name));
        }
        if (const QString problem = SettingsFileProblem(options.config); !problem.isEmpty())
            return fail(UsageError(problem));
        options.action = CommandLineOptions::Action::Probe;
        return options;
    }
    // The same refusals, in the same order, as the window's start button; an
    // empty --backup is a Yes without a folder picked.
    if (options.source.isEmpty())
        return fail(LoadMessageText(109) + QLatin1Char('\n'));
    if (options.target.isEmpty())
        return fail(LoadMessageText(110) + QLatin1Char('\n'));
    // A check alone reads and writes nothing but its report.
    const bool checkOnly = options.verify && !options.migrate;
    if (checkOnly && options.dryRun)
        return fail(UsageError(QStringLiteral("--verify takes no --dry-run (add --migrate to migrate first)")));
    if (checkOnly && options.takeOver)
        return fail(UsageError(QStringLiteral("--verify takes no --resume-with-this-source (add --migrate to migrate "
                                              "first)")));
    for (const QLatin1String name : {QLatin1String("--backup"), QLatin1String("--log-dir")}) {
        if (checkOnly && given.contains(name))
            return fail(UsageError(QStringLiteral("--verify takes no ") + name +
                                   QStringLiteral(" (add --migrate to migrate first)")));
    }
    if (options.dryRun && given.contains(QLatin1String("--backup")))
        return fail(UsageError(QStringLiteral("--dry-run makes no backup: leave out --backup")));
    if (given.contains(QLatin1String("--backup")) && options.backup.isEmpty())
        return fail(LoadMessageText(116) + QLatin1Char('\n'));
    for (const QLatin1String name :
         {QLatin1String("--config"), QLatin1String("--log-dir"), QLatin1String("--report")}) {
        if (given.contains(name) && OptionValue(options, name)->isEmpty())
            return fail(UsageError(QStringLiteral("option needs a value: ") + name));
    }
    if (const QString problem = SettingsFileProblem(options.config); !problem.isEmpty())
        return fail(UsageError(problem));
    // The window refuses the same files before its run starts.
    const struct_run_refusal refusal = CheckRunFiles(options.source, options.target, options.backup);
    if (refusal.kind == struct_run_refusal::Kind::SourceInTarget)
        return fail(UsageError(QStringLiteral("the source is a file of the target folder: ") + options.source));
    if (refusal.kind == struct_run_refusal::Kind::BackupFolder)
        return fail(UsageError(QStringLiteral("cannot back up into ") + options.backup + QStringLiteral(": ") +
                               FolderProblemText(options.backup, false)));
    // The run log drops what it cannot write without a word.
    if (!options.logDir.isEmpty()) {
        if (const QString problem = FolderProblemText(options.logDir, true); !problem.isEmpty())
            return fail(UsageError(QStringLiteral("cannot write the run log into ") + options.logDir +
                                   QStringLiteral(": ") + problem));
    }
    // Refused before the run, so that no file is opened for a report that
    // could not be written afterwards, or that would replace a file the run
    // reads or writes.
    if (checkOnly)
        options.action = CommandLineOptions::Action::Verify;
    if (options.report.isEmpty())
        return options;
    if (const QString problem = ReportProblem(options, options.report); !problem.isEmpty())
        return fail(QStringLiteral("carrowick-migrate: cannot write the report: ") + problem + QLatin1Char('\n'));
    return options;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: carrowick-migrate --source FILE --target DIR [--backup DIR] [--config FILE] [--log-dir DIR]\n"
        "       carrowick-migrate --help | --version\n"
        "       carrowick-migrate --dry-run --source FILE --target DIR [--config FILE] [--log-dir DIR]\n"
        "       carrowick-migrate --probe FILE [--config FILE]\n"
        "       carrowick-migrate --verify --source FILE --target DIR [--config FILE] [--report FILE]\n"
        "       carrowick-migrate --self-test [--config FILE] [--report FILE]\n"
        "Either run also takes [--report FILE] [--progress | --no-progress]\n"
        "[--resume-with-this-source]; --migrate --verify checks the target right after\n"
        "migrating.\n"
        "\n"
        "Migrates an export of the GSP/GMP edition (FILE, *.gdb or *.db3) into the\n"
        "2021 edition's database folder DIR (kvx2020_main.db3 and history.db3).\n"
        "\n"
        "  --source FILE    the old edition's export; a plain file is encrypted in place\n"
        "  --target DIR     the 2021 edition's database folder\n"
        "  --backup DIR     first copy both target files into a new DIR/KVX2020_<time> folder\n"
        "  --config FILE    read FILE instead of config.ini beside the program\n"
        "  --log-dir DIR    write the run log into DIR\n"
        "  --report FILE    write the run's report as JSON to FILE and as HTML beside it\n"
        "                   (FILE with .html); without it both go to the run-log folder\n"
        "  --progress       show a progress line on standard error even when it is no terminal\n"
        "  --no-progress    show no progress line, not even on a terminal\n"
        "  --dry-run        run on copies in the temporary folder and print what the run\n"
        "                   would print; the files themselves are only read\n"
        "  --probe FILE     only read FILE and print the [database] settings that open it\n"
        "  --resume-with-this-source\n"
        "                   finish another source's interrupted migration into DIR with\n"
        "                   this FILE (an export made again): the devices it created stay\n"
        "                   the migration's, and every history table is read again\n"
        "  --verify         only read FILE and DIR and check that every row the migration\n"
        "                   imports from FILE is in DIR as it imports it; exit status 0\n"
        "                   when nothing differs, 1 when something does\n"
        "  --migrate        migrate (the default); with --verify, migrate and then check\n"
        "  --self-test      migrate and verify the bundled sample in a temporary folder,\n"
        "                   round-trip each cipher and print the evidence (exit status 0\n"
        "                   when every check passed)\n"
        "\n"
        "The run's result goes to standard output, every message it shows to standard\n"
        "error. Exit status: 0 success, 1 the run failed, 2 usage error. The probe\n"
        "exits with 0 when FILE is plain or a scheme opens it, 1 otherwise.\n"
        "A run that was interrupted (killed, power lost) is finished by running it\n"
        "again with the same --source and --target (or, with another export of the\n"
        "same site, with --resume-with-this-source).\n");
}
