#pragma once

#include "db/DBOperator.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class CCheckpointer;

// The SQLite implementation of CDBOperator. The connection opens on demand,
// with the database key, "PRAGMA encoding='UTF-8';", "PRAGMA journal_mode=WAL"
// and the "pinyin" collation, and stays open until Close or destruction.
class CDBSqlite3 : public CDBOperator
{
public:
    CDBSqlite3(void* context, const QString& path);
    ~CDBSqlite3() override;

    int Open() override;
    void Close(int unused) override;
    int CreateDatabase(const QString& path) override;
    int QueryRows(const QString& sql, CellCallback callback) override;
    int ExecuteBlob(const QString& sql, int count, const int* sizes, const char* const* names, ...) override;
    int GetTable(const QString& sql, TableCallback callback) override;
    int OpenRecordset(const QString& sql, RecordsetPtr& recordset) override;
    int Execute(const QString& sql, RowCallback callback = nullptr, void* argument = nullptr) override;
    void ListTables(const QString& condition, RecordsetPtr& recordset) override;
    int CheckTable(const QString& table,
                   int create,
                   int columnCount,
                   const char* const* columns,
                   const int* types,
                   int idColumn,
                   int keyCount,
                   ...) override;
    QString GetColumnNames(const QString& table, const QString& createSql) override;
    int BeginTrans() override;
    int CommitTrans() override;
    int RollbackTrans() override;
    int GetChanges() override;
    int PrepareStatement(const QString& sql) override;
    int ExecutePrepared(int statement, const struct_bound_value* values, int columns, int rows) override;
    void ReleaseStatement(int statement) override;
    int ExecuteStreamed(int statement, int columns, IBoundRows& rows) override;
    std::unique_ptr<CDBOperator> OpenSecondConnection(bool readOnly) override;
    void SetCheckpointAside(bool on) override;

    // Factory helpers. ProbeKey: does the file refuse the current key setting
    // (SQLITE_NOTADB)? Shows nothing.
    bool ProbeKey();
    // Encrypts a plain file with the database key; 1 on success, 0 on failure
    // (reported). Crash-safe: the file is encrypted as a copy that is renamed
    // into place, so it is always either the whole plain file or the whole
    // encrypted one. The copy replaces the file only once a connection of its
    // own has opened it under the configured settings and read the same
    // schema and row counts as the plain file has. `progress` hears the share
    // of the copy done (0 to 100) and then -1 while the copy is encrypted,
    // which takes a time not known.
    int EncryptDatabase(const std::function<void(int percent)>& progress = {});

    // The connection's last error message, as SQLite gives it in UTF-16.
    static QString ErrorText16(sqlite3* db);

    int m_bUseKey;     // Open hands the database key to SQLite
    int m_bAsItIs;     // a plain file used as it is: no key, its journal mode left alone
    sqlite3* m_db;     // the open connection, nullptr while closed
    int m_nLastResult; // SQLite result code of the last Execute, its COMMIT included
    bool m_bReadOnly;  // Open opens the file for reading only

    // The rows that the table of rows hands while ExecuteStreamed runs, and
    // their number of values; for the table's methods.
    IBoundRows* m_pStreamRows = nullptr;
    int m_nStreamColumns = 0;
    qint64 m_nStreamRowsHanded = 0;

private:
    // Tries of a statement that finds the database busy, with BusyWait between them.
    static constexpr int kBusyAttempts = 5;

    void ReportLastError(int messageId);
    // Steps a bound statement to its end, waiting out a busy database as
    // Execute does, and resets it; SQLite's code.
    int StepToEnd(sqlite3_stmt* statement);
    // The compiled statement of a handle, or nullptr.
    sqlite3_stmt* Compiled(int statement) const;
    // Commits the open transaction, telling a failure (reported); SQLite's code.
    int CommitReported();
    // Refuses a batch whose statement or row shape is not usable: reports
    // the misuse and ends the transaction the batch was to run in; -1.
    int RefuseBatch();
    // Keeps a batch's result code; on failure rolls back the transaction the
    // batch opened. 0, or -1 on failure.
    int EndBatch(int code, bool ownTransaction);
    // Flushes the write-ahead log to the disk, so that every commit in it
    // survives a power cut; SQLite's code (a failure reported).
    int FlushLog();
    // The write-ahead log's hook: the test's commit hook, then the checkpointer.
    static int OnLogCommitted(void* self, sqlite3* db, const char* schema, int pages);
    // Sets the log's hook or SQLite's own checkpoints, as the test hook and
    // the checkpointer need.
    void SetLogHook();

