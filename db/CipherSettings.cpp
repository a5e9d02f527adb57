#include "db/CipherSettings.h"

#include "db/DerivedKeyExport.h"
#include "platform/AppDir.h"
#include "platform/IniReader.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <climits>

namespace
{
QMutex g_mutex;
bool g_bLoaded = false;
int g_nLoadedAtPathChange = 0; // ConfigIniPathChanges() when the settings were read
CipherSettings g_settings;
// The keys derived under the current settings, raw, by the salt of the file
// they open: deriving one can take a second or more, and a run opens the
// same files many times.
QMutex g_derivedMutex;
QHash<QByteArray, QByteArray> g_derivedKeys;
double g_nDerivationSeconds = -1; // estimated under the current settings; -1: not yet
std::atomic<int> g_nPassphraseKeyings{0};

const QString kSection = QStringLiteral("database");
const QString kKeySetting = QStringLiteral("DatabaseKey");
const QString kCipherSetting = QStringLiteral("Cipher");

// Every entry of the section but the key and the cipher, in file order. An
// empty value counts as unset, as it does for the key and the cipher.
QList<CipherParameter> ParametersOf(const CIniReader& ini)
{
    QList<CipherParameter> parameters;
    const QStringList lines = ini.GetSection(kSection).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (name.compare(kKeySetting, Qt::CaseInsensitive) == 0 ||
            name.compare(kCipherSetting, Qt::CaseInsensitive) == 0 || value.isEmpty())
            continue;
        parameters.append({name.toUtf8(), value.toUtf8()});
    }
    return parameters;
}

int ConfigValue(sqlite3* db, const QByteArray& cipher, const QByteArray& name, int value)
{
    return sqlite3mc_config_cipher(db, cipher.constData(), name.constData(), value);
}

// The library keeps a file's salt in its first 16 bytes; a plain header puts
// SQLite's own bytes there, and the salt would have to come with the key
// ("raw:" with key and salt) or from elsewhere. Without it a file encrypted so
// opens on the connection that wrote it and never again. SQLCipher's forms
// before 4 have no plain header, whatever the parameter says.
QString PlainHeaderProblem(sqlite3* db, const QByteArray& cipher, const QByteArray& key)
{
    const int header = ConfigValue(db, cipher, "plaintext_header_size", -1);
    if (header <= 0 || key.startsWith("raw:"))
        return QString();
    const int legacy = ConfigValue(db, cipher, "legacy", -1);
    if (cipher.compare("sqlcipher", Qt::CaseInsensitive) == 0 && legacy >= 1 && legacy < 4)
        return QString();
    return QStringLiteral("Value %1 for parameter 'plaintext_header_size' of cipher '%2' leaves the file no place for "
                          "its salt: a file encrypted with it could not be opened again")
        .arg(header)
        .arg(QString::fromUtf8(cipher));
}

// Tries the scheme on a connection of its own, so that a refused setting is
// known once, when the settings are read, and not first in the middle of a run.
QString SchemeProblem(const CipherScheme& scheme, const QByteArray& key)
{
    sqlite3* db = nullptr;
    QString problem;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        problem = ConfigureCipher(db, scheme);
        if (problem.isEmpty())
            problem = PlainHeaderProblem(db, scheme.cipher, key);
    }
    sqlite3_close(db);
    return problem;
}

void LoadLocked()
{
    g_nLoadedAtPathChange = ConfigIniPathChanges();
    const CIniReader ini(ConfigIniPath());
    // An empty setting counts as unset: an empty key would leave files plain.
    const auto setting = [&](const QString& key, const char* fallback) {
        const QString value = ini.GetValue(kSection, key, QString());
        return (value.isEmpty() ? QString::fromLatin1(fallback) : value).toUtf8();
    };
    g_settings.key = setting(kKeySetting, "Tq7+wLm3Rb9");
    g_settings.cipher = setting(kCipherSetting, "aes128cbc");
    g_settings.parameters = ParametersOf(ini);
    // A file whose text could not be read leaves no setting that can be
    // trusted: the key it holds is not the default's.
    g_settings.problem = !ini.Problem().isEmpty()
                             ? ini.Problem()
                             : SchemeProblem({g_settings.cipher, g_settings.parameters}, g_settings.key);
    g_bLoaded = true;
    QMutexLocker derived(&g_derivedMutex);
    g_derivedKeys.clear();
    g_nDerivationSeconds = -1;
}

QString Quoted(const QByteArray& text)
{
    return QLatin1Char('\'') + QString::fromUtf8(text) + QLatin1Char('\'');
}

