#include "db/CheckConnection.h"

#include "db/CheckFunctions.h"
#include "db/CipherProbe.h"
#include "db/CipherSettings.h"
#include "db/DatabaseFiles.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "platform/Sha256Stream.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace
{
QString Reason(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// What an immutable reading of the file would miss: committed pages still in
// its write-ahead log, or a hot journal of a writer that died.
QString UnseenChanges(const QString& path)
{
    const DatabaseFiles files = FilesOfDatabase(path);
    for (const QString& companion : {files.wal, files.journal}) {
        if (QFileInfo(companion).size() > 0)
            return QStringLiteral("changes beside it in %1 that are not in the file yet (open it once with the 2021 "
                                  "edition or run the migration again first)")
                .arg(QFileInfo(companion).fileName());
    }
    return QString();
}
} // namespace

CCheckConnection::~CCheckConnection()
{
    sqlite3_close(m_pDb);
}

bool CCheckConnection::Open(QString& error)
{
    // One thread at a time: SQLite's own lock around every call, a quarter of
    // a check's work (a few calls per column of every row), is not needed.
    if (sqlite3_open_v2(":memory:", &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = Reason(m_pDb);
        return false;
    }
    const CipherSettings& settings = CurrentCipherSettings();
    if (!settings.problem.isEmpty()) {
        error = settings.problem;
        return false;
    }
    // Attached files take the connection's cipher settings.
    error = ConfigureCipher(m_pDb, ConfiguredScheme());
    if (!error.isEmpty())
        return false;
    // A sort that outgrows the capped cache (1 MiB: more is no faster) spills
    // into the system's temporary folder, never beside the checked files.
    if (RegisterCheckFunctions(m_pDb) != SQLITE_OK ||
        sqlite3_exec(m_pDb, "PRAGMA temp_store=FILE; PRAGMA cache_size=-1024;", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        error = Reason(m_pDb);
        return false;
    }
    return true;
}

bool CCheckConnection::Attach(const QString& path, const QString& schema, QString& error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("no such file");
        return false;
    }
    const FileReading reading = ReadAsItIs(path);
    if (reading == FileReading::Neither) {
        error = info.isFile() && info.size() > 0
                    ? QStringLiteral("reads neither plain nor with the configured [database] settings")
                    : QStringLiteral("not a database (an empty file or no regular file)");
        return false;
    }
    error = UnseenChanges(path);
    if (!error.isEmpty())
        return false;
    // The cipher and its parameters travel in the file's URI, as the library
    // reads them for an attached file, the key as hexadecimal digits.
    QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
    if (reading == FileReading::WithConfiguredKey) {
        const CipherSettings& settings = CurrentCipherSettings();
        uri += "&cipher=" + QUrl::toPercentEncoding(QString::fromLatin1(settings.cipher));
        for (const CipherParameter& parameter : settings.parameters)
            uri += '&' + QUrl::toPercentEncoding(QString::fromLatin1(parameter.name)) + '=' +
                   QUrl::toPercentEncoding(QString::fromLatin1(parameter.value));
        uri += "&hexkey=" + settings.key.toHex();
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = ToUtf8(QStringLiteral("ATTACH ?1 AS ") + SqlIdentifier(schema) + QStringLiteral(";"));
    int code = sqlite3_prepare_v2(m_pDb, sql.constData(), -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, uri.constData(), static_cast<int>(uri.size()), SQLITE_TRANSIENT);
        code = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (code != SQLITE_DONE) {
        error = Reason(m_pDb);
        return false;
    }
    QString readError;
    Number(QStringLiteral("select count(*) from ") + SqlIdentifier(schema) + QStringLiteral(".sqlite_master;"),
           0,
           readError);
    error = readError;
    if (!error.isEmpty())
        return false;
    // The check reads each table once in order: a small cache serves it as
    // well as a large one, and keeps memory flat with many connections.
    if (sqlite3_exec(
            m_pDb,
            ToUtf8(QStringLiteral("PRAGMA ") + SqlIdentifier(schema) + QStringLiteral(".cache_size=-512;")).constData(),
            nullptr,
            nullptr,
            nullptr) != SQLITE_OK) {
        error = Reason(m_pDb);
        return false;
    }
    return true;
}

std::unique_ptr<CCheckCursor> CCheckConnection::Query(const QString& sql, QString& error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_pDb, ToUtf8(sql).constData(), -1, &statement, nullptr) != SQLITE_OK) {
        error = Reason(m_pDb);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<CCheckCursor>(statement);
}

qint64 CCheckConnection::Number(const QString& sql, qint64 fallback, QString& error)
{
    const std::unique_ptr<CCheckCursor> cursor = Query(sql, error);
    if (!cursor)
        return fallback;
    if (cursor->Next())
        return cursor->Int(0);
    error = cursor->Error();
    return fallback;
}

QByteArray CCheckConnection::Sha256OfLines(const QString& sql, QString& error)
{
    const std::unique_ptr<CCheckCursor> cursor = Query(sql, error);
    if (!cursor)
        return QByteArray();
    CSha256Stream hash;
    while (cursor->Next()) {
        const std::string_view line = cursor->Text(0);
        hash.Add(line.data(), line.size());
        hash.Add("\n", 1);
    }
    error = cursor->Error();
    return error.isEmpty() ? hash.HexDigest() : QByteArray();
}

bool CCheckConnection::HasTable(const QString& schema, const QString& table)
{
    QString error;
    return Number(QStringLiteral("select count(*) from ") + SqlIdentifier(schema) +
                      QStringLiteral(".sqlite_master where type = 'table' and name = ") + SqlLiteral(table) +
                      QStringLiteral(" collate nocase;"),
                  0,
                  error) > 0;
}

QStringList CCheckConnection::Columns(const QString& schema, const QString& table)
{
    QStringList names;
    QString error;
    const std::unique_ptr<CCheckCursor> cursor =
        Query(QStringLiteral("select name from pragma_table_info(") + SqlLiteral(table) + QStringLiteral(", ") +
                  SqlLiteral(schema) + QStringLiteral(");"),
              error);
    while (cursor && cursor->Next()) {
        const std::string_view name = cursor->Text(0);
        names.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    return names;
}

QString CCheckConnection::SqliteVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

QString CCheckConnection::CipherLibraryVersion()
{
    return QStringLiteral(SQLITE3MC_VERSION_STRING);
}
