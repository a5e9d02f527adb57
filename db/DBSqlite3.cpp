#include "db/DBSqlite3.h"

#include "db/Checkpointer.h"
#include "db/CipherProbe.h"
#include "db/CipherSettings.h"
#include "db/HotJournal.h"
#include "db/PinyinCollation.h"
#include "db/SilentDatabase.h"
#include "db/StreamedRows.h"
#include "db/Utf8.h"
#include "messages/Messages.h"
#include "platform/FileOps.h"
#include "platform/NativePath.h"
#include "platform/PumpingWait.h"
#include "platform/UserNotices.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <ctime>

namespace
{
const QString kNoRoomToEncrypt = QStringLiteral("no room to encrypt %1 in place: %2 bytes needed in %3, %4 available");

std::function<void()>& BusyWaitOverride()
{
    static std::function<void()> wait;
    return wait;
}

std::function<void(const QString&, bool)>& CommitHookOverride()
{
    static std::function<void(const QString&, bool)> hook;
    return hook;
}

int CallCommitHook(void* path)
{
    if (const auto& hook = CommitHookOverride())
        hook(*static_cast<const QString*>(path), false);
    return 0;
}

// Marks an object as opening its file for the scope, so that what it reports
// meanwhile names the file.
class COpeningScope
{
public:
    explicit COpeningScope(CDBOperator& database) : m_database(database) { ++m_database.m_nOpening; }
    ~COpeningScope() { --m_database.m_nOpening; }
    COpeningScope(const COpeningScope&) = delete;
    COpeningScope& operator=(const COpeningScope&) = delete;

private:
    CDBOperator& m_database;
};

// Why SQLite cannot open what is at `path` as a database file, or an empty
// text: it would fail only later on a folder or an unreadable file, and in
// silence where the probes open it.
QString UnreadableReason(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() || IsReadableRegularFile(path))
        return QString();
    if (file.isDir())
        return QStringLiteral("is a folder, not a database file");
    return file.isFile() ? QStringLiteral("the file cannot be read") : QStringLiteral("is not a regular file");
}
} // namespace

void SetBusyWaitForTests(std::function<void()> wait)
{
    BusyWaitOverride() = std::move(wait);
}

std::function<void()> BusyWaitForTests()
{
    return BusyWaitOverride();
}

void SetCommitHookForTests(std::function<void(const QString& path, bool committed)> hook)
{
    CommitHookOverride() = std::move(hook);
}

std::function<void(const QString& path, bool committed)> CommitHookForTests()
{
    return CommitHookOverride();
}

void ReportStoppedQuery(const CDBOperator& db)
{
    // sqlite3_exec leaves the code's own text when a callback stops it.
    ReportError(&db, FormatMessage(104, {QString::fromUtf8(sqlite3_errstr(SQLITE_ABORT))}));
}

void BusyWait()
{
    if (BusyWaitOverride()) {
        BusyWaitOverride()();
        return;
    }
    const std::time_t start = std::time(nullptr);
    for (;;) {
        const std::time_t now = std::time(nullptr);
        // A clock set back ends the wait too.
        if (now - start >= 1 || now < start)
            return;
        PumpPendingEvents();
        SleepMs(10);
    }
}

CDBSqlite3::CDBSqlite3(void* context, const QString& path)
    : CDBOperator(context, path), m_bUseKey(1), m_bAsItIs(0), m_db(nullptr), m_nLastResult(0), m_bReadOnly(false)
{}

CDBSqlite3::~CDBSqlite3()
{
    Close(1);
}

QString CDBSqlite3::ErrorText16(sqlite3* db)
{
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db)));
}

void CDBSqlite3::ReportLastError(int messageId)
{
    ReportError(this, FormatMessage(messageId, {ErrorText16(m_db)}));
}