// The library's answer to one parameter; the texts follow the library's own
// log lines for a refused value.
QString ConfigureParameter(sqlite3* db, const QByteArray& cipher, const CipherParameter& parameter)
{
    const QString where = QStringLiteral("parameter %1 of cipher %2").arg(Quoted(parameter.name), Quoted(cipher));
    // The library reads "default:", "min:" and "max:" in front of a name as
    // other requests than setting the value.
    if (parameter.name.contains(':') || ConfigValue(db, cipher, parameter.name, -1) < 0)
        return QStringLiteral("unknown ") + where;
    bool number = false;
    const qlonglong value = parameter.value.toLongLong(&number, 10);
    if (!number)
        return QStringLiteral("Value %1 for %2 is not a number").arg(Quoted(parameter.value), where);
    // -1 asks the library for the current value; no negative value is valid.
    if (value < 0 || value > INT_MAX || ConfigValue(db, cipher, parameter.name, static_cast<int>(value)) != value) {
        return QStringLiteral("Value %1 for %2 out of range [%3..%4]")
            .arg(QString::number(value),
                 where,
                 QString::number(ConfigValue(db, cipher, "min:" + parameter.name, -1)),
                 QString::number(ConfigValue(db, cipher, "max:" + parameter.name, -1)));
    }
    return QString();
}

// The page size of the connection's main file; 0 when it cannot be read.
int PageSize(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

// The salt the library reads from the first 16 bytes of the connection's
// file, or nothing: a file without them (new, empty) gets a salt of its own,
// and one that starts with SQLite's plain header has none.
QByteArray FileSalt(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name)
        return QByteArray();
    QFile file(QString::fromUtf8(name));
    const QByteArray salt = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
    if (salt.size() != 16 || salt == QByteArray("SQLite format 3\0", 16))
        return QByteArray();
    return salt;
}

QByteArray DerivedKey(const QByteArray& salt)
{
    QMutexLocker lock(&g_derivedMutex);
    return g_derivedKeys.value(salt);
}

// Keeps the key the connection derived for `salt` once the file has read
// with it, so that a wrong key is never kept.
void KeepDerivedKey(sqlite3* db, const QByteArray& salt)
{
    if (sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    unsigned char raw[80];
    const int length = CarrowickDerivedRawKey(db, raw, static_cast<int>(sizeof raw));
    if (length <= 0)
        return;
    QMutexLocker lock(&g_derivedMutex);
    g_derivedKeys.insert(salt, QByteArray(reinterpret_cast<const char*>(raw), length));
}
} // namespace

namespace
{
// The parameters that a key derivation's time grows with.
const QByteArray kCostParameters[] = {"kdf_iter", "fast_kdf_iter", "tcost", "mcost"};

// The seconds sqlite3_key takes under `scheme` on a new file in `folder`
// (the library derives the key when it is handed over); -1 when it fails.
double TimeDerivation(const QString& folder, const CipherScheme& scheme)
{
    static int files = 0;
    const QString path = folder + QStringLiteral("/derive-%1.db").arg(++files);
    sqlite3* db = nullptr;
    double seconds = -1;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK && ConfigureCipher(db, scheme).isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray& key = CurrentCipherSettings().key;
        if (sqlite3_key(db, key.constData(), static_cast<int>(key.size())) == SQLITE_OK)
            seconds = timer.nsecsElapsed() / 1e9;
    }
    sqlite3_close(db);
    return seconds;
}

CipherScheme WithParameter(CipherScheme scheme, const QByteArray& name, int value)
{
    scheme.parameters.removeIf(
        [&](const CipherParameter& parameter) { return parameter.name.compare(name, Qt::CaseInsensitive) == 0; });
    scheme.parameters.append({name, QByteArray::number(value)});
    return scheme;
}

// Times a derivation with every cost parameter at most at the library's
// default, then each parameter set higher at twice its default, and scales
// each one's share of the time to its configured value. Only settings beyond
// the defaults (which take well under a second) are timed at all.
double EstimateDerivationSeconds(const CipherScheme& scheme)
{
    sqlite3* db = nullptr;
    struct Cost
    {
        QByteArray name;
        qint64 value;
        int base;
    };
    QList<Cost> costs;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK && ConfigureCipher(db, scheme).isEmpty()) {
        for (const QByteArray& name : kCostParameters) {
            const int value = ConfigValue(db, scheme.cipher, name, -1);
            const int base = ConfigValue(db, scheme.cipher, "default:" + name, -1);
            if (value > 0 && base > 0 && value > base)
                costs.append({name, value, base});
        }
    }
    sqlite3_close(db);
    const QTemporaryDir folder;
    if (costs.isEmpty() || !folder.isValid())
        return 0;
    CipherScheme base = scheme;
    for (const Cost& cost : costs)
        base = WithParameter(base, cost.name, cost.base);
    const double baseSeconds = TimeDerivation(folder.path(), base);
    if (baseSeconds <= 0)
        return 0;
    double seconds = baseSeconds;
    for (const Cost& cost : costs) {
        const double doubled = TimeDerivation(folder.path(), WithParameter(base, cost.name, 2 * cost.base));
        const double perUnit = qMax(0.0, doubled - baseSeconds) / cost.base;
        seconds *= 1 + perUnit * static_cast<double>(cost.value - cost.base) / baseSeconds;
    }
    return seconds;
}
} // namespace

