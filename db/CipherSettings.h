#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

// One parameter of a cipher, under the encryption library's name for it.
struct CipherParameter
{
    QByteArray name;  // for example "legacy", "kdf_iter"
    QByteArray value; // the text as written; the library takes an integer
};

// A cipher of the encryption library and the parameters it is set up with.
struct CipherScheme
{
    QByteArray cipher;
    QList<CipherParameter> parameters; // in the order they were written
};

// The configuration lines of `scheme` for section [database]: "Cipher=<name>"
// and one "<parameter>=<value>" line per parameter. Never the key.
QStringList CipherSchemeLines(const CipherScheme& scheme);

// The key and scheme every connection is opened with: settings DatabaseKey
// and Cipher of section [database] in the configuration file, and every other
// setting of that section as a parameter of the cipher. This is the only place
// that holds the key; nothing that receives it may log or show it.
struct CipherSettings
{
    QByteArray key;    // the bytes handed to sqlite3_key / sqlite3_rekey
    QByteArray cipher; // a cipher name of the encryption library
    QList<CipherParameter> parameters;
    QString problem; // why the settings cannot be used (the file unreadable as text, a scheme the library
                     // refuses); empty when they can
};

// The settings, read from the configuration file on first use and again on
// the first use after its path was set (SetConfigIniPath). Any thread.
const CipherSettings& CurrentCipherSettings();

// The configured cipher and its parameters, without the key.
CipherScheme ConfiguredScheme();

// Reads the configuration file again, after the file itself changed. Any
// thread.
void ReloadCipherSettings();

// About how many seconds one key derivation takes under the configured
// settings: 0 when no parameter that the derivation's time grows with
// (kdf_iter, fast_kdf_iter, tcost, mcost) is set beyond the library's
// default, else estimated from derivations at the defaults and at twice them
// (well under a second). Kept until the settings are read again. Any thread.
double KeyDerivationSeconds();

// Derivations longer than this are worth a warning before a run: a run
// derives each file's key at least once.
constexpr double kSlowDerivationSeconds = 3;

// The warning shown before a run or a probe whose settings take longer than
// kSlowDerivationSeconds per key derivation, with the estimate and the
// settings (never the key); empty otherwise. Any thread.
QString SlowKeyDerivationWarning();

// Sets up a fresh connection for `scheme`: selects the cipher, then hands each
// parameter to the library's configuration call for that cipher. "legacy" goes
// first wherever it was written, because the library resets the other
// parameters of a cipher to that version's values when it is set. Returns an
// empty text on success, otherwise the library's reason for the first
// refusal (the setting's name and value, never the key). Any thread.
QString ConfigureCipher(sqlite3* db, const CipherScheme& scheme);

// Sets up a fresh connection with the configured scheme and hands it the key.
// Returns SQLite's code of sqlite3_key; when the library refuses the scheme,
// SQLITE_MISUSE with the reason in `problem`. The key the library derives for
// a file's salt is kept once the file has read with it (the connection has
// then read its schema), and a later connection to a file of that salt gets
// the derived key raw, which costs no derivation. Any thread.
int KeyConnection(sqlite3* db, QString& problem);

// How many times KeyConnection has handed a connection the key itself, to
// be derived, rather than a key derived before (tests).
int PassphraseKeyingsForTests();

// The same with another scheme than the configured one (the cipher probe).
int KeyConnection(sqlite3* db, const CipherScheme& scheme, QString& problem);

// Sets up an open plain connection with the configured scheme and encrypts
// its file in place (sqlite3_rekey). Returns SQLite's code, as KeyConnection.
// Any thread.
int RekeyConnection(sqlite3* db, QString& problem);
