/*
 * Turns the program's arguments into one CommandLineOptions value and holds the usage text in
 * Chinese and English. ParseCommandLine first reads the whole list, then settles the mode in a
 * fixed order: help, version, self-test, probe, and last a check or a migration. Each mode from
 * the self-test on then tests its option combinations, values and files, and the first problem
 * found ends the parse as a usage error. The problem helpers answer with a text to show, where an
 * empty text means that nothing stands in the way. Error texts and help share one source, since
 * the usage lines under an error are cut out of UsageText.
 */
#include "cli/CommandLine.h"

#include "cli/UserLanguage.h"

#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "migration/ReportFiles.h"
#include "migration/RunChecks.h"
#include "platform/AppDir.h"
#include "platform/FileOps.h"
#include "platform/Log.h"

#include <QFileInfo>

namespace
{
// Puts the program's name before the problem and ends the line, so that UsageHint can be appended
// directly. An unknown option --foo reads "carrowick-migrate: unknown option: --foo" in English.
QString UsageError(const QString& problem)
{
    return QStringLiteral("carrowick-migrate: ") + problem + QLatin1Char('\n');
}

// What follows the message of every usage error: the usage lines (the usage
// text up to its first empty line) and where to read more.
QString UsageHint()
{
    // The cut relies on both usage texts having an empty line right after their usage lines.
    // Without one, indexOf would give -1, left(0) would be empty, and the error would show only
    // the closing hint.
    const QString usage = UsageText();
    // The + 1 keeps the first of the two newlines, so the hint starts on a line of its own. In
    // "a\nb\n\nc" the pair is found at 3, and left(4) gives "a\nb\n".
    return usage.left(usage.indexOf(QStringLiteral("\n\n")) + 1) +
           Say("Try 'carrowick-migrate --help'.\n", "请运行 'carrowick-migrate --help' 查看用法。\n");
}

// Why the --config file cannot be used, or an empty text. A settings file
// that cannot be read would leave the defaults in force without a word, and a
// FIFO would block the run for good; the test only looks.
QString SettingsFileProblem(const QString& config)
{
    // An empty path means the default settings file is in use, which is not tested here. Callers
    // must therefore refuse an empty --config themselves before they ask, or it would pass as if
    // the option were absent.
    if (config.isEmpty() || IsReadableRegularFile(config))
        return QString();
    // Reached only once the path has failed the test above, so existence alone tells the two
    // reasons apart: a folder gets the first text, a mistyped name the second.
    const QString reason = FileExists(config) ? Say("not a readable regular file", "不是可读的普通文件")
                                              : Say("no such file", "文件不存在");
    return Say("cannot read the settings file ", "无法读取配置文件 ") + config + Say(": ", "：") + reason;
}

// What the file at `path` is to the run, or an empty text when the run does
// not use it: the source or a file SQLite keeps beside it, a file of the
// target folder, a journal set aside there, the settings file or a run log.
// Compared as files, not as texts, so that another spelling or a link is
// caught too.
QString FileOfTheRun(const CommandLineOptions& options, const QString& path)
{
    // The first match decides the wording. The source is compared before the files beside it and
    // those of the target, so it is named as the source even if a later test would match it too.
    if (IsSameFile(path, options.source))
        return Say("the source", "源文件");
    // The known file comes first in this call and the path under test second, the reverse of
    // IsSameFile above. The two target tests below also take the known place first.
    if (IsDatabaseOrCompanion(options.source, path))
        return Say("a file SQLite keeps beside the source", "源文件旁 SQLite 的文件");
    if (IsFileOfTheTarget(options.target, path))
        return Say("a file of the target folder", "目标文件夹中的文件");
    if (IsSetAsideJournal(options.target, path))
        return Say("a run journal set aside", "另存的续传记录");
    // Without --config the run reads the default settings file, so that one is protected instead.
    // Dropping the fallback would compare the report with an empty path.
    if (IsSameFile(path, options.config.isEmpty() ? ConfigIniPath() : options.config))
        return Say("the settings file", "配置文件");
    // The log's name changes with the date: every log of the folder counts.
    const QFileInfo file(path);
    // The same fallback as for the settings file: without --log-dir the logs are in the default
    // folder.
    const QString logFolder = options.logDir.isEmpty() ? RunLogFolder() : options.logDir;
    // Both the ending and the folder must match. In the log folder, Old.LOG is refused because
    // case is ignored, while report.json is accepted; a .log file in another folder is accepted
    // too.
    if (file.suffix().compare(QLatin1String("log"), Qt::CaseInsensitive) == 0 &&
        IsSameFile(file.absolutePath(), logFolder))
        return Say("a run log", "运行日志");
    return QString();
}

// Why the report cannot go to `jsonPath` (or its HTML page beside it), or an
// empty text. Only looks.
QString ReportProblem(const CommandLineOptions& options, const QString& jsonPath)
{
    // Filled by CanWriteReport when it answers false, and returned as it stands.
    QString problem;
    if (!CanWriteReport(jsonPath, problem))
        return problem;
    // Both outputs are tested, because the HTML page has a name the user did not type and can hit
    // a file of the run even when the JSON path does not.
    for (const QString& path : {jsonPath, ReportHtmlPath(jsonPath)}) {
        // The text starts with the path that clashes, so the user sees which of the two outputs is
        // meant, as in "export.gdb: is the source".
        if (const QString what = FileOfTheRun(options, path); !what.isEmpty())
            return path + Say(": is ", "：是") + what;
    }
    return QString();
}

// Why the folder `folder` cannot take what a run writes into it, or an empty
// text. Only looks.
QString FolderProblemText(const QString& folder, bool made)
{
    // `made` goes on to CheckFolder unchanged; the backup folder is asked about with false and the
    // log folder with true. A new FolderProblem value needs a case here, since one without a case
    // would end in the empty text that callers take for no problem.
    switch (CheckFolder(folder, made)) {
    case FolderProblem::None:
        break;
    case FolderProblem::NotAFolder:
        return Say("not a folder", "不是文件夹");
    case FolderProblem::Missing:
        return Say("no such folder", "文件夹不存在");
    case FolderProblem::NotWritable:
        return Say("the folder cannot be written", "文件夹不可写");
    case FolderProblem::CannotBeMade:
        return Say("the folder cannot be made", "无法创建文件夹");
    }
    return QString();
}

// The member an option with a value fills, or nullptr for an unknown name.
QString* OptionValue(CommandLineOptions& options, const QString& name)
{
    // The pointer leads into the caller's `options`, so writing through it sets the member, and it
    // is valid only as long as that object. An option that takes a value must be added here to be
    // recognised at all; flags without a value are handled in ParseCommandLine and give nullptr
    // here.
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

// Expects the arguments without the program's name: the loop starts at index 0 and would refuse
// that name as an unexpected argument. The caller must look at `action` first, because after a
// usage error the other members hold whatever had been read by then.
CommandLineOptions ParseCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    bool help = false;
    bool version = false;
    // Tells an option given with an empty value from one left out, which the members of `options`
    // cannot show. A repeated option is listed twice while its last value wins: --report a
    // --report b leaves "b".
    QStringList given; // the option names that appeared
    // Works on `options` by reference and returns a copy of it, so that each refusal is a single
    // return statement. It overwrites any action set earlier. The error must already end in a
    // newline, because the usage lines follow directly.
    const auto fail = [&](const QString& error) {
        options.action = CommandLineOptions::Action::UsageError;
        options.error = error + UsageHint();
        return options;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Help and version are only noted here and acted on after the loop. A bad argument
        // anywhere in the list is therefore still reported, even next to --help. Flags are
        // compared whole, so --help=x does not match and ends as an unknown option.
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
        // Two separate members, since both may be given: together they mean migrate first and then
        // check.
        if (argument == QLatin1String("--verify") || argument == QLatin1String("--migrate")) {
            (argument == QLatin1String("--verify") ? options.verify : options.migrate) = true;
            continue;
        }
        // The two flags set one member, so the later one on the command line wins. With neither,
        // the member keeps its initial value.
        if (argument == QLatin1String("--progress") || argument == QLatin1String("--no-progress")) {
            options.progress = argument == QLatin1String("--progress") ? CommandLineOptions::Progress::On
                                                                       : CommandLineOptions::Progress::Off;
            continue;
        }
        // Splits at the first equals sign only, so a value may contain more of them: --source=a=b
        // gives the name --source and the value a=b. Without an equals sign the whole argument is
        // the name, and the value comes from the next argument.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.startsWith(QLatin1String("--")) && equals > 0 ? argument.left(equals) : argument;
        QString* value = OptionValue(options, name);
        if (!value) {
            // A leading dash decides only the wording: -x is an unknown option, a bare export.gdb
            // an unexpected argument.
            if (argument.startsWith(QLatin1Char('-')))
                return fail(UsageError(Say("unknown option: ", "未知选项：") + argument));
            return fail(UsageError(Say("unexpected argument: ", "多余的参数：") + argument));
        }
        // Only names that OptionValue knows get here, so the later lookups of listed names never
        // give nullptr. An attached value starts one past the equals sign, and --backup= leaves it
        // empty. Otherwise the next argument is taken whatever it looks like, and ++i keeps the
        // loop from reading it again: in --source --target db the source becomes "--target", and
        // db is then refused.
        given.append(name);
        // A last option without its value counts as given empty.
        if (name.size() < argument.size())
            *value = argument.mid(name.size() + 1);
        else if (i + 1 < arguments.size())
            *value = arguments[++i];
        else
            value->clear();
    }

    // Comes before every check of combinations and files, so help is shown even when required
    // options are missing. Help also wins over --version.
    if (help) {
        options.action = CommandLineOptions::Action::Help;
        return options;
    }
    if (version) {
        options.action = CommandLineOptions::Action::Version;
        return options;
    }
    // Must stay ahead of the probe and the --source test: a self-test needs neither --source nor
    // --target and would otherwise be refused for lacking them.
    if (options.selfTest) {
        if (options.dryRun || options.verify || options.migrate || given.contains(QLatin1String("--probe")))
            return fail(UsageError(Say("--self-test takes only --report and --config",
                                       "--self-test 只能与 --report 和 --config 一起使用")));
        // Runs in the order the options were typed, so the first one that does not fit is the one
        // reported. The value looked at is the final one: --report= followed by --report r.json
        // passes.
        for (const QString& name : given) {
            if (name != QLatin1String("--report") && name != QLatin1String("--config"))
                return fail(UsageError(Say("--self-test takes no ", "--self-test 不能与此选项一起使用：") + name));
            if (OptionValue(options, name)->isEmpty())
                return fail(UsageError(Say("option needs a value: ", "选项缺少值：") + name));
        }
        if (const QString problem = SettingsFileProblem(options.config); !problem.isEmpty())
            return fail(UsageError(problem));
        QString problem;
        if (!options.report.isEmpty() && !CanWriteReport(options.report, problem))
            return fail(UsageError(Say("cannot write the report: ", "无法写入迁移报告：") + problem));
        options.action = CommandLineOptions::Action::SelfTest;
        return options;
    }
    // Asks whether the option appeared, not whether it has a value. A bare --probe thus reaches
    // the missing-value message below instead of a complaint about a missing --source.
    if (given.contains(QLatin1String("--probe"))) {
        if (options.dryRun)
            return fail(UsageError(Say("--probe takes no --dry-run", "--probe 不能与 --dry-run 一起使用")));
        if (options.takeOver)
            return fail(UsageError(Say("--probe takes no --resume-with-this-source",
                                       "--probe 不能与 --resume-with-this-source 一起使用")));
        for (const QString& name : given) {
            if (name != QLatin1String("--probe") && name != QLatin1String("--config"))
                return fail(UsageError(Say("--probe takes no ", "--probe 不能与此选项一起使用：") + name));
        }
        // --config may be left out here, so its value is tested only when it was given; --probe is
        // known to be present.
        for (const QLatin1String name : {QLatin1String("--probe"), QLatin1String("--config")}) {
            if (given.contains(name) && OptionValue(options, name)->isEmpty())
                return fail(UsageError(Say("option needs a value: ", "选项缺少值：") + name));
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
        return fail(UsageError(Say("--verify takes no --dry-run (add --migrate to migrate first)",
                                   "--verify 不能与 --dry-run 一起使用（要先迁移请加 --migrate）")));
    if (checkOnly && options.takeOver)
        return fail(UsageError(Say("--verify takes no --resume-with-this-source (add --migrate to migrate first)",
                                   "--verify 不能与 --resume-with-this-source 一起使用（要先迁移请加 --migrate）")));
    // Goes by presence, so an empty --backup= is refused as well. With --migrate added both
    // options are allowed again, because the migration uses them.
    for (const QLatin1String name : {QLatin1String("--backup"), QLatin1String("--log-dir")}) {
        if (checkOnly && given.contains(name))
            return fail(UsageError(Say("--verify takes no ", "--verify 不能与此选项一起使用：") + name +
                                   Say(" (add --migrate to migrate first)", "（要先迁移请加 --migrate）")));
    }
    // Stands before the test for an empty backup, so --dry-run with a bare --backup is told to
    // leave the option out and not to supply a folder.
    if (options.dryRun && given.contains(QLatin1String("--backup")))
        return fail(
            UsageError(Say("--dry-run makes no backup: leave out --backup", "--dry-run 不做备份：请去掉 --backup")));
    if (given.contains(QLatin1String("--backup")) && options.backup.isEmpty())
        return fail(LoadMessageText(116) + QLatin1Char('\n'));
    // Tested in this fixed order and not as typed: --report= --config= names --config. Past this
    // loop an empty member means that the option was not given, which the isEmpty() tests below
    // rely on.
    for (const QLatin1String name :
         {QLatin1String("--config"), QLatin1String("--log-dir"), QLatin1String("--report")}) {
        if (given.contains(name) && OptionValue(options, name)->isEmpty())
            return fail(UsageError(Say("option needs a value: ", "选项缺少值：") + name));
    }
    if (const QString problem = SettingsFileProblem(options.config); !problem.isEmpty())
        return fail(UsageError(problem));
    // The window refuses the same files before its run starts.
    const RunRefusal refusal = CheckRunFiles(options.source, options.target, options.backup);
    if (refusal.kind == RunRefusal::Kind::SourceInTarget)
        return fail(
            UsageError(Say("the source is a file of the target folder: ", "源文件不能是目标文件夹中的数据库文件：") +
                       options.source));
    // The refusal gives only its kind, so the folder is examined once more to put the reason into
    // words.
    if (refusal.kind == RunRefusal::Kind::BackupFolder)
        return fail(UsageError(Say("cannot back up into ", "无法备份到 ") + options.backup + Say(": ", "：") +
                               FolderProblemText(options.backup, false)));
    // The run log drops what it cannot write without a word.
    if (!options.logDir.isEmpty()) {
        if (const QString problem = FolderProblemText(options.logDir, true); !problem.isEmpty())
            return fail(UsageError(Say("cannot write the run log into ", "无法把运行日志写入 ") + options.logDir +
                                   Say(": ", "：") + problem));
    }
    // Refused before the run, so that no file is opened for a report that
    // could not be written afterwards, or that would replace a file the run
    // reads or writes.
    if (checkOnly)
        options.action = CommandLineOptions::Action::Verify;
    // A check has its action by now, while a migration keeps the one `options` started with. A
    // refused report still replaces either with a usage error.
    if (options.report.isEmpty())
        return options;
    // Comes last because it compares the report with the source, target, settings and log folder,
    // whose values have been tested by this point.
    if (const QString problem = ReportProblem(options, options.report); !problem.isEmpty())
        return fail(UsageError(Say("cannot write the report: ", "无法写入迁移报告：") + problem));
    return options;
}

QString UsageText()
{
    // The two texts describe the same options, so a change to one needs the same change in the
    // other. Each must keep its first empty line directly below the usage lines, where UsageHint
    // cuts.
    if (UserReadsChinese())
        return QStringLiteral(
            "用法: carrowick-migrate --source FILE --target DIR [--backup DIR] [--config FILE] [--log-dir DIR]\n"
            "      carrowick-migrate --help | --version\n"
            "      carrowick-migrate --dry-run --source FILE --target DIR [--config FILE] [--log-dir DIR]\n"
            "      carrowick-migrate --probe FILE [--config FILE]\n"
            "      carrowick-migrate --verify --source FILE --target DIR [--config FILE] [--report FILE]\n"
            "      carrowick-migrate --self-test [--config FILE] [--report FILE]\n"
            "两种运行都可再加 [--report FILE] [--progress | --no-progress]\n"
            "[--resume-with-this-source]；--migrate --verify 在迁移后立即校验目标。\n"
            "\n"
            "把GSP/GMP版本导出的数据库文件（FILE，*.gdb 或 *.db3）迁移到2021版本的\n"
            "database文件夹 DIR（kvx2020_main.db3 和 history.db3）。\n"
            "\n"
            "  --source FILE    GSP/GMP版本导出的数据库文件；未加密的文件会就地加密\n"
            "  --target DIR     2021版本的database文件夹\n"
            "  --backup DIR     先把两个目标文件复制到新建的 DIR/KVX2020_<时间> 文件夹\n"
            "  --config FILE    读取 FILE，而不是程序旁边的 config.ini\n"
            "  --log-dir DIR    把运行日志写入 DIR\n"
            "  --report FILE    把迁移报告以 JSON 写入 FILE，以 HTML 写在它旁边\n"
            "                   （FILE 改为 .html）；不加此项时两者都写入运行日志文件夹\n"
            "  --progress       即使标准错误不是终端，也显示进度行\n"
            "  --no-progress    不显示进度行，终端上也不显示\n"
            "  --dry-run        在临时文件夹中的副本上运行，输出运行将输出的内容；\n"
            "                   原文件只读取，不更改\n"
            "  --probe FILE     只读取 FILE，输出能打开它的 [database] 设置\n"
            "  --resume-with-this-source\n"
            "                   用这个 FILE（重新导出的文件）完成另一个源文件在 DIR 中被中断的\n"
            "                   迁移：它建立的设备仍属于那次迁移，所有历史数据表都重新读取\n"
            "  --verify         只读取 FILE 和 DIR，校验迁移从 FILE 导入的每一行都按导入的\n"
            "                   样子在 DIR 中；没有差异时退出状态为 0，有差异时为 1\n"
            "  --migrate        迁移（默认）；与 --verify 一起时先迁移再校验\n"
            "  --self-test      在临时文件夹中迁移并校验随附的示例，逐一往返测试每种加密\n"
            "                   算法并输出结果（全部通过时退出状态为 0）\n"
            "  --help           显示本帮助\n"
            "  --version        显示版本\n"
            "\n"
            "示例:\n"
            "  迁移并备份:  carrowick-migrate --source export.gdb --target database --backup backups\n"
            "  试运行:      carrowick-migrate --dry-run --source export.gdb --target database\n"
            "  检查加密:    carrowick-migrate --probe export.gdb\n"
            "  指定报告:    carrowick-migrate --source export.gdb --target database --report "
            "migration.json\n"
            "  显示进度:    carrowick-migrate --source export.gdb --target database --progress\n"
            "  校验已迁移:  carrowick-migrate --verify --source export.gdb --target database\n"
            "  迁移并校验:  carrowick-migrate --migrate --verify --source export.gdb --target database\n"
            "  自检:        carrowick-migrate --self-test\n"
            "  换导出续传:  carrowick-migrate --source export-again.gdb --target database "
            "--resume-with-this-source\n"
            "  不显示进度:  carrowick-migrate --source export.gdb --target database --no-progress > result.txt\n"
            "  其他配置:    carrowick-migrate --source export.gdb --target database --config site.ini\n"
            "  日志文件夹:  carrowick-migrate --source export.gdb --target database --log-dir "
            "logs\n"
            "\n"
            "运行结果写到标准输出，运行中显示的每条消息写到标准错误。退出状态：0 成功，\n"
            "1 运行失败，2 用法错误。--probe 在 FILE 未加密或有方案能打开它时以 0 退出，\n"
            "否则以 1 退出。被中断的运行（进程被结束、断电）用同样的 --source 和\n"
            "--target 再运行一次即可完成（同一站点的另一次导出则加 --resume-with-this-source）。\n");
    // Used for every user whom UserReadsChinese() does not report as reading Chinese. The exit
    // statuses and defaults described here are promises to scripts, so they must change together
    // with the code that carries them out.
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
        "  --help           print this help\n"
        "  --version        print the version\n"
        "\n"
        "Examples:\n"
        "  migrate with a backup:  carrowick-migrate --source export.gdb --target database --backup "
        "backups\n"
        "  dry run:                carrowick-migrate --dry-run --source export.gdb --target database\n"
        "  probe the encryption:   carrowick-migrate --probe export.gdb\n"
        "  report to a file:       carrowick-migrate --source export.gdb --target database --report "
        "migration.json\n"
        "  show progress:          carrowick-migrate --source export.gdb --target database --progress\n"
        "  check an earlier run:   carrowick-migrate --verify --source export.gdb --target database\n"
        "  migrate, then check:    carrowick-migrate --migrate --verify --source export.gdb --target database\n"
        "  self-test:              carrowick-migrate --self-test\n"
        "  resume another export:  carrowick-migrate --source export-again.gdb --target database "
        "--resume-with-this-source\n"
        "  no progress line:       carrowick-migrate --source export.gdb --target database --no-progress > result.txt\n"
        "  other settings:         carrowick-migrate --source export.gdb --target database --config "
        "site.ini\n"
        "  run-log folder:         carrowick-migrate --source export.gdb --target database --log-dir "
        "logs\n"
        "\n"
        "The run's result goes to standard output, every message it shows to standard\n"
        "error. Exit status: 0 success, 1 the run failed, 2 usage error. The probe\n"
        "exits with 0 when FILE is plain or a scheme opens it, 1 otherwise.\n"
        "A run that was interrupted (killed, power lost) is finished by running it\n"
        "again with the same --source and --target (or, with another export of the\n"
        "same site, with --resume-with-this-source).\n");
}
