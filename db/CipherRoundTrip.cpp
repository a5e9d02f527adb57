#include "db/CipherRoundTrip.h"

#include "db/CipherSettings.h"
#include "db/Utf8.h"

#include <QFile>

#include <sqlite3.h>

namespace
{
// Opens `path` (read-write, created when missing) keyed with `key` under
// `scheme` (no key when empty) and runs `sql`; `out` gets the first column
// of the last row. SQLite's code.
int Run(const QString& path, const CipherScheme& scheme, const QByteArray& key, const char* sql, QByteArray& out)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(ToUtf8(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code == SQLITE_OK && !key.isEmpty()) {
        if (!ConfigureCipher(db, scheme).isEmpty())
            code = SQLITE_MISUSE;
        else
            code = sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    }
    if (code == SQLITE_OK)
        code = sqlite3_exec(
            db,
            sql,
            [](void* context, int, char** values, char**) {
                *static_cast<QByteArray*>(context) = values[0] ? QByteArray(values[0]) : QByteArray();
                return 0;
            },
            &out,
            nullptr);
    sqlite3_close(db);
    return code;
}
} // namespace

QStringList SupportedCipherNames()
{
    return {QStringLiteral("aes128cbc"),
            QStringLiteral("aes256cbc"),
            QStringLiteral("chacha20"),
            QStringLiteral("sqlcipher"),
            QStringLiteral("rc4"),
            QStringLiteral("ascon128"),
            QStringLiteral("aegis")};
}

QString CipherRoundTrip(const QString& path, const QByteArray& cipher)
{
    QFile::remove(path);
    const CipherScheme scheme{cipher, {}};
    const QByteArray& key = CurrentCipherSettings().key;
    const QByteArray other = key + "x";
    QByteArray out;
    QString problem;
    if (Run(path,
            scheme,
            key,
            "create table t (id integer primary key, text); insert into t (text) values ('温度 25.1'); select text "
            "from t;",
            out) != SQLITE_OK)
        problem = QStringLiteral("cannot write an encrypted file");
    else if (out = QByteArray();
             Run(path, scheme, key, "select text from t;", out) != SQLITE_OK || out != QByteArray("温度 25.1"))
        problem = QStringLiteral("the file does not read back with the key");
    else if (Run(path, scheme, QByteArray(), "select count(*) from sqlite_master;", out) != SQLITE_NOTADB)
        problem = QStringLiteral("the file reads without a key");
    else if (Run(path, scheme, other, "select count(*) from sqlite_master;", out) != SQLITE_NOTADB)
        problem = QStringLiteral("the file reads with another key");
    QFile::remove(path);
    return problem;
}
