#include "migration/MigrationRun.h"

#include "db/CipherProbe.h"
#include "db/CipherSettings.h"
#include "db/DBSqlite3.h"
#include "db/DatabaseQueries.h"
#include "db/Recordset.h"
#include "db/SilentDatabase.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "migration/MigrationReport.h"
#include "migration/ReportFiles.h"
#include "migration/RunChecks.h"
#include "migration/RunJournal.h"
#include "migration/Verification.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"
#include "platform/NativePath.h"
#include "platform/Sha256.h"
#include "platform/UserNotices.h"
#include "stages/HistoryTransfer.h"
#include "stages/ImportChan.h"
#include "stages/ImportDepart.h"
#include "stages/ImportDevice.h"
#include "stages/ImportHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The configuration tables of a full export, in the order in which a missing
// one is named.
const QStringList g_requiredTables = {
    QStringLiteral("ChannelInfo"),
    QStringLiteral("machinfo"),
    QStringLiteral("warehouse"),
};

namespace
{
const QString kConfigFileName = QStringLiteral("kvx2020_main.db3");
const QString kHistoryFileName = QStringLiteral("history.db3");
const QString kJournalFileName = QStringLiteral("carrowick-run.journal");
// No callback of the run reads the database objects' context.
void* const kNoContext = nullptr;
const QString kNothingImportedNote = QStringLiteral(
    "未导入任何数据：源数据库中既没有配置表，也没有目标中任何设备的历史或报警表；源数据库保持原样，未加密");

struct RunDatabases
{
    std::unique_ptr<CDBOperator> source;
    std::unique_ptr<CDBOperator> config;  // the target configuration database
    std::unique_ptr<CDBOperator> history; // the target history database

