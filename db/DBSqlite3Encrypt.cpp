#include "db/DBSqlite3.h"

#include "db/CipherSettings.h"
#include "db/DatabaseFiles.h"
#include "db/PinyinCollation.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "messages/Messages.h"
#include "platform/FileOps.h"
#include "platform/NativePath.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>

// The in-place encryption of a plain file: copied, the copy re-keyed, then
// renamed over the original.
namespace
{
const char16_t* Utf16Path(const QString& path)
{
    return reinterpret_cast<const char16_t*>(path.utf16());
}

// The text of a call's failure `code` on `db`: the connection's message, or
// the code's own text when the call did not leave its failure on the
// connection (sqlite3_rekey does not), whose message would say "not an error".
QString FailureText(sqlite3* db, int code)
{
    return sqlite3_errcode(db) != SQLITE_OK ? CDBSqlite3::ErrorText16(db) : QString::fromUtf8(sqlite3_errstr(code));
}

// Where a file is encrypted as a copy: beside it, under a short name, since
// the file's own name with a suffix (and SQLite's "-journal" after that) can
// pass the 255-byte limit of a file name. The name follows from the file's,
// so that a copy left by a killed run is found and removed by the next.
QString EncryptionCopyPath(const QString& path)
{
    const QFileInfo file(path);
    const QByteArray digest = QCryptographicHash::hash(file.fileName().toUtf8(), QCryptographicHash::Sha256);
    return file.path() + QStringLiteral("/carrowick-") + QString::fromLatin1(digest.toHex().left(16)) +
           QStringLiteral(".encrypting");
}

// Removes the encryption's copy with whatever SQLite kept beside it.
void RemoveEncryptionCopy(const QString& copy)
{
    const DatabaseFiles files = FilesOfDatabase(copy);
    for (const QString& file : {files.journal, files.wal, files.walIndex, files.file})
        RemoveFileIfExists(file);
}

// The first column of every row of `sql`, as texts; SQLite's code.
int QueryColumn(sqlite3* db, const QByteArray& sql, QStringList& values)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
            values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// What a database holds, in a form two files can be compared by: each row of
// its schema, then each table's name with its row count. SQLite's code.
int ReadContents(sqlite3* db, QStringList& contents)
{
    // A count may scan an index in the "pinyin" order, which SQLite cannot
    // prepare without the collation.
    RegisterPinyinCollation(db);
    QStringList tables;
    int code = QueryColumn(db,
                           "select type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') "
                           "from sqlite_master order by type, name;",
                           contents);
    // A virtual table needs its module to be counted.
    if (code == SQLITE_OK)
        code = QueryColumn(db,
                           "select name from sqlite_master where type = 'table' and "
                           "coalesce(sql, '') not like 'create virtual%' order by name;",
                           tables);
    for (const QString& table : std::as_const(tables)) {
        QStringList count;
        if (code == SQLITE_OK)
            code = QueryColumn(db, ToUtf8(QStringLiteral("select count(*) from ") + SqlIdentifier(table)), count);
        contents.append(table + QLatin1Char(' ') + count.value(0));
    }
    return code;
}

// Opens `copy` on a connection of its own under the configured settings and
// compares what it holds with `expected`; an empty text when they are equal,
// else what went wrong.
QString ReadsBackUnderSettings(const QString& copy, const QStringList& expected)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open16(Utf16Path(copy), &db);
    QString problem;
    if (code == SQLITE_OK)
        code = KeyConnection(db, problem);
    QStringList contents;
    if (code == SQLITE_OK)
        code = ReadContents(db, contents);
    if (problem.isEmpty() && code != SQLITE_OK)
        problem = FailureText(db, code);
    sqlite3_close_v2(db);
    const QString prefix = QStringLiteral("the encrypted copy does not open again under the configured settings: ");
    if (!problem.isEmpty())
        return prefix + problem;
    if (contents != expected)
        return prefix + QStringLiteral("it reads back other tables or row counts than the plain file");
    return QString();
}

// Row callback of "PRAGMA wal_checkpoint": keeps its first column, 1 when
// another connection kept the checkpoint from finishing.
int KeepCheckpointBusy(void* busy, int columns, char** values, char**)
{
    *static_cast<bool*>(busy) = columns > 0 && values[0] && values[0][0] == '1';
    return 0;
}
} // namespace

