#include "DbTestSupport.h"

#include "db/CipherProbe.h"
#include "db/CipherSettings.h"

#include <QDir>
#include <QFile>

namespace
{
const QString kRowsSql = QStringLiteral("create table t (id integer primary key, v text);"
                                        "insert into t values (1, 'one'), (2, 'two');");

class CipherProbeTest : public CDbTest
{
protected:
    // Config text of a [database] section with `lines` (CipherSchemeLines).
    void UseScheme(const QStringList& lines, const QString& key = QString())
    {
        QString ini = QStringLiteral("[database]\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (!key.isEmpty())
            ini += QStringLiteral("DatabaseKey=") + key + QStringLiteral("\r\n");
        UseConfig(ini);
        ASSERT_EQ(CurrentCipherSettings().problem, QString());
    }

    // A file the library writes under the configured scheme, as the tool
    // leaves its files (write-ahead log mode, closed).
    QString WriteKeyed(const QString& name)
    {
        const QString path = m_dir.File(name);
        auto db = Connect(path, true);
        EXPECT_NE(db->Execute(kRowsSql), -1);
        return path;
    }

    // Everything in the folder but the configuration, name and bytes.
    QStringList Folder() const
    {
        QStringList entries;
        for (const QString& name : QDir(m_dir.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (name != QStringLiteral("config.ini"))
                entries.append(name + QLatin1Char(':') + QString::fromLatin1(FileBytes(m_dir.File(name)).toHex()));
        }
        return entries;
    }
};

// Each form of each cipher, written by the library itself, is named by the
// probe while the configuration names another one; the probe leaves the
// folder as it found it (no lock file, journal, log or shared memory).
TEST_F(CipherProbeTest, NamesEachSchemeTheLibraryWrites)
{
    const QList<CipherScheme> known = KnownCipherSchemes();
    QList<CipherScheme> tried;
    for (const CipherScheme& scheme : known) {
        // Every form, one of the other page sizes and one other AEGIS
        // algorithm: each probe tries all the schemes before its own.
        const QStringList lines = CipherSchemeLines(scheme);
        const bool pageSize = lines.join(QLatin1Char(' ')).contains(QStringLiteral("legacy_page_size"));
        const bool algorithm = lines.join(QLatin1Char(' ')).contains(QStringLiteral("algorithm"));
        if ((!pageSize && !algorithm) ||
            lines == QStringList({QStringLiteral("Cipher=sqlcipher"),
                                  QStringLiteral("legacy=3"),
                                  QStringLiteral("legacy_page_size=4096")}) ||
            lines == QStringList({QStringLiteral("Cipher=aegis"), QStringLiteral("algorithm=1")}))
            tried.append(scheme);
    }
    ASSERT_EQ(tried.size(), 16);
    int index = 0;
    for (const CipherScheme& scheme : tried) {
        const QStringList lines = CipherSchemeLines(scheme);
        SCOPED_TRACE(lines.join(QLatin1Char(' ')).toStdString());
        UseScheme(lines);
        const QString path = WriteKeyed(QStringLiteral("f%1.db3").arg(index++));
        UseScheme({scheme.cipher == "chacha20" ? QStringLiteral("Cipher=rc4") : QStringLiteral("Cipher=chacha20")});
        const QStringList before = Folder();

        const CipherProbeResult result = ProbeCipher(path);

        EXPECT_EQ(result.outcome, CipherProbeResult::Outcome::Matched);
        EXPECT_EQ(CipherSchemeLines(result.scheme), lines);
        EXPECT_EQ(Folder(), before);
    }
}

TEST_F(CipherProbeTest, PlainWrongKeyAndNoDatabase)
{
    const QString plain = m_dir.File(QStringLiteral("plain.gdb"));
    MakePlainDatabase(plain, kRowsSql, true);
    UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=3")}, QStringLiteral("Ab3+Cd5/Ef7"));
    const QString keyed = WriteKeyed(QStringLiteral("keyed.db3"));
    const QString text = m_dir.File(QStringLiteral("notes.db3"));
    WriteFile(text, QByteArray(4096, 'x'));
    const QString empty = m_dir.File(QStringLiteral("empty.db3"));
    WriteFile(empty, QByteArray());
    // SQLite reads a file shorter than its header, or one without its magic
    // string, as an empty database: neither is a plain one.
    const QString oneByte = m_dir.File(QStringLiteral("one-byte.db3"));
    WriteFile(oneByte, "x");
    const QString headerOnly = m_dir.File(QStringLiteral("header-only.db3"));
    WriteFile(headerOnly, FileHead(plain, 99));
    const QString noMagic = m_dir.File(QStringLiteral("no-magic.db3"));
    WriteFile(noMagic, QByteArray(16, 'x') + FileBytes(plain).mid(16));
    const QString logged = m_dir.File(QStringLiteral("logged.db3"));
    WriteFile(logged, QByteArray());
    WriteFile(logged + QStringLiteral("-wal"), QByteArray(4096, 'w'));
    UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=3")}, QStringLiteral("Zz9+Yy8/Xx7"));
    const QStringList before = Folder();

    EXPECT_EQ(ProbeCipher(plain).outcome, CipherProbeResult::Outcome::Plain);
    // The right scheme under another key is no match: nothing opens it.
    EXPECT_EQ(ProbeCipher(keyed).outcome, CipherProbeResult::Outcome::NoMatch);
    EXPECT_EQ(ProbeCipher(text).outcome, CipherProbeResult::Outcome::NoMatch);
    for (const QString& tooShort : {oneByte, headerOnly}) {
        const CipherProbeResult result = ProbeCipher(tooShort);
        EXPECT_EQ(result.outcome, CipherProbeResult::Outcome::Unreadable) << tooShort.toStdString();
        EXPECT_EQ(result.error,
                  QStringLiteral("file is not a database: it is shorter than the 100-byte database header"));
    }
    EXPECT_EQ(ProbeCipher(noMagic).outcome, CipherProbeResult::Outcome::NoMatch);
    const CipherProbeResult nothing = ProbeCipher(empty);
    EXPECT_EQ(nothing.outcome, CipherProbeResult::Outcome::Unreadable);
    EXPECT_EQ(nothing.error, QStringLiteral("the file is empty: every scheme would open it"));
    EXPECT_EQ(ProbeCipher(logged).error,
              QStringLiteral("the file is empty: its contents are still in its write-ahead log (-wal), which the "
                             "probe does not read"));
    const CipherProbeResult missing = ProbeCipher(m_dir.File(QStringLiteral("missing.db3")));
    EXPECT_EQ(missing.outcome, CipherProbeResult::Outcome::Unreadable);
    EXPECT_EQ(missing.error, QStringLiteral("no such file"));
    EXPECT_EQ(ProbeCipher(m_dir.Path()).error, QStringLiteral("not a regular file"));
    EXPECT_EQ(Folder(), before);

    UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=3")}, QStringLiteral("Ab3+Cd5/Ef7"));
    EXPECT_EQ(ProbeCipher(keyed).outcome, CipherProbeResult::Outcome::Matched);
}

// Settings whose one key derivation would take longer than the probe's limit
// (here two billion rounds of PBKDF2, many minutes) are said and not tried;
// the known forms still are.
TEST_F(CipherProbeTest, LeavesOutSettingsThatWouldTakeMinutes)
{
    UseScheme({QStringLiteral("Cipher=sqlcipher")});
    const QString keyed = WriteKeyed(QStringLiteral("keyed.db3"));
    UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("kdf_iter=2147483647")});
    ASSERT_GT(KeyDerivationSeconds(), kProbeDerivationLimitSeconds);