    // The objects go in this order whatever became of the run.
    void Destroy()
    {
        config.reset();
        source.reset();
        history.reset();
    }
};

// Copies the two target files into a new KVX2020_<local time> folder inside
// `backupDir`, named in `folder`. The factory has closed its connections by
// now, so each file is whole on disk and no stage has written yet.
bool BackUpTargets(const QString& backupDir,
                   const QString& configPath,
                   const QString& historyPath,
                   QString& folder,
                   CRunObserver& observer)
{
    // One share across both copies, told when it changes.
    const qint64 total = QFileInfo(configPath).size() + QFileInfo(historyPath).size();
    qint64 before = 0; // bytes of the copies already made
    int told = -1;
    const CopyProgress progress = [&](qint64 done, qint64) {
        const int percent = total > 0 ? static_cast<int>(qMin<qint64>(100, (before + done) * 100 / total)) : 100;
        if (percent != told)
            observer.OnPhase(RunPhase::BackingUp, percent);
        told = percent;
    };
    progress(0, 0);
    // An invalid clock reading formats as an empty text, as a failed strftime would.
    const QString stamp = CurrentLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    folder = JoinPath(backupDir, QStringLiteral("KVX2020_") + stamp);
    // One level only, and an existing folder is a failure: two runs in the
    // same second never mix their copies.
    if (!CreateDirectoryOneLevel(folder)) {
        WriteRunLog(QStringLiteral("backup"), QStringLiteral("无法建立备份文件夹%1").arg(folder));
        return false;
    }
    for (const QString& file : {configPath, historyPath}) {
        const QString copy = JoinPath(folder, QFileInfo(file).fileName());
        if (!CopyFileOverwrite(file, copy, progress)) {
            WriteRunLog(QStringLiteral("backup"), QStringLiteral("无法把%1复制到%2").arg(file, copy));
            return false;
        }
        before += QFileInfo(file).size();
    }
    return true;
}

// The required tables the source lacks, in list order. A table test that
// fails (-1, reported by the database layer) counts as a table that is there.
QStringList MissingRequiredTables(CDBOperator& source)
{
    QStringList missing;
    for (const QString& table : g_requiredTables) {
        if (HasTable(source, table) == false)
            missing.append(table);
    }
    return missing;
}

// How the import stages ended.
enum class ImportEnd
{
    Succeeded,
    NoDevice, // message 119: nothing was left to finish
    Failed,   // message 123: a stage failed part-way
};

// A stage that failed part-way: its message replaces what the stages said.
ImportEnd StageFailed(QString& result)
{
    result = LoadMessageText(123);
    return ImportEnd::Failed;
}

// Channels, departments, devices, then the history of the devices just made.
ImportEnd FullImport(RunDatabases& databases, QString& result, CRunObserver& observer, CRunJournal& journal)
{
    CDBOperator& source = *databases.source;
    CDBOperator& config = *databases.config;
    DeviceList devices;
    observer.OnStage(RunStage::Channels);
    if (!ImportChan(source, config, observer))
        return StageFailed(result);
    observer.OnStage(RunStage::Departments);
    if (!ImportDepart(source, config, observer))
        return StageFailed(result);
    observer.OnStage(RunStage::Devices);
    if (!ImportDevice(source, config, devices, result, observer, &journal))
        return StageFailed(result);
    if (devices.empty()) {
        result = LoadMessageText(119) + result;
        return ImportEnd::NoDevice;
    }
    observer.OnStage(RunStage::History);
    if (!ImportHistory(source, *databases.history, &devices, result, nullptr, observer, &journal))
        return StageFailed(result);
    return ImportEnd::Succeeded;
}

// A source of per-device history tables only: the devices come from the
// target configuration database.
ImportEnd HistoryOnlyImport(RunDatabases& databases, QString& result, CRunObserver& observer, CRunJournal& journal)
{
    observer.OnStage(RunStage::History);
    if (!ImportHistory(
            *databases.source, *databases.history, nullptr, result, databases.config.get(), observer, &journal))
        return StageFailed(result);
    return ImportEnd::Succeeded;
}

// Whether the factory would take the file as it is now: a plain database, one
// that opens with the configured settings, or, where `mayBeNew`, none yet in
// a folder that can take it. A plain file must also be one the in-place
// encryption can work on (`encryptionProblem` says why not). Reads only.
bool WouldOpen(const QString& path, bool mayBeNew, QString& encryptionProblem)
{
    const QFileInfo file(path);
    if (!file.exists())
        return mayBeNew && IsWritableFile(file.absolutePath());
    if (!file.isFile())
        return false;
    if (file.size() == 0)
        return mayBeNew;
    if (ReadsAsPlainDatabase(path)) {
        encryptionProblem = InPlaceEncryptionProblem(path);
        return encryptionProblem.isEmpty();
    }
    return ReadAsItIs(path) == FileReading::WithConfiguredKey;
}

// A run that cannot open all three files writes none of them: each is
// opened only to say what is wrong with it, no plain file is encrypted, and a
// missing history file is not created.
void SayWhyFilesDoNotOpen(const MigrationRun& run, const QString& configPath, const QString& historyPath)
{
    for (const QString& path : {run.m_strSource, configPath, historyPath}) {
        const bool history = path == historyPath;
        QString encryptionProblem;
        if (history && QFileInfo(path).size() == 0 && WouldOpen(path, true, encryptionProblem))
            continue;
        if (!WouldOpen(path, history, encryptionProblem) && !encryptionProblem.isEmpty()) {
            ShowMessageBox(FormatMessage(104, {encryptionProblem}));
            continue;
        }
        OpenDatabase(kNoContext, path, kMustExist, kCheckExistence, kShowMessage, PlainFileUse::Refuse);
    }
}

// Whether the run would import anything from the source: one of the
// configuration tables, or a history or alarm table of a device that the
// target knows. Asked in silence; a question that fails counts as yes.
bool SourceHasAnythingToImport(CDBOperator& source, CDBOperator& config)
{
    if (MissingRequiredTables(source).size() != g_requiredTables.size())
        return true;
    RecordsetPtr devices;
    int found = 0;
    {
        const CSilentDatabase silent(config);
        found = config.OpenRecordset(QStringLiteral("select tag from machinfo;"), devices);
    }
    if (found == -1)
        return true;
    if (found == 0)
        return false;
    bool any = false;
    for (devices->MoveFirst(); !any && !devices->IsEOF(); devices->MoveNext()) {
        const QVariant tag = devices->GetCollect(QStringLiteral("tag"));
        if (!tag.isValid())
            continue;
        for (const HistoryTableKind kind : {HistoryTableKind::History, HistoryTableKind::Alarm}) {
            if (HasTable(source, MakeHistoryTableName(ValueText(tag), kind)).value_or(true))
                any = true;
        }
    }
    devices->Close();
    return any;
}

// Opens the three databases. Every file is judged before any is written: a
// run that is going to end with 111 encrypts, creates and rewrites nothing.
// A plain source from which the run imports nothing stays plain
// (`nothingToImport`). False, with message 111 in `result`, when a file does
// not open.
bool OpenRunDatabases(
    const MigrationRun& run, RunDatabases& databases, QString& result, bool& nothingToImport, CRunObserver& observer)
{
    const QString configPath = TargetConfigPath(run.m_strTarget);
    const QString historyPath = TargetHistoryPath(run.m_strTarget);
    QString problem;
    if (!WouldOpen(run.m_strSource, false, problem) || !WouldOpen(configPath, false, problem) ||
        !WouldOpen(historyPath, true, problem)) {
        SayWhyFilesDoNotOpen(run, configPath, historyPath);
        result = LoadMessageText(111);
        return false;
    }
    // The plain files are read as they are until the run knows what it takes
    // from the source; the history file is created only then.
    const bool plainSource = ReadsAsPlainDatabase(run.m_strSource);
    const bool plainConfig = ReadsAsPlainDatabase(configPath);
    // An encryption in place is the slow part of an open: it is told as it
    // goes, and the opening after it.
    const auto open = [&run, &observer](const QString& path, bool create, PlainFileUse use, RunPhase encrypting) {
        bool told = false;
        std::unique_ptr<CDBOperator> database =
            OpenDatabase(kNoContext, path, create, kCheckExistence, kShowMessage, use, [&](int percent) {
                told = true;
                observer.OnPhase(encrypting, percent);
            });
        if (told)
            observer.OnPhase(RunPhase::Opening, -1);
        return database;
    };
    databases.source = open(run.m_strSource, kMustExist, PlainFileUse::AsItIs, RunPhase::EncryptingSource);
    databases.config = open(configPath, kMustExist, PlainFileUse::AsItIs, RunPhase::EncryptingTarget);
    nothingToImport = databases.source && databases.config && plainSource &&
                      !SourceHasAnythingToImport(*databases.source, *databases.config);
    if (databases.source && plainSource && !nothingToImport) {
        databases.source.reset();
        databases.source = open(run.m_strSource, kMustExist, PlainFileUse::Encrypt, RunPhase::EncryptingSource);
    }
    if (databases.source && databases.config && plainConfig) {
        databases.config.reset();
        databases.config = open(configPath, kMustExist, PlainFileUse::Encrypt, RunPhase::EncryptingTarget);
    }
    if (databases.source && databases.config)
        databases.history = open(historyPath, kCreateWhenMissing, PlainFileUse::Encrypt, RunPhase::EncryptingTarget);
    if (!databases.source || !databases.config || !databases.history) {
        result = LoadMessageText(111);
        return false;
    }
    return true;
}

// The path as the report names it: absolute, and with links, "." and ".."
// resolved where the file exists, so that it says which file it was.
QString AbsoluteNativePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
}

