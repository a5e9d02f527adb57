#include "platform/IniReader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
// The section is written "Chan" but asked for as "chan", and it mixes entries with a blank line, a
// line of spaces and an indented comment, none of which may show up in the result. The entry
// without a key and the spaces around "=" must survive.
const QString kSample = QStringLiteral("; the channel kinds\r\n"
                                       "[database]\r\n"
                                       "DatabaseKey = abc \r\n"
                                       "[Chan]\r\n"
                                       "T=wd\r\n"
                                       "\r\n"
                                       "  ; not an entry\r\n"
                                       "H = sd\r\n"
                                       "=kong\r\n"
                                       "湿度=sd\r\n"
                                       "   \r\n"
                                       "[other]\r\n"
                                       "X=1\r\n");

// What GetSection gives for the chan section of kSample.
const QString kChanEntries = QStringLiteral("T=wd\r\nH = sd\r\n=kong\r\n湿度=sd");

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is closed
// when the function returns, so the bytes are on hand before a reader opens the path.
QString WriteFile(const CTempDir& dir, const QByteArray& bytes)
{
    const QString path = dir.File(QStringLiteral("config.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray Encode(const QString& text, QStringConverter::Encoding encoding, bool bom)
{
    // Without WriteBom the encoder puts no mark in front, which gives the plain UTF-8 case; the
    // UTF-16 cases ask for the mark.
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}
} // namespace

TEST(IniReader, SectionEntriesAsWrittenInEveryEncoding)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", Encode(kSample, QStringConverter::Utf8, false)},
        {"UTF-8 with BOM", Encode(kSample, QStringConverter::Utf8, true)},
        {"UTF-16LE with BOM", Encode(kSample, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with BOM", Encode(kSample, QStringConverter::Utf16BE, true)},
        {"LF line ends",
         Encode(QString(kSample).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QStringConverter::Utf8, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const CIniReader reader(WriteFile(dir, c.bytes));
        // One expected text serves each encoding, and also the file with LF line ends: the entries
        // come back joined by CRLF whatever the file used.
        EXPECT_EQ(reader.GetSection(QStringLiteral("chan")), kChanEntries);
        // The file has "DatabaseKey = abc " with a space on both sides of the value; the key is
        // found regardless of case and the value comes back as "abc".
        EXPECT_EQ(reader.GetValue(QStringLiteral("database"), QStringLiteral("databasekey"), QString()),
                  QStringLiteral("abc"));
    }
}

TEST(IniReader, MissingFileOrSectionGivesEmptyText)
{
    CTempDir dir;
    const CIniReader missing(dir.File(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.GetSection(QStringLiteral("chan")), QString());
    EXPECT_EQ(missing.GetValue(QStringLiteral("database"), QStringLiteral("Cipher"), QStringLiteral("aes128cbc")),
              QStringLiteral("aes128cbc"));

    // What is no regular file counts as missing: a FIFO is never opened, so
    // it cannot block (no writer ever comes). Windows has no FIFO in the
    // file system: the folder alone there.
    QStringList others = {dir.Path()};
#ifndef _WIN32
    const QString fifo = dir.File(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO goes in front of the folder, so both paths run through the same loop.
    others.prepend(fifo);
#endif
    for (const QString& path : others) {
        const CIniReader other(path);
        EXPECT_EQ(other.GetSection(QStringLiteral("chan")), QString());
    }

    const CIniReader reader(WriteFile(dir, Encode(kSample, QStringConverter::Utf8, false)));
    // "chan" is a prefix of the name asked for; section names must match as a whole, so nothing is
    // found.
    EXPECT_EQ(reader.GetSection(QStringLiteral("chanbase")), QString());
    EXPECT_EQ(reader.GetValue(QStringLiteral("chan"), QStringLiteral("W"), QStringLiteral("none")),
              QStringLiteral("none"));
}

// A file that is no UTF-8 is what Notepad on a Chinese Windows saves: read as
// GB18030. Bytes that are not certainly that either are refused with the
// line, and the file then reads as empty: never with replacement characters.
TEST(IniReader, TextThatIsNoUtf8IsGb18030OrRefusedWithItsLine)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* key;  // the DatabaseKey read; nullptr: refused
        int problemLine;  // the line named, 0: none
        bool neitherText; // the problem names both encodings, not UTF-8 alone
    };
    // "中文钥匙" in GB18030.
    const QByteArray chinese("\xd6\xd0\xce\xc4\xd4\xbf\xb3\xd7");
    const std::vector<Case> cases = {
        {"GBK", "; \xc3\xdc\xd4\xbf\r\n[database]\r\nDatabaseKey=" + chinese + "\r\n", "中文钥匙", 0, false},
        // Notepad writes no four-byte character in the code page.
        {"four-byte GB18030", "[database]\nDatabaseKey=\x81\x30\x84\x36\n", nullptr, 2, true},
        {"a byte that starts nothing", "[database]\nCipher=aes128cbc\nDatabaseKey=ab\x80\n", nullptr, 3, true},
        {"cut off at the end", "[database]\nDatabaseKey=" + chinese.left(7), nullptr, 2, true},
        {"a private-use character", "[database]\r\nDatabaseKey=\xaa\xa1\r\n", nullptr, 2, true},
        {"UTF-8 BOM, not UTF-8", "\xef\xbb\xbf[database]\nDatabaseKey=" + chinese + "\n", nullptr, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const QString path = WriteFile(dir, c.bytes);
        const CIniReader reader(path);
        const QString key = reader.GetValue(QStringLiteral("database"), QStringLiteral("DatabaseKey"), QString());
        EXPECT_FALSE(key.contains(QChar(0xFFFD)));
        if (c.key) {
            EXPECT_EQ(key, QString::fromUtf8(c.key));
            EXPECT_EQ(reader.Problem(), QString());
        } else {
            EXPECT_EQ(key, QString());
            EXPECT_EQ(reader.Problem(),
                      QStringLiteral("%1: line %2 is %3")
                          .arg(path)
                          .arg(c.problemLine)
                          .arg(c.neitherText ? QStringLiteral("neither UTF-8 text nor certainly GB18030 text")
                                             : QStringLiteral("not UTF-8 text")));
        }
    }
}