int CDBSqlite3::Open()
{
    if (m_db)
        return 1;
    const COpeningScope opening(*this);
    // A connection is used by one thread at a time, so SQLite's own lock
    // around every call on it is not needed; it is a tenth of a bulk import.
    const int flags =
        (m_bReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(ToUtf8(SystemFilePath(m_strPath)).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString text = FormatMessage(102, {ErrorText16(m_db)});
        sqlite3_close(m_db);
        m_db = nullptr;
        ReportError(this, text);
        return 0;
    }
    // The settings must not run inside a batch transaction.
    const int autoTrans = m_bAutoTrans;
    m_bAutoTrans = 0;
    bool ok = true;
    if (m_bUseKey && !m_bAsItIs) {
        // A cipher setting the library refuses is a setting to fix: say so
        // rather than fail every operation in silence.
        QString problem;
        ok = KeyConnection(m_db, problem) == SQLITE_OK;
        if (!problem.isEmpty())
            ReportError(this, FormatMessage(102, {problem}));
    }
    ok = ok && Execute(QStringLiteral("PRAGMA encoding='UTF-8';")) != -1;
    ok = ok && (m_bAsItIs || Execute(QStringLiteral("PRAGMA journal_mode=WAL")) != -1);
    if (ok) {
        RegisterPinyinCollation(m_db);
        RegisterStreamedRows(this);
    } else {
        Close(1);
    }
    if (ok && CommitHookOverride())
        sqlite3_commit_hook(m_db, CallCommitHook, &m_strPath);
    if (ok)
        SetLogHook();
    m_bAutoTrans = autoTrans;
    return ok ? 1 : 0;
}

int CDBSqlite3::OnLogCommitted(void* self, sqlite3*, const char*, int pages)
{
    auto* db = static_cast<CDBSqlite3*>(self);
    if (const auto& hook = CommitHookOverride())
        hook(db->m_strPath, true);
    if (db->m_pCheckpointer)
        db->m_pCheckpointer->LogGrew(pages);
    return SQLITE_OK;
}

void CDBSqlite3::SetLogHook()
{
    // The hook replaces SQLite's automatic checkpoint, which tests with a
    // commit hook can do without.
    if (CommitHookOverride() || m_pCheckpointer)
        sqlite3_wal_hook(m_db, &CDBSqlite3::OnLogCommitted, this);
    else
        sqlite3_wal_autocheckpoint(m_db, kCheckpointPages);
}

void CDBSqlite3::SetCheckpointAside(bool on)
{
    if (on == static_cast<bool>(m_pCheckpointer) || (on && !Open()))
        return;
    if (on) {
        std::unique_ptr<CDBOperator> connection = OpenSecondConnection(false);
        connection->m_nReportMode = -1;
        m_pCheckpointer = std::make_unique<CCheckpointer>(std::move(connection));
    } else {
        m_pCheckpointer.reset();
    }
    SetLogHook();
}

std::unique_ptr<CDBOperator> CDBSqlite3::OpenSecondConnection(bool readOnly)
{
    auto connection = std::make_unique<CDBSqlite3>(nullptr, m_strPath);
    connection->m_bUseKey = m_bUseKey;
    connection->m_bAsItIs = m_bAsItIs;
    connection->m_bReadOnly = readOnly;
    return connection;
}

void CDBSqlite3::Close(int)
{
    // Its connection checkpoints no more once this one is gone.
    m_pCheckpointer.reset();
    // A statement belongs to the connection it was compiled on. The handles
    // stay taken, so that an old one never names a later statement.
    for (sqlite3_stmt*& statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (!m_db)
        return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int CDBSqlite3::CreateDatabase(const QString& path)
{
    CDBSqlite3 database(nullptr, path);
    return database.Open();
}

int CDBSqlite3::BeginTrans()
{
    sqlite3_exec(m_db, "begin;", nullptr, nullptr, nullptr);
    return SetAutoTrans(1);
}

int CDBSqlite3::CommitTrans()
{
    m_nLastResult = sqlite3_exec(m_db, "commit;", nullptr, nullptr, nullptr);
    return SetAutoTrans(0);
}

int CDBSqlite3::RollbackTrans()
{
    sqlite3_exec(m_db, "rollback;", nullptr, nullptr, nullptr);
    return SetAutoTrans(0);
}

int CDBSqlite3::GetChanges()
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

int CDBSqlite3::Execute(const QString& sql, RowCallback callback, void* argument)
{
    if (!Open())
        return -1;
    const QByteArray text = ToUtf8(sql);
    int result = 1;
    if (m_bAutoTrans)
        BeginTrans();
    int flag = 0;
    char* error = nullptr;
    int code = SQLITE_OK;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        sqlite3_free(error);
        error = nullptr;
        flag = 0;
        code = sqlite3_exec(m_db, text.constData(), callback, argument ? argument : &flag, &error);
        if (code != SQLITE_BUSY)
            break;
        BusyWait();
    }
    m_nLastResult = code;
    if (code != SQLITE_OK) {
        const QString message = error ? FromUtf8(error) : ErrorText16(m_db);
        ReportError(this, FormatMessage(104, {message}));
        if (m_bAutoTrans)
            RollbackTrans();
        result = -1;
    } else {
        if (argument || flag == 0)
            result = 0;
        if (m_bAutoTrans) {
            CommitTrans();
            // A COMMIT fails on its own when the log cannot be written or
            // flushed: the batch is then not in the file, and the transaction
            // must not stay open to take in the next batch.
            if (m_nLastResult != SQLITE_OK) {
                const QString message = ErrorText16(m_db);
                ReportError(this, FormatMessage(104, {message}));
                RollbackTrans();
                result = -1;
            }
        }
    }
    sqlite3_free(error);
    return result;
}

int CDBSqlite3::PrepareStatement(const QString& sql)
{
    if (!Open())
        return -1;
    const QByteArray text = ToUtf8(sql);
    sqlite3_stmt* statement = nullptr;
    int code = SQLITE_OK;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        code = sqlite3_prepare_v3(
            m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_BUSY)
            break;
        BusyWait();
    }
    m_nLastResult = code;
    if (code != SQLITE_OK || !statement) {
        // A text without a statement compiles to nothing.
        const QString message =
            code != SQLITE_OK ? ErrorText16(m_db) : QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE));
        ReportError(this, FormatMessage(104, {message}));
        return -1;
    }
    m_statements.push_back(statement);
    return static_cast<int>(m_statements.size());
}