// Everything from the opens to the last stage; returns whether the run
// reached its success step. Each failure leaves its message in `result`.
bool RunSteps(MigrationRun& run,
              RunDatabases& databases,
              CReportBuilder& observer,
              QString& backupFolder,
              std::unique_ptr<CRunJournal>& journal)
{
    QString& result = run.m_strResult;
    const QString configPath = TargetConfigPath(run.m_strTarget);
    const QString historyPath = TargetHistoryPath(run.m_strTarget);

    // The front ends refuse these before they start a run; a run that is
    // handed them all the same touches no file either.
    const RunRefusal refusal = CheckRunFiles(run.m_strSource, run.m_strTarget, run.m_strBackupDir);
    if (refusal.Refused()) {
        result = RefusalText(refusal);
        return false;
    }
    // Cipher settings the library refuses would refuse every file alike: said
    // once, before any file is touched.
    if (!CheckCipherSettings()) {
        result = LoadMessageText(111);
        return false;
    }
    // Settings that make every connection slow are said before the run starts.
    const QString slow = SlowKeyDerivationWarning();
    if (!slow.isEmpty())
        ShowMessageBox(slow);
    if (!OpenRunDatabases(run, databases, result, run.m_bNothingToImport, observer))
        return false;

    if (!run.m_strBackupDir.isEmpty() &&
        !BackUpTargets(run.m_strBackupDir, configPath, historyPath, backupFolder, observer)) {
        // The report names no backup that does not exist whole.
        backupFolder.clear();
        result = LoadMessageText(116);
        return false;
    }

    const QStringList missing = MissingRequiredTables(*databases.source);
    const bool full = missing.isEmpty();
    if (!full && missing.size() != g_requiredTables.size()) {
        result = FormatMessage(112, {missing.first()});
        return false;
    }

    // The journal is on disk before the first stage writes, so that a run
    // killed at any later moment can be finished by the next one.
    const QString journalPath = QDir::toNativeSeparators(RunJournalPath(run.m_strTarget));
    journal = std::make_unique<CRunJournal>(RunJournalPath(run.m_strTarget), *databases.config, *databases.history);
    const QString sourcePath = AbsoluteNativePath(run.m_paths.Map(run.m_strSource));
    switch (journal->Begin(SourceIdentity(*databases.source), sourcePath, full, run.m_bTakeOver)) {
    case CRunJournal::Start::OtherSource:
        // Another source's interrupted migration is finished by a run with
        // that source, or with this one when the user says so; a run beside
        // it could take the ids its journal holds.
        run.m_strInterruptedSource = journal->JournalSource();
        if (run.m_strInterruptedSource.isEmpty())
            run.m_strInterruptedSource = QStringLiteral("未记录");
        result = FormatMessage(128, {run.m_strInterruptedSource, journalPath});
        journal.reset();
        return false;
    case CRunJournal::Start::Unreadable:
        result = FormatMessage(141, {journalPath, journal->UnreadableVersion()});
        journal.reset();
        return false;
    case CRunJournal::Start::Unwritable:
        // Nothing may be written that the journal does not know.
        result = FormatMessage(140, {journalPath, journal->WriteProblem()});
        journal.reset();
        return false;
    case CRunJournal::Start::Finished:
        result = FormatMessage(142, {QDir::toNativeSeparators(journal->FinishedReport())});
        return true;
    case CRunJournal::Start::Resumed:
        run.m_bResumed = true;
        run.m_nEarlierRuns = journal->EarlierRuns();
        observer.SetJournal(journal.get());
        break;
    case CRunJournal::Start::Fresh:
        break;
    }
    const ImportEnd end = full ? FullImport(databases, result, observer, *journal)
                               : HistoryOnlyImport(databases, result, observer, *journal);
    // A run that failed part-way keeps its journal: the next run finishes it.
    if (end == ImportEnd::Failed) {
        if (!journal->WriteProblem().isEmpty())
            result = FormatMessage(140, {journalPath, journal->WriteProblem()});
        journal.reset();
    }
    return end == ImportEnd::Succeeded;
}