int CDBSqlite3::EncryptDatabase(const std::function<void(int percent)>& progress)
{
    // Nothing is written before the copy is known to fit beside the file.
    const QString problem = InPlaceEncryptionProblem(m_strPath);
    if (!problem.isEmpty()) {
        ReportError(this, FormatMessage(104, {problem}));
        return 0;
    }
    // The file keeps its journal mode: it stays byte for byte as it is unless
    // the encrypted copy replaces it.
    m_bAsItIs = 1;
    const int opened = Open();
    m_bAsItIs = 0;
    if (!opened)
        return 0;
    // Bring the write-ahead log into the main file: the copy below takes the
    // main file alone. The journal mode stays: leaving WAL mode takes a
    // rollback journal named after the file, which a name near the 255-byte
    // limit cannot have.
    // Another connection in the middle of a transaction keeps the checkpoint
    // from finishing; it gets the same waits as a busy statement.
    bool busy = false;
    bool checkpointed = true;
    for (int attempt = 1; checkpointed && attempt <= kBusyAttempts; ++attempt) {
        checkpointed = Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"), KeepCheckpointBusy, &busy) != -1;
        if (!busy)
            break;
        BusyWait();
    }
    Close(1);
    if (!checkpointed)
        return 0;
    if (busy) {
        ReportError(this, FormatMessage(104, {QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY))}));
        return 0;
    }

    // The user's file is never rewritten in place: a re-key killed midway
    // would leave it half encrypted for good. The copy is encrypted and then
    // renamed over the original in one step.
    const QString copy = EncryptionCopyPath(m_strPath);
    RemoveEncryptionCopy(copy);
    // Told only when the share changes: a large file passes thousands of chunks.
    int told = -2;
    const auto tell = [&progress, &told](int percent) {
        if (progress && percent != told)
            progress(percent);
        told = percent;
    };
    const auto copied = [&tell](qint64 done, qint64 total) {
        tell(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    };
    if (!CopyFileContents(m_strPath, copy, copied)) {
        // A folder without the room for the copy is told as a full disk.
        const qint64 available = AvailableBytes(QFileInfo(copy).absolutePath());
        const bool full = available >= 0 && available + QFileInfo(copy).size() < QFileInfo(m_strPath).size();
        RemoveFileIfExists(copy);
        ReportError(this,
                    FormatMessage(104, {full ? DiskFullText() : QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN))}));
        return 0;
    }

    // The library re-keys outside WAL mode only. The copy goes back into WAL
    // mode before it takes the file's place, so that no keyed open has to
    // switch the file itself.
    tell(-1);
    sqlite3* db = nullptr;
    const QString copyForSqlite = SystemFilePath(copy);
    int code = sqlite3_open16(Utf16Path(copyForSqlite), &db);
    QStringList plainContents;
    if (code == SQLITE_OK)
        code = ReadContents(db, plainContents);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    QString keyProblem;
    if (code == SQLITE_OK)
        code = RekeyConnection(db, keyProblem);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "select * from sqlite_master", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    QString engineText = !keyProblem.isEmpty() ? keyProblem : code == SQLITE_OK ? QString() : FailureText(db, code);
    sqlite3_close_v2(db);
    // The connection that wrote the copy reads it with what it holds in
    // memory; only a connection of its own shows whether the settings open
    // the file again (a salt the file does not keep, say).
    if (code == SQLITE_OK) {
        engineText = ReadsBackUnderSettings(copyForSqlite, plainContents);
        if (!engineText.isEmpty())
            code = SQLITE_NOTADB;
    }

    if (code == SQLITE_OK && ReplaceFileAtomically(copy, m_strPath)) {
        // A log that SQLite could not remove when it closed the copy belongs
        // to no file now.
        RemoveEncryptionCopy(copy);
        m_bUseKey = 1;
        return 1;
    }
    RemoveEncryptionCopy(copy);
    const QString reason = code == SQLITE_OK ? QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR)) : engineText;
    ReportError(this, FormatMessage(104, {reason}));
    return 0;
}
