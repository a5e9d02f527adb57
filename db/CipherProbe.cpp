#include "db/CipherProbe.h"

#include "db/DatabaseFiles.h"
#include "platform/NativePath.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace
{
// One form of a cipher the probe knows. Forms that encrypt the whole first
// page cannot read the page size from the file: the library assumes
// `pageSize` for them unless legacy_page_size says otherwise.
struct KnownForm
{
    const char* cipher;
    const char* legacy; // the value of "legacy"; nullptr: the library's default
    int pageSize;       // 0: the page size is read from the file
};

constexpr KnownForm kForms[] = {
    {"aes128cbc", nullptr, 0},
    {"aes256cbc", nullptr, 0},
    {"chacha20", nullptr, 0},
    {"sqlcipher", nullptr, 0},
    {"rc4", nullptr, 4096},
    {"ascon128", nullptr, 0},
    {"aegis", nullptr, 0},
    {"sqlcipher", "4", 4096},
    {"sqlcipher", "3", 1024},
    {"sqlcipher", "2", 1024},
    {"sqlcipher", "1", 1024},
    {"aes128cbc", "1", 4096},
    {"aes256cbc", "1", 4096},
    {"chacha20", "1", 4096},
};

constexpr int kPageSizes[] = {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

// AEGIS keeps no trace of its algorithm in the file; the default one is
// among the forms above.
constexpr int kAegisAlgorithms[] = {1, 2, 3, 5, 6};

CipherScheme SchemeOf(const KnownForm& form)
{
    CipherScheme scheme{form.cipher, {}};
    if (form.legacy)
        scheme.parameters.append(CipherParameter{"legacy", form.legacy});
    return scheme;
}

// The URI that opens the file at `absolutePath` as it is: immutable=1, so no
// lock, no journal, no write-ahead log (see the header). A path that the
// system takes only in its long form goes into the URI in that form, every
// character that a URI reserves percent-encoded.
QByteArray ImmutableUri(const QString& absolutePath)
{
    const QString system = SystemFilePath(absolutePath);
    if (system != QDir::toNativeSeparators(absolutePath))
        return "file:" + QUrl::toPercentEncoding(system, "\\:") + "?immutable=1";
    return QUrl::fromLocalFile(absolutePath).toEncoded() + "?immutable=1";
}

// SQLite's answer to reading the schema of `uri` under `scheme` (nullptr:
// without a key; `configured`: the configured settings, with the key they
// derived before), with its error text.
int TryScheme(const QByteArray& uri, const CipherScheme* scheme, QString& error, bool configured = false)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    QString problem;
    if (code == SQLITE_OK && configured)
        code = KeyConnection(db, problem);
    else if (code == SQLITE_OK && scheme)
        code = KeyConnection(db, *scheme, problem);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    error = !problem.isEmpty() ? problem : QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    sqlite3_close(db);
    return code;
}

// Whether bytes 16..23 of the file hold SQLite's header in the clear, as
// every form but the legacy ones leaves them: the library reads a legacy
// file under the newer form too, but would then write it in a form its old
// readers cannot read, so each form is only tried on files of its kind.
bool HeaderInTheClear(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(24);
    if (head.size() < 24)
        return false;
    const auto byte = [&](int i) { return static_cast<unsigned char>(head.at(i)); };
    const int pageSize = (byte(16) << 8) | (byte(17) << 16);
    return pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 && byte(21) == 0x40 &&
           byte(22) == 0x20 && byte(23) == 0x20;
}

bool KeepsHeaderInTheClear(const CipherScheme& scheme)
{
    if (scheme.cipher.compare("rc4", Qt::CaseInsensitive) == 0)
        return false;
    bool legacy = false;
    for (const CipherParameter& parameter : scheme.parameters) {
        // A plain header of 24 bytes or more shows bytes 16..23 whatever the form.
        if (parameter.name.compare("plaintext_header_size", Qt::CaseInsensitive) == 0 && parameter.value.toInt() >= 24)
            return true;
        if (parameter.name.compare("legacy", Qt::CaseInsensitive) == 0 && parameter.value != "0")
            legacy = true;
    }
    return !legacy;
}

bool SameScheme(const CipherScheme& a, const CipherScheme& b)
{
    return CipherSchemeLines(a)
               .join(QLatin1Char('\n'))
               .compare(CipherSchemeLines(b).join(QLatin1Char('\n')), Qt::CaseInsensitive) == 0;
}
} // namespace