// The size and SHA-256 of the source as found: read before the factory may
// encrypt it in place. A file that cannot be read leaves both unknown.
void FingerprintSource(const QString& path, MigrationReport& report)
{
    report.sourceSha256 = FileSha256(path, report.sourceBytes);
}

// Keeps every message of the run for its report, then passes it on. A run
// on copies names the files it stands for, as its notices do.
class CReportedNotices : public IUserNotices
{
public:
    CReportedNotices(IUserNotices& next, const MigrationRun& run, MigrationReport& report)
        : m_next(next), m_run(run), m_report(report)
    {}

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override
    {
        Keep(true, caption, m_run.m_paths.Map(text));
        return m_next.MessageBox(text, caption, buttons);
    }
    void TrayNotice(const QString& title, const QString& text) override
    {
        Keep(false, title, m_run.m_paths.Map(text));
        m_next.TrayNotice(title, text);
    }

private:
    // Into the report with its catalogue id, and into the run log, so that
    // what the user read outlives its box.
    void Keep(bool box, const QString& title, const QString& text)
    {
        m_report.messages.push_back({box, title, text, CatalogueIdOf(text)});
        WriteRunLog(QStringLiteral("message"), box ? text : title + QStringLiteral(": ") + text);
    }

    IUserNotices& m_next;
    const MigrationRun& m_run;
    MigrationReport& m_report;
};

