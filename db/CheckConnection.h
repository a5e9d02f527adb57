#pragma once

#include "db/CheckCursor.h"

#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;

// One connection over the files of a migration, for checking what it left:
// each file is attached under a schema name of its own, read-only and
// immutable (no lock is taken, and no journal, write-ahead log or
// shared-memory file is made, rolled back or removed), plain or with the
// configured key as it reads now; nothing is ever written or encrypted. The
// check's own SQL functions (CheckFunctions.h) are registered. One thread at
// a time; errors are returned as texts, nothing is shown.
class CCheckConnection
{
public:
    CCheckConnection() = default;
    ~CCheckConnection();
    CCheckConnection(const CCheckConnection&) = delete;
    CCheckConnection& operator=(const CCheckConnection&) = delete;

    // Opens the connection; false with the reason in `error`.
    bool Open(QString& error);

    // Attaches the file at `path` as `schema`. False with the reason in
    // `error` when it is missing, empty, reads neither plain nor with the
    // configured key, or has changes in a journal or write-ahead log beside
    // it that an immutable reading would not see.
    bool Attach(const QString& path, const QString& schema, QString& error);

    // A cursor over the rows of `sql`, or nullptr with SQLite's reason in
    // `error`.
    std::unique_ptr<CCheckCursor> Query(const QString& sql, QString& error);

    // The first column of the first row of `sql` as an integer; `fallback`
    // without a row or on a failure (then `error` is set).
    qint64 Number(const QString& sql, qint64 fallback, QString& error);

    // The SHA-256 (hexadecimal) of the first column of every row of `sql`,
    // each row followed by a line feed, as sqlite3 FILE "sql" | sha256sum
    // gives it; empty with the reason in `error` on a failure.
    QByteArray Sha256OfLines(const QString& sql, QString& error);

    // Whether `schema` holds a table of that name, compared as SQLite
    // compares names (without regard to ASCII case).
    bool HasTable(const QString& schema, const QString& table);

    // The column names of a table of `schema`, in their order.
    QStringList Columns(const QString& schema, const QString& table);

    // The versions of the SQLite library and of its encryption extension.
    static QString SqliteVersion();
    static QString CipherLibraryVersion();

private:
    sqlite3* m_pDb = nullptr;
};