int CDBSqlite3::StepToEnd(sqlite3_stmt* statement)
{
    int code = SQLITE_OK;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        do
            code = sqlite3_step(statement);
        while (code == SQLITE_ROW);
        if (code != SQLITE_BUSY)
            break;
        sqlite3_reset(statement);
        BusyWait();
    }
    // The failure's own text stays with the connection; the reset would
    // replace it.
    const QString message = code == SQLITE_DONE ? QString() : ErrorText16(m_db);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        ReportError(this, FormatMessage(104, {message}));
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

sqlite3_stmt* CDBSqlite3::Compiled(int statement) const
{
    return statement >= 1 && static_cast<size_t>(statement) <= m_statements.size() ? m_statements[statement - 1]
                                                                                   : nullptr;
}

int CDBSqlite3::CommitReported()
{
    const int code = sqlite3_exec(m_db, "commit;", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        ReportLastError(104);
    else
        SetAutoTrans(0);
    return code;
}

int CDBSqlite3::RefuseBatch()
{
    m_nLastResult = SQLITE_MISUSE;
    ReportError(this, FormatMessage(104, {QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE))}));
    if (m_bAutoTrans)
        SetAutoTrans(0);
    return -1;
}

int CDBSqlite3::EndBatch(int code, bool ownTransaction)
{
    m_nLastResult = code;
    if (code == SQLITE_OK)
        return 0;
    if (ownTransaction)
        RollbackTrans();
    return -1;
}

int CDBSqlite3::FlushLog()
{
    sqlite3_file* log = nullptr;
    int code = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (code == SQLITE_OK && log && log->pMethods)
        code = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (code != SQLITE_OK)
        ReportError(this, FormatMessage(104, {QString::fromUtf8(sqlite3_errstr(code))}));
    return code;
}