QStringList CipherSchemeLines(const CipherScheme& scheme)
{
    QStringList lines{QStringLiteral("Cipher=") + QString::fromUtf8(scheme.cipher)};
    for (const CipherParameter& parameter : scheme.parameters)
        lines.append(QString::fromUtf8(parameter.name) + QLatin1Char('=') + QString::fromUtf8(parameter.value));
    return lines;
}

double KeyDerivationSeconds()
{
    const CipherScheme scheme = ConfiguredScheme();
    if (!CurrentCipherSettings().problem.isEmpty())
        return 0;
    {
        QMutexLocker lock(&g_derivedMutex);
        if (g_nDerivationSeconds >= 0)
            return g_nDerivationSeconds;
    }
    const double seconds = EstimateDerivationSeconds(scheme);
    QMutexLocker lock(&g_derivedMutex);
    g_nDerivationSeconds = seconds;
    return seconds;
}

QString SlowKeyDerivationWarning()
{
    const double seconds = KeyDerivationSeconds();
    if (seconds <= kSlowDerivationSeconds)
        return QString();
    const QStringList settings = CipherSchemeLines(ConfiguredScheme());
    return QStringLiteral("注意：按当前的加密设置（%1），每派生一次密钥约需 %2 秒；每个数据库文件至少派生一次，"
                          "运行会因此很慢。")
        .arg(settings.join(QStringLiteral(", ")))
        .arg(qRound64(seconds));
}

const CipherSettings& CurrentCipherSettings()
{
    QMutexLocker lock(&g_mutex);
    if (!g_bLoaded || g_nLoadedAtPathChange != ConfigIniPathChanges())
        LoadLocked();
    return g_settings;
}

CipherScheme ConfiguredScheme()
{
    const CipherSettings& settings = CurrentCipherSettings();
    return {settings.cipher, settings.parameters};
}

void ReloadCipherSettings()
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
}

QString ConfigureCipher(sqlite3* db, const CipherScheme& scheme)
{
    const int cipher = sqlite3mc_cipher_index(scheme.cipher.constData());
    if (cipher < 0 || sqlite3mc_config(db, "cipher", cipher) != cipher)
        return QStringLiteral("unknown cipher: ") + QString::fromUtf8(scheme.cipher);
    QList<CipherParameter> ordered = scheme.parameters;
    std::stable_partition(ordered.begin(), ordered.end(), [](const CipherParameter& parameter) {
        return parameter.name.compare("legacy", Qt::CaseInsensitive) == 0;
    });
    for (const CipherParameter& parameter : ordered) {
        const QString problem = ConfigureParameter(db, scheme.cipher, parameter);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

int KeyConnection(sqlite3* db, QString& problem)
{
    problem = ConfigureCipher(db, ConfiguredScheme());
    if (!problem.isEmpty())
        return SQLITE_MISUSE;
    const QByteArray salt = FileSalt(db);
    const QByteArray derived = salt.isEmpty() ? QByteArray() : DerivedKey(salt);
    if (!derived.isEmpty())
        return sqlite3_key(db, derived.constData(), static_cast<int>(derived.size()));
    const QByteArray& key = CurrentCipherSettings().key;
    ++g_nPassphraseKeyings;
    const int code = sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    if (code == SQLITE_OK && !salt.isEmpty())
        KeepDerivedKey(db, salt);
    return code;
}

int KeyConnection(sqlite3* db, const CipherScheme& scheme, QString& problem)
{
    problem = ConfigureCipher(db, scheme);
    if (!problem.isEmpty())
        return SQLITE_MISUSE;
    const QByteArray& key = CurrentCipherSettings().key;
    return sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
}

int PassphraseKeyingsForTests()
{
    return g_nPassphraseKeyings;
}

int RekeyConnection(sqlite3* db, QString& problem)
{
    const CipherScheme scheme = ConfiguredScheme();
    problem = ConfigureCipher(db, scheme);
    if (!problem.isEmpty())
        return SQLITE_MISUSE;
    // A legacy form encrypts the whole first page, so the page size cannot be
    // read back from the file: the library holds it as a parameter and will
    // not encrypt a file of another size. The plain file takes that size first.
    const int legacy = ConfigValue(db, scheme.cipher, "legacy", -1);
    const int pageSize = ConfigValue(db, scheme.cipher, "legacy_page_size", -1);
    if (legacy > 0 && pageSize > 0 && PageSize(db) != pageSize) {
        const QByteArray resize = "PRAGMA page_size=" + QByteArray::number(pageSize) + "; VACUUM;";
        const int code = sqlite3_exec(db, resize.constData(), nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            return code;
    }
    const QByteArray& key = CurrentCipherSettings().key;
    return sqlite3_rekey(db, key.constData(), static_cast<int>(key.size()));
}