    const CipherProbeResult result = ProbeCipher(keyed);

    EXPECT_EQ(result.outcome, CipherProbeResult::Outcome::Matched);
    EXPECT_EQ(CipherSchemeLines(result.scheme), QStringList{QStringLiteral("Cipher=sqlcipher")});
}

// Parameters no known form has are found through the configuration, as
// written; a scheme the library refuses is left out and the others tried.
// (4000 iterations would be SQLCipher 2, which the probe knows.)
TEST_F(CipherProbeTest, ConfiguredSchemeComesFirst)
{
    const QStringList custom = {
        QStringLiteral("Cipher=sqlcipher"), QStringLiteral("kdf_iter=12000"), QStringLiteral("legacy=3")};
    UseScheme(custom);
    const QString path = WriteKeyed(QStringLiteral("custom.db3"));
    UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=3")});
    const QString standard = WriteKeyed(QStringLiteral("standard.db3"));

    EXPECT_EQ(ProbeCipher(path).outcome, CipherProbeResult::Outcome::NoMatch);
    UseScheme(custom);
    const CipherProbeResult result = ProbeCipher(path);
    EXPECT_EQ(result.outcome, CipherProbeResult::Outcome::Matched);
    EXPECT_EQ(CipherSchemeLines(result.scheme), custom);

    UseConfig(QStringLiteral("[database]\r\nCipher=sqlcipher\r\nlegacy=3\r\nkdf_iter=none\r\n"));
    ASSERT_NE(CurrentCipherSettings().problem, QString());
    EXPECT_EQ(CipherSchemeLines(ProbeCipher(standard).scheme),
              QStringList({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=3")}));
}

// A writer killed in the middle of a transaction leaves a hot journal. The
// probe must neither roll it back nor delete it: that is for the next real
// open, which knows the key. The files stay byte for byte as they were.
TEST_F(CipherProbeTest, LeavesHotJournalAlone)
{
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "encrypted" : "plain");
        UseScheme({QStringLiteral("Cipher=sqlcipher"), QStringLiteral("legacy=4")});
        const QString path = m_dir.File(keyed ? QStringLiteral("k.db3") : QStringLiteral("p.db3"));
        const QString copy = m_dir.File(keyed ? QStringLiteral("k2.db3") : QStringLiteral("p2.db3"));
        {
            auto writer = Connect(path, keyed);
            ASSERT_NE(writer->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;") + kRowsSql), -1);
            // A one-page cache sends the changed pages to the file before the
            // commit; the copies taken now are what a killed writer leaves.
            ASSERT_NE(writer->Execute(QStringLiteral("PRAGMA cache_size=1; begin;"
                                                     "insert into t (v) select hex(randomblob(600)) from t, t, t;"
                                                     "update t set v = 'changed';")),
                      -1);
            ASSERT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
            ASSERT_TRUE(QFile::copy(path, copy));
            ASSERT_TRUE(QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
            writer->Execute(QStringLiteral("rollback;"));
        }
        const QStringList before = Folder();

        const CipherProbeResult result = ProbeCipher(copy);

        EXPECT_EQ(result.outcome, keyed ? CipherProbeResult::Outcome::Matched : CipherProbeResult::Outcome::Plain);
        EXPECT_EQ(Folder(), before);
    }
}
} // namespace