// Writes the report where the run was asked to, or to the run-log folder.
// A failure is logged and kept in the run; it changes nothing else.
void WriteReport(MigrationRun& run, const MigrationReport& report)
{
    const bool taken = run.m_strReportPath.isEmpty();
    const QString path = taken ? TakeDefaultReportPath(report.started) : run.m_strReportPath;
    if (WriteReportFiles(report, path, run.m_strReportError)) {
        run.m_strReportWritten = path;
        return;
    }
    if (taken)
        ReleaseReportPath(path);
    WriteRunLog(QStringLiteral("report"), QStringLiteral("迁移报告写入失败: ") + run.m_strReportError);
}
// Checks what the run left against its source, told which devices the
// target held before and what the run said; the result text and the report
// get the outcome.
void VerifyAfterRun(MigrationRun& run, MigrationReport& report, CRunObserver& observer)
{
    report.hasVerification = true;
    struct_run_account account;
    account.result_text = run.m_strResult;
    for (const struct_device_entry& device : report.devices) {
        if (device.outcome == DeviceOutcome::Existing)
            account.existing.append(device.tag);
    }
    observer.OnStage(RunStage::Verification);
    report.verification = VerifyMigration(
        run.m_strSource,
        run.m_strTarget,
        [&observer](int done, int tables, const QString& tag) { observer.OnVerifyProgress(done, tables, tag); },
        &account);
    report.verification.error = run.m_paths.Map(report.verification.error);
    run.m_bVerified = report.verification.Verified();
    run.m_strVerification = VerificationText(report.verification);
    run.m_strVerificationLine = VerificationResultLine(report.verification);
    // The result box and the run log end with what the check found.
    run.m_strResult += run.m_strVerificationLine + QStringLiteral("\r\n");
}
// The notices and the run log of a run on copies, told with the originals'
// paths, for the lifetime of the object.
class CMappedChannels : public IUserNotices
{
public:
    explicit CMappedChannels(const CPathMap& paths) : m_paths(paths), m_next(UserNotices())
    {
        SetUserNotices(this);
        SetRunLogRewrite([&paths](const QString& text) { return paths.Map(text); });
    }
    ~CMappedChannels() override
    {
        SetRunLogRewrite({});
        SetUserNotices(&m_next);
    }
    CMappedChannels(const CMappedChannels&) = delete;
    CMappedChannels& operator=(const CMappedChannels&) = delete;

    NoticeAnswer MessageBox(const QString& text, const QString& caption, NoticeButtons buttons) override
    {
        return m_next.MessageBox(m_paths.Map(text), caption, buttons);
    }
    void TrayNotice(const QString& title, const QString& text) override { m_next.TrayNotice(title, m_paths.Map(text)); }

private:
    const CPathMap& m_paths;
    IUserNotices& m_next;
};

// The texts the run leaves for the caller, told with the originals' paths.
void MapResultTexts(MigrationRun& run)
{
    for (QString* text :
         {&run.m_strResult, &run.m_strVerification, &run.m_strVerificationLine, &run.m_strInterruptedSource})
        *text = run.m_paths.Map(*text);
}
} // namespace