int CDBSqlite3::ExecutePrepared(int statement, const struct_bound_value* values, int columns, int rows)
{
    sqlite3_stmt* const compiled = Compiled(statement);
    if (!compiled)
        return RefuseBatch();
    const bool ownTransaction = m_bAutoTrans;
    if (ownTransaction)
        BeginTrans();
    int code = SQLITE_OK;
    for (int row = 0; row < rows && code == SQLITE_OK; ++row) {
        const struct_bound_value* value = values + static_cast<qsizetype>(row) * columns;
        for (int column = 0; column < columns && code == SQLITE_OK; ++column, ++value) {
            code = value->text ? sqlite3_bind_text(compiled, column + 1, value->text, value->size, SQLITE_STATIC)
                               : sqlite3_bind_int64(compiled, column + 1, value->number);
        }
        if (code != SQLITE_OK)
            ReportLastError(104);
        else
            code = StepToEnd(compiled);
    }
    // The bound texts belong to the caller.
    sqlite3_clear_bindings(compiled);
    if (ownTransaction && code == SQLITE_OK) {
        // CommitTrans does not tell a failed commit, and a batch that did not
        // commit must not count as written.
        code = CommitReported();
    }
    return EndBatch(code, ownTransaction);
}

int CDBSqlite3::ExecuteStreamed(int statement, int columns, IBoundRows& rows)
{
    sqlite3_stmt* const compiled = Compiled(statement);
    if (!compiled || columns < 1 || columns > kStreamedColumns)
        return RefuseBatch();
    const bool ownTransaction = m_bAutoTrans;
    // The commit need not reach the disk before it returns: the file stays
    // whole after a power cut, only without the latest batches. One that must
    // has its log flushed after it. The level cannot change inside a
    // transaction.
    if (ownTransaction)
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (m_pCheckpointer)
        m_pCheckpointer->BoundLog();
    if (ownTransaction)
        BeginTrans();
    m_pStreamRows = &rows;
    m_nStreamColumns = columns;
    m_nStreamRowsHanded = 0;
    int code = SQLITE_OK;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        code = sqlite3_step(compiled);
        // A busy file stops the statement before its first row is read; a
        // later one would have taken rows that a new attempt cannot read again.
        if (code != SQLITE_BUSY || m_nStreamRowsHanded > 0)
            break;
        sqlite3_reset(compiled);
        BusyWait();
    }
    const QString message = code == SQLITE_DONE ? QString() : ErrorText16(m_db);
    sqlite3_reset(compiled);
    m_pStreamRows = nullptr;
    code = code == SQLITE_DONE ? SQLITE_OK : code;
    const bool abandoned = rows.Abandoned();
    if (code != SQLITE_OK && !abandoned)
        ReportError(this, FormatMessage(104, {message}));
    if (abandoned && code == SQLITE_OK)
        code = SQLITE_ABORT;
    if (ownTransaction && code == SQLITE_OK) {
        const bool durable = rows.MustBeDurable();
        code = CommitReported();
        if (code == SQLITE_OK && durable)
            code = FlushLog();
    }
    if (ownTransaction)
        sqlite3_exec(m_db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    return EndBatch(code, ownTransaction);
}

void CDBSqlite3::ReleaseStatement(int statement)
{
    if (statement < 1 || static_cast<size_t>(statement) > m_statements.size())
        return;
    sqlite3_finalize(m_statements[statement - 1]);
    m_statements[statement - 1] = nullptr;
}

bool CDBSqlite3::ProbeKey()
{
    const CSilentDatabase silent(*this);
    m_nLastResult = 0;
    if (Open()) {
        Execute(QStringLiteral("select * from sqlite_master"));
        Close(1);
    }
    return m_nLastResult == SQLITE_NOTADB;
}

QString DiskFullText()
{
    return QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
}

bool CheckCipherSettings()
{
    const QString& problem = CurrentCipherSettings().problem;
    if (problem.isEmpty())
        return true;
    ShowMessageBox(FormatMessage(102, {problem}));
    return false;
}

bool TellsOfNoRoom(const QString& text)
{
    return text.contains(DiskFullText()) || text.contains(kNoRoomToEncrypt.left(kNoRoomToEncrypt.indexOf(u'%')));
}

