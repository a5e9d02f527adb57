#pragma once

#include <QString>
#include <QStringList>

// What one call of carrowick-migrate asks for.
struct CommandLineOptions
{
    enum class Action
    {
        Run,        // one migration run with the paths below
        Help,       // print the usage text
        Version,    // print the program version
        Probe,      // find the cipher settings of `probe`
        Verify,     // check the target against the source, read only
        SelfTest,   // qualify this installation on the bundled sample
        UsageError, // print `error` and stop without a run
    };

    Action action = Action::Run;
    QString source;        // --source: the old edition's export
    QString target;        // --target: the 2021 edition's database folder
    QString backup;        // --backup: where the backup folder goes; empty: no backup
    QString config;        // --config: replaces config.ini beside the program; empty: keep it
    QString logDir;        // --log-dir: the run-log folder; empty: the default
    bool dryRun = false;   // --dry-run: run on temporary copies, leave the files as they are
    bool takeOver = false; // --resume-with-this-source: finish another source's interrupted migration with this one
    bool verify = false;   // --verify: check the target against the source (alone, or after the run with --migrate)
    bool selfTest = false; // --self-test: qualify this installation on the bundled sample
    bool migrate = false;  // --migrate: run the migration (the default; with --verify, first migrate, then check)
    QString report;        // --report: where the report's JSON goes, the HTML beside it; empty: the run-log folder
    enum class Progress
    {
        Auto, // a progress line when stderr is a terminal
        On,   // --progress
        Off,  // --no-progress
    } progress = Progress::Auto;
    QString probe; // --probe: the file whose cipher settings to find
    QString error; // the text to print for a usage error, ending in LF
};

// Reads the arguments after the program name. Options take their value as the
// next argument or after "="; a repeated option keeps its last value. --help
// and --version win over everything but an unknown option. Usage errors: an
// unknown option or a stray argument (the text names it), an empty or
// missing --source or --target (message 109 or 110), an empty --backup
// (message 116), an empty --config, --log-dir or --report, a --config that is
// not a readable regular file, --dry-run with --backup, a --report file that
// could not be written or that is (as its HTML page beside it may be) a file
// the run uses: the source or a target database or their -wal, -shm or
// -journal, the run journal or a journal set aside beside it
// (carrowick-run.journal.set-aside...), the settings file or a run log,
// whether the run is a dry run or not (the checks only look,
// they open nothing). The text of
// each is its message, the usage lines and a pointer to --help, in the user's
// language as UsageText is. Any thread.
CommandLineOptions ParseCommandLine(const QStringList& arguments);

// The usage text, ending in LF: every option and an example of each, in
// Chinese for a user who reads it (UserReadsChinese), else in English.
QString UsageText();