QString ShownRunResult(const MigrationRun& run)
{
    if (!run.m_bNothingToImport)
        return run.m_strResult;
    return run.m_strResult + kNothingImportedNote + QStringLiteral("\r\n");
}

QString TargetConfigPath(const QString& targetDir)
{
    return JoinPath(targetDir, kConfigFileName);
}

QString TargetHistoryPath(const QString& targetDir)
{
    return JoinPath(targetDir, kHistoryFileName);
}

QString RunJournalPath(const QString& targetDir)
{
    return JoinPath(targetDir, kJournalFileName);
}

void RunMigration(MigrationRun& run)
{
    run.m_strResult.clear();
    run.m_bSucceeded = false;
    run.m_bResumed = false;
    run.m_nEarlierRuns = 0;
    run.m_strInterruptedSource.clear();
    run.m_bNothingToImport = false;
    run.m_strReportWritten.clear();
    run.m_strReportError.clear();
    run.m_bVerified = false;
    run.m_strVerification.clear();
    run.m_strVerificationLine.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    MigrationReport report;
    report.version = QStringLiteral(CARROWICK_VERSION);
    report.started = CurrentLocalTime();
    // A run on copies says everything with the paths of the files they stand for.
    std::optional<CMappedChannels> mapped;
    if (!run.m_paths.IsEmpty())
        mapped.emplace(run.m_paths);
    // Absolute, so that the report still says which files it was about when
    // it is read elsewhere.
    report.sourcePath = AbsoluteNativePath(run.m_paths.Map(run.m_strSource));
    report.targetPath = AbsoluteNativePath(run.m_paths.Map(run.m_strTarget));
    report.cipher = QString::fromLatin1(CurrentCipherSettings().cipher);
    CReportBuilder builder(report, run.m_pObserver ? *run.m_pObserver : NoRunObserver());
    // Reading a large source for its fingerprint takes a moment already.
    builder.OnPhase(RunPhase::Opening, -1);
    FingerprintSource(run.m_strSource, report);

    // One run at a time on a target folder, held until its report is out: two
    // beside each other would both take the same new ids.
    const CFolderLock lock(run.m_strTarget);
    // Outlives the databases: once they are closed, only its file is touched.
    std::unique_ptr<CRunJournal> journal; // set when the run ended with nothing left to finish
    IUserNotices& notices = UserNotices();
    CReportedNotices reported(notices, run, report);
    SetUserNotices(&reported);
    RunDatabases databases;
    if (lock.GetState() == CFolderLock::State::HeldElsewhere)
        run.m_strResult = FormatMessage(150, {QDir::toNativeSeparators(run.m_strTarget)});
    else
        run.m_bSucceeded = RunSteps(run, databases, builder, report.backup, journal);
    run.m_bBusy = 0;
    databases.Destroy();
    SetUserNotices(&notices);

    // The files are closed, so the check reads them whole.
    if (run.m_bVerify && run.m_bSucceeded)
        VerifyAfterRun(run, report, builder);
    MapResultTexts(run);
    report.finished = CurrentLocalTime();
    report.seconds = elapsed.nsecsElapsed() / 1e9;
    report.resultText = run.m_strResult;
    report.succeeded = run.m_bSucceeded;
    report.resumed = run.m_bResumed;
    report.earlierRuns = run.m_nEarlierRuns;
    report.nothingImported = run.m_bNothingToImport;
    report.dryRun = run.m_bDryRun;
    WriteReport(run, report);
    // The report is on disk before the journal goes, and the journal says
    // where: a run killed in between leaves a finished migration that the
    // next run names instead of a target that looks migrated by someone else.
    if (journal) {
        if (!run.m_strReportWritten.isEmpty())
            journal->MarkFinished(QFileInfo(run.m_strReportWritten).absoluteFilePath());
        journal->Remove();
    }
}