QString InPlaceEncryptionProblem(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!IsWritableFile(path) || !IsWritableFile(folder))
        return QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY));
    // The copy, then a rollback journal of all its pages while it is
    // encrypted: each page with 8 bytes of its own (1/64 of the smallest
    // page), and the journal's header.
    const qint64 size = QFileInfo(path).size();
    const qint64 needed = 2 * size + size / 64 + 4096;
    const qint64 available = AvailableBytes(folder);
    if (available >= 0 && available < needed) {
        return QString(kNoRoomToEncrypt)
            .arg(QDir::toNativeSeparators(path))
            .arg(needed)
            .arg(QDir::toNativeSeparators(folder))
            .arg(available);
    }
    return QString();
}

std::unique_ptr<CDBOperator> OpenDatabase(void* context,
                                          const QString& path,
                                          bool createWhenMissing,
                                          bool skipExistenceCheck,
                                          bool showMessage,
                                          PlainFileUse plainUse,
                                          const std::function<void(int percent)>& encryptionProgress)
{
    bool create = createWhenMissing;
    if (!skipExistenceCheck) {
        const bool exists = FileExists(path);
        if (!exists && !create) {
            if (showMessage)
                ShowMessageBox(FormatMessage(105, {path}));
            return nullptr;
        }
        if (exists)
            create = false;
    } else {
        create = false;
    }
    if (!path.endsWith(QStringLiteral(".db3")) && !path.endsWith(QStringLiteral(".gdb")))
        return nullptr;

    // Settings the library refuses would have every probe below fail in
    // silence, and a plain file encrypted under the wrong scheme: the file is
    // left alone.
    if (!CheckCipherSettings())
        return nullptr;

    auto database = std::make_unique<CDBSqlite3>(context, path);
    const COpeningScope opening(*database);
    if (const QString reason = UnreadableReason(path); !reason.isEmpty()) {
        ReportError(database.get(), FormatMessage(104, {reason}));
        return nullptr;
    }
    const QString notADatabase = FormatMessage(104, {QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))});
    // SQLite takes an empty or short file for a new database, and the key
    // probe would write one into it: a file that must exist, or any file
    // shorter than the header, holds nothing to migrate and is left as it is.
    const qint64 size = FileExists(path) ? QFileInfo(path).size() : -1;
    if ((size == 0 && !createWhenMissing) || (size > 0 && size < kSqliteHeaderBytes)) {
        ReportError(database.get(), notADatabase);
        return nullptr;
    }
    const bool plainHeader = HasPlainSqliteHeader(path);
    if (plainHeader && plainUse == PlainFileUse::Refuse) {
        // Refused as it is, without rolling anything back; only a file that
        // is no plain database after all is worth a word.
        if (!ReadsAsPlainDatabase(path)) {
            ReportError(database.get(), notADatabase);
            ShowMessageBox(QStringLiteral("Invalid Database!\r\n") + path);
        }
        return nullptr;
    }
    // The probes below read the file: a plain file must hold its committed
    // state before that.
    QString journalError;
    if (!RollBackPlainHotJournal(path, journalError) || !CheckpointPlainWal(path, journalError)) {
        ReportError(database.get(), FormatMessage(104, {journalError}));
        return nullptr;
    }
    // A plain file is told by its header and its schema, never by whether the
    // key fails on it: some settings read a plain file as a keyed one.
    if (plainHeader && ReadsAsPlainDatabase(path)) {
        if (plainUse == PlainFileUse::AsItIs) {
            database->m_bUseKey = 0;
            database->m_bAsItIs = 1;
            return database;
        }
        // EncryptDatabase has said why a file stays plain (read-only, no
        // room, a copy that does not read back, locked); handing it out would
        // make every later keyed operation fail.
        if (!database->EncryptDatabase(encryptionProgress))
            return nullptr;
        database->m_bUseKey = 1;
        return database;
    }
    if (database->ProbeKey()) {
        ReportError(database.get(), notADatabase);
        ShowMessageBox(QStringLiteral("Invalid Database!\r\n") + path);
        return nullptr;
    }
    database->m_bUseKey = 1;
    if (create && !database->CreateDatabase(path))
        return nullptr;
    return database;
}
