#pragma once

#include "db/CipherSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the cipher probe found out about one file.
struct CipherProbeResult
{
    enum class Outcome
    {
        Matched,    // `scheme` opens the file with the configured key
        Plain,      // the file is an unencrypted SQLite database
        NoMatch,    // no scheme the probe knows opens it with this key
        Unreadable, // the file could not be probed; `error` says why
    };

    Outcome outcome = Outcome::NoMatch;
    CipherScheme scheme; // Matched: the scheme that opened the file
    QString error;       // Unreadable: the reason
};

// The schemes the probe tries after the configured one, in this order: each
// cipher of the library with its default parameters, then the legacy forms
// (SQLCipher 4 to 1, the first wxSQLite3 AES formats, sqleet), then the
// legacy forms under every other page size, then the other AEGIS algorithms.
QList<CipherScheme> KnownCipherSchemes();

// A configured scheme whose key derivation would take longer than this is
// not tried by the probe.
constexpr double kProbeDerivationLimitSeconds = 300;

// Finds how the file at `path` is encrypted: first whether it is plain, then
// whether the configured scheme opens it with the configured key (unless one
// derivation would take longer than kProbeDerivationLimitSeconds), then each of
// KnownCipherSchemes(); the first that reads the schema wins. Legacy forms,
// which encrypt the whole first page, are tried only on files whose header
// bytes 16..23 are not in the clear, the other forms only on files where they
// are: the library would read an old file under a newer form too, but then
// write it in a form the old readers cannot read. The file is only
// ever read: SQLite opens it read-only and immutable, so it takes no lock and
// never looks at, rolls back, deletes or creates a journal, write-ahead log or
// shared-memory file beside it. Any thread; it can take a few seconds, as every
// attempt derives the key anew.
CipherProbeResult ProbeCipher(const QString& path);

// SQLite's database header is 100 bytes; no database file is shorter.
constexpr qint64 kSqliteHeaderBytes = 100;

// Whether the file is at least a header long and starts with SQLite's magic
// string, as every plain database does and no fully encrypted one can.
bool HasPlainSqliteHeader(const QString& path);

// Whether the file is a plain database that reads without a key, tried as the
// probe tries (read only, immutable): a plain header and a readable schema.
bool ReadsAsPlainDatabase(const QString& path);

// How the file at `path` reads as it is now, tried as the probe tries (read
// only, immutable, nothing beside the file looked at): without a key, or with
// the configured key. Neither for a missing, non-regular or too short file, and
// Plain only for a file with a plain header. Any thread.
enum class FileReading
{
    Plain,
    WithConfiguredKey,
    Neither,
};
FileReading ReadAsItIs(const QString& path);
