/*
 * Checks how an INI file is read: a sample text is encoded in several ways, written to config.ini
 * in a temporary folder and read back through CIniReader. GetSection returns a section's entries
 * as one text joined by CRLF, while GetValue returns a single trimmed value or the caller's
 * default. Files that are missing or not regular behave like files without sections.
 */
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
