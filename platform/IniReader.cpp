/*
 * Decodes the whole file once in the constructor and answers every query by scanning that text
 * again. GetValue builds on GetSection, so both follow the same rules for headers, comments and
 * blank lines. A file that is missing or fails to open leaves the text empty, and queries then
 * give an empty section or the fallback.
 */
#include "platform/IniReader.h"

#include "platform/FileOps.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

namespace
{
QString DecodeIni(const QByteArray& bytes)
{
    // A BOM names the encoding; without one the file is taken as UTF-8.
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Default);
    QString text = decoder.decode(bytes);
    // A BOM left in front would keep the first line from starting with '[' and so hide its
    // section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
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
        m_text = DecodeIni(file.readAll());
}

QString CIniReader::GetSection(const QString& name) const
{
    QStringList entries;
    bool inSection = false;
    // CR LF is tried first so that the pair counts as one line break.
    const QStringList lines = m_text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (IsSectionHeader(trimmed)) {
            // A section that appears twice contributes the entries of both places, in file order.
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