QList<CipherScheme> KnownCipherSchemes()
{
    QList<CipherScheme> schemes;
    for (const KnownForm& form : kForms)
        schemes.append(SchemeOf(form));
    for (const KnownForm& form : kForms) {
        if (form.pageSize == 0)
            continue;
        for (const int pageSize : kPageSizes) {
            if (pageSize == form.pageSize)
                continue;
            CipherScheme scheme = SchemeOf(form);
            scheme.parameters.append(CipherParameter{"legacy_page_size", QByteArray::number(pageSize)});
            schemes.append(scheme);
        }
    }
    for (const int algorithm : kAegisAlgorithms)
        schemes.append(CipherScheme{"aegis", {CipherParameter{"algorithm", QByteArray::number(algorithm)}}});
    return schemes;
}

CipherProbeResult ProbeCipher(const QString& path)
{
    CipherProbeResult result;
    const QFileInfo info(path);
    // A FIFO or a device would block the open or never end the read.
    if (!info.exists() || !info.isFile()) {
        result.outcome = CipherProbeResult::Outcome::Unreadable;
        result.error = info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file");
        return result;
    }
    if (info.size() > 0 && info.size() < kSqliteHeaderBytes) {
        result.outcome = CipherProbeResult::Outcome::Unreadable;
        result.error = QStringLiteral("file is not a database: it is shorter than the 100-byte database header");
        return result;
    }
    if (info.size() == 0) {
        // A database in WAL mode that was never checkpointed holds everything
        // in its log, which an immutable open does not read.
        result.outcome = CipherProbeResult::Outcome::Unreadable;
        result.error = QFileInfo(FilesOfDatabase(path).wal).size() > 0
                           ? QStringLiteral("the file is empty: its contents are still in its write-ahead log "
                                            "(-wal), which the probe does not read")
                           : QStringLiteral("the file is empty: every scheme would open it");
        return result;
    }
    const QByteArray uri = ImmutableUri(info.absoluteFilePath());

    // SQLite would take a file without its magic string for an empty
    // database: such a file is no plain one.
    QString plainError;
    const int plainCode = HasPlainSqliteHeader(path) ? TryScheme(uri, nullptr, plainError) : SQLITE_NOTADB;
    if (plainCode == SQLITE_OK) {
        result.outcome = CipherProbeResult::Outcome::Plain;
        return result;
    }

    QList<CipherScheme> schemes;
    const CipherSettings& settings = CurrentCipherSettings();
    const CipherScheme configured = ConfiguredScheme();
    if (settings.problem.isEmpty() && KeyDerivationSeconds() <= kProbeDerivationLimitSeconds)
        schemes.append(configured);
    for (const CipherScheme& scheme : KnownCipherSchemes()) {
        if (!SameScheme(scheme, configured))
            schemes.append(scheme);
    }
    const bool clear = HeaderInTheClear(path);
    for (const CipherScheme& scheme : schemes) {
        if (KeepsHeaderInTheClear(scheme) != clear)
            continue;
        QString error;
        if (TryScheme(uri, &scheme, error) == SQLITE_OK) {
            result.outcome = CipherProbeResult::Outcome::Matched;
            result.scheme = scheme;
            return result;
        }
    }
    // A file SQLite could not read at all (unreadable, damaged) is not one
    // that merely refuses this key.
    if (plainCode != SQLITE_NOTADB) {
        result.outcome = CipherProbeResult::Outcome::Unreadable;
        result.error = plainError;
    }
    return result;
}

bool HasPlainSqliteHeader(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() >= kSqliteHeaderBytes &&
           file.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool ReadsAsPlainDatabase(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !HasPlainSqliteHeader(path))
        return false;
    QString error;
    return TryScheme(ImmutableUri(info.absoluteFilePath()), nullptr, error) == SQLITE_OK;
}

FileReading ReadAsItIs(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < kSqliteHeaderBytes)
        return FileReading::Neither;
    if (ReadsAsPlainDatabase(path))
        return FileReading::Plain;
    const QByteArray uri = ImmutableUri(info.absoluteFilePath());
    QString error;
    const CipherSettings& settings = CurrentCipherSettings();
    const CipherScheme configured = ConfiguredScheme();
    if (settings.problem.isEmpty() && TryScheme(uri, &configured, error, true) == SQLITE_OK)
        return FileReading::WithConfiguredKey;
    return FileReading::Neither;
}