    std::vector<sqlite3_stmt*> m_statements; // prepared statements by handle - 1; nullptr once released or closed
    std::unique_ptr<CCheckpointer> m_pCheckpointer; // while checkpoints are done aside
};

// What the factory does with a plain (unencrypted) SQLite file.
enum class PlainFileUse
{
    Encrypt, // encrypted in place with the database key
    Refuse,  // refused silently, the file left as it is
    AsItIs,  // used without the key, the file left plain
};

// OpenDatabase's flags by name, so that a call says what it asks for.
constexpr bool kCreateWhenMissing = true; // createWhenMissing
constexpr bool kMustExist = false;
constexpr bool kSkipExistenceCheck = true; // skipExistenceCheck
constexpr bool kCheckExistence = false;
constexpr bool kShowMessage = true; // showMessage
constexpr bool kNoMessage = false;

// Makes the database object for a file. Returns nullptr when the file is
// missing and may not be created (message 105 in a box when `showMessage`),
// when its name does not end in ".db3" or ".gdb" (silently), when the library
// refuses the configured cipher settings (message 102 in a box, before the file
// is touched), when it is no database (shorter than the header, or neither
// plain nor open with the key: reported), when a plain file cannot be
// encrypted (reported: no room beside it, read-only, the encrypted copy does
// not read back), or when the journal of an interrupted transaction beside a
// plain file cannot be rolled back (reported, the file left untouched). A
// plain SQLite file is one with SQLite's header that reads without a key; it
// is taken from its committed state and then used as `plainUse` says. `encryptionProgress` is told how far that
// encryption is, as EncryptDatabase tells it.
std::unique_ptr<CDBOperator> OpenDatabase(void* context,
                                          const QString& path,
                                          bool createWhenMissing,
                                          bool skipExistenceCheck,
                                          bool showMessage,
                                          PlainFileUse plainUse = PlainFileUse::Encrypt,
                                          const std::function<void(int percent)>& encryptionProgress = {});

// Why a plain file cannot be encrypted in place now, or an empty text: the
// encryption writes a whole copy beside it and a rollback journal of that
// copy, so the file and its folder must be writable and the folder must have
// room for twice the file. Reads only.
QString InPlaceEncryptionProblem(const QString& path);

// Whether the encryption library takes the configured cipher settings; when it
// refuses them, shows message 102 with its reason in a message box (not
// through ReportError). Any thread.
bool CheckCipherSettings();

// Reports on `db`, by its report mode, what Execute reports when a row
// callback stops its query.
void ReportStoppedQuery(const CDBOperator& db);

// SQLite's text for a file system that is full, as the reports of a run on
// it carry it. Any thread.
QString DiskFullText();

// Whether a report of the database layer tells of a file system without room:
// a full disk, or no room beside a plain file for its encryption. Any thread.
bool TellsOfNoRoom(const QString& text);

// Waits about one second (until the calendar clock shows the next whole
// second), dispatching the calling thread's events.
void BusyWait();

// Replaces BusyWait's wait (tests); an empty function restores it.
void SetBusyWaitForTests(std::function<void()> wait);
std::function<void()> BusyWaitForTests();

// Calls `hook` with the database object's path each time a transaction is
// about to commit (`committed` false) and once it has committed (true), on the
// connections that Open makes while a hook is set, so that a test can stop a
// process just before or just after a chosen commit (tests only; an empty
// function removes it).
void SetCommitHookForTests(std::function<void(const QString& path, bool committed)> hook);
std::function<void(const QString& path, bool committed)> CommitHookForTests();
