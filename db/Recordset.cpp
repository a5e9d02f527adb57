#include "db/Recordset.h"

#include <QDateTime>

#include <cstring>

namespace
{
constexpr quint32 kTypeMismatch = 0x80020005u;

// "yyyy-MM-dd HH:mm:ss" as a calendar date and a clock time, held in UTC: read
// as local time, a valid text inside a daylight-saving gap would not convert.
// Invalid when the text has another form.
QDateTime DateFromText(const QString& text)
{
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // The time part starts at the blank, so "2024-03-05 07:08:09" splits into "2024-03-05" and "
    // 07:08:09". A date alone leaves an empty time part, which is invalid.
    const QTime time = QTime::fromString(text.mid(10), QStringLiteral(" HH:mm:ss"));
    if (text.size() != 19 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

bool SameWordIgnoringCase(const char* a, const char* b)
{
    return qstricmp(a, b) == 0;
}

// The filter value in the field's own type; an invalid QVariant when it has
// none, which then matches no row.
QVariant ConvertForField(const QVariant& value, int type)
{
    if (!value.isValid())
        return QVariant();
    bool ok = true;
    switch (type) {
    case adInteger: {
        // Text is trimmed before parsing: " 42 " becomes the qint64 42, the type an integer field
        // stores, while "4x" becomes invalid and so matches no row.
        const qint64 number =
            value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case adBoolean:
        return QVariant(value.toBool());
    case adDate: {
        const QDateTime time =
            value.typeId() == QMetaType::QString ? DateFromText(value.toString().trimmed()) : value.toDateTime();
        return time.isValid() ? QVariant(time) : QVariant();
    }
    case adLongVarBinary:
        return QVariant(value.toByteArray());
    default:
        return QVariant(value.toString());
    }
}
} // namespace

int TypeFromDecl(const char* declaredType)
{
    // SQLite gives no declared type for a column computed by an expression.
    if (!declaredType)
        return adBSTR;
    // SQLite reports the standard names in upper case whatever the create
    // statement wrote, so these three are compared ignoring case.
    if (SameWordIgnoringCase(declaredType, "integer") || SameWordIgnoringCase(declaredType, "int"))
        return adInteger;
    if (SameWordIgnoringCase(declaredType, "blob"))
        return adLongVarBinary;
    if (std::strcmp(declaredType, "datetime") == 0)
        return adDate;
    if (std::strcmp(declaredType, "int(1)") == 0)
        return adBoolean;
    return adBSTR;
}

void Recordset::AppendField(const QString& name, int type, int definedSize)
{
    m_fields.push_back({name, type, definedSize < 1 ? 1 : definedSize});
}

void Recordset::Open()
{
    m_bOpen = true;
}

void Recordset::AddNew()
{
    // Adds one row of invalid values, so a field that no setter touches reads as absent.
    m_values.resize(m_values.size() + m_fields.size());
}

bool Recordset::SetValueFromText(int field, const QString& text, RecordsetError& error)
{
    // Addresses the last row, so AddNew must have run first. With 3 fields and two rows added
    // there are 6 values, and field 1 of the new row is index 6 - 3 + 1 = 4.
    QVariant& slot = m_values[m_values.size() - m_fields.size() + static_cast<size_t>(field)];
    const Field& info = m_fields[static_cast<size_t>(field)];
    bool ok = true;
    switch (info.type) {
    case adInteger: {
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            slot = number;
        break;
    }
    case adBoolean: {
        // Parsed as a number, not a word: "0" and "0.0" are false, "2" is true, and "true" is a
        // type mismatch.
        const double number = text.toDouble(&ok);
        if (ok)
            slot = number != 0.0;
        break;
    }
    case adDate: {
        const QDateTime time = DateFromText(text);
        ok = time.isValid();
        if (ok)
            slot = time;
        break;
    }
    default:
        slot = text;
        break;
    }
    // On failure the slot keeps its earlier value, which is invalid in a fresh row.
    if (!ok) {
        error.code = kTypeMismatch;
        error.source = QStringLiteral("Recordset.Fields");
        error.description = QStringLiteral("The value \"%1\" does not fit field %2.").arg(text, info.name);
    }
    return ok;
}

void Recordset::SetBytes(int field, const QByteArray& bytes)
{
    m_values[m_values.size() - m_fields.size() + static_cast<size_t>(field)] = bytes;
}

void Recordset::UpdateBatch()
{
    m_nCommittedRows = m_fields.empty() ? 0 : m_values.size() / m_fields.size();
    m_nPosition = 0;
}

int Recordset::RecordCount() const
{
    return static_cast<int>(m_nCommittedRows);
}

int Recordset::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool Recordset::RowMatches(size_t row) const
{
    if (m_nFilterField == -1)
        return true;
    if (m_nFilterField < 0 || !m_filterValue.isValid())
        return false;
    const QVariant& value = m_values[row * m_fields.size() + static_cast<size_t>(m_nFilterField)];
    return value.isValid() && value == m_filterValue;
}

void Recordset::SeekMatch(size_t from)
{
    while (from < m_nCommittedRows && !RowMatches(from))
        ++from;
    m_nPosition = from;
}

void Recordset::MoveFirst()
{
    SeekMatch(0);
}

void Recordset::MoveNext()
{
    if (m_nPosition < m_nCommittedRows)
        SeekMatch(m_nPosition + 1);
}

bool Recordset::IsEOF() const
{
    return m_nPosition >= m_nCommittedRows;
}

QVariant Recordset::GetCollect(const QString& field) const
{
    const int index = FieldIndex(field);
    if (index < 0 || IsEOF())
        return QVariant();
    return m_values[m_nPosition * m_fields.size() + static_cast<size_t>(index)];
}

void Recordset::Filter(const QString& field, const QVariant& value)
{
    const int index = FieldIndex(field);
    // An unknown field (-2) matches nothing.
    m_nFilterField = index < 0 ? -2 : index;
    m_filterValue = index < 0 ? QVariant() : ConvertForField(value, m_fields[static_cast<size_t>(index)].type);
    SeekMatch(0);
}

void Recordset::Close()
{
    m_bOpen = false;
    m_values.clear();
    m_nCommittedRows = 0;
    m_nPosition = 0;
}

QString ValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    // Only the types a Recordset stores are handled above: a plain int in a QVariant, unlike a
    // qint64, ends up here as empty text.
    default:
        return QString();
    }
}
