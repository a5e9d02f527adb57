#include "platform/IniReader.h"

#include "platform/FileOps.h"
#include "platform/Gb18030.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>

namespace
{
// Whether `text` holds a character of the private use areas: GB18030 maps
// the code points no standard character has to them, so a file that decodes
// into one is not certainly GB18030 text.
bool HasPrivateUse(const QString& text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// Whether `bytes` are one- and two-byte characters of GB18030 only, the
// characters of GBK that Notepad writes in the code page of a Chinese
// Windows: ASCII, or a lead byte 0x81-0xFE with a trail 0x40-0x7E or
// 0x80-0xFE. A four-byte character never comes from there and is not
// certainly meant.
bool IsGbkShaped(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

bool DecodeUtf8Strictly(const QByteArray& bytes, QString& text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The text of the file. A BOM names the encoding; without one the text is
// UTF-8, or GB18030 when it is no UTF-8 (what Notepad on a Chinese Windows
// writes by default, in its GBK part). What decodes as neither, or as
// GB18030 only with four-byte characters or characters no text holds, is
// refused in `problem` with its line number, never read with replacement
// characters: a key read so could not be typed again.
QString DecodeIni(const QByteArray& bytes, const QString& path, QString& problem)
{
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom, QStringConverter::Flag::Default);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    QString text;
    if (DecodeUtf8Strictly(body, text))
        return text;
    // A line feed is never part of a multi-byte character in either encoding,
    // so each line decodes on its own.
    const QList<QByteArray> lines = body.split('\n');
    QStringList decoded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line;
        const bool ok = bom ? DecodeUtf8Strictly(lines[i], line)
                            : IsGbkShaped(lines[i]) && DecodeGb18030(lines[i], line) && !HasPrivateUse(line);
        if (!ok) {
            problem = QStringLiteral("%1: line %2 is %3")
                          .arg(path)
                          .arg(i + 1)
                          .arg(bom ? QStringLiteral("not UTF-8 text")
                                   : QStringLiteral("neither UTF-8 text nor certainly GB18030 text"));
            return QString();
        }
        decoded.append(line);
    }
    return decoded.join(QLatin1Char('\n'));
}

bool IsSectionHeader(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'));
}

QString SectionName(const QString& trimmed)
{
    // For "[ Main ] x" the bracket is at index 7, so the 6 characters from index 1 are taken and
    // trimmed to "Main".
    return trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
}
} // namespace

CIniReader::CIniReader(const QString& path)
{
    // Anything but a regular file counts as missing: a FIFO would block the
    // open for good.
    if (!IsReadableRegularFile(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_strText = DecodeIni(file.readAll(), path, m_strProblem);
}

QString CIniReader::GetSection(const QString& name) const
{
    QStringList entries;
    bool inSection = false;
    const QStringList lines = m_strText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (IsSectionHeader(trimmed)) {
            inSection = SectionName(trimmed).compare(name, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        entries.append(line);
    }
    return entries.join(QStringLiteral("\r\n"));
}

QString CIniReader::GetValue(const QString& name, const QString& key, const QString& fallback) const
{
    const QStringList entries = GetSection(name).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The first entry of a key counts, as with the profile API.
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Position 0 would mean an empty key and -1 no '=' at all. Only the first '=' splits, so
        // "a=b=c" gives "b=c".
        if (equals > 0 && entry.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return entry.mid(equals + 1).trimmed();
    }
    return fallback;
}

QString CIniReader::Problem() const
{
    return m_strProblem;
}
