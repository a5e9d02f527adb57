#pragma once

#include "db/DBOperator.h"

#include <QString>
#include <QVariant>

#include <vector>

// Field type codes.
enum FieldTypeCode
{
    adInteger = 3,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adVarChar = 200,
    adLongVarBinary = 205,
};

// The field type of a declared column type as SQLite reports it: "integer",
// "int" and "blob" in any letter case, "int(1)" and "datetime" exactly;
// anything else (also no declared type) is text.
int TypeFromDecl(const char* declaredType);

// The in-memory, typed rows of one query. Values are QVariants: invalid for an
// absent value, otherwise qint64 (adInteger), bool (adBoolean), QDateTime
// (adDate; the stored date and clock time, held in UTC), QByteArray
// (adLongVarBinary) or QString (text). Owned through a RecordsetPtr; used on
// one thread.
class Recordset
{
public:
    Recordset() = default;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Filling (OpenRecordset): fields first, then rows.
    void AppendField(const QString& name, int type, int definedSize);
    void Open();
    void AddNew();
    // Sets a field of the current new row from its trimmed text, converted to
    // the field's type. Returns false and fills `error` when it cannot be.
    bool SetValueFromText(int field, const QString& text, RecordsetError& error);
    void SetBytes(int field, const QByteArray& bytes);
    void UpdateBatch();

    // Reading. Position and filter follow the filtered view.
    void MoveFirst();
    void MoveNext();
    bool IsEOF() const;
    QVariant GetCollect(const QString& field) const;
    // Replaces the filter with "field equals value" (value converted to the
    // field's type; absent values match nothing) and moves to the first match.
    void Filter(const QString& field, const QVariant& value);
    int State() const { return m_bOpen ? 1 : 0; }
    void Close();

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    QString FieldName(int field) const { return m_fields[static_cast<size_t>(field)].name; }
    int FieldType(int field) const { return m_fields[static_cast<size_t>(field)].type; }
    int FieldDefinedSize(int field) const { return m_fields[static_cast<size_t>(field)].definedSize; }
    int RecordCount() const;

private:
    struct Field
    {
        QString name;
        int type = adBSTR;
        int definedSize = 1; // byte length of the first row's value, at least 1
    };

    int FieldIndex(const QString& name) const;
    bool RowMatches(size_t row) const;
    void SeekMatch(size_t from);

    std::vector<Field> m_fields;
    std::vector<QVariant> m_values; // rows one after the other, FieldCount() values each
    size_t m_nCommittedRows = 0;    // rows made readable by UpdateBatch
    size_t m_nPosition = 0;         // current row index; m_nCommittedRows means past the end
    int m_nFilterField = -1;        // -1: no filter
    QVariant m_filterValue;         // already converted to the filter field's type
    bool m_bOpen = false;
};

// The text form of a value: a text as stored, an integer in decimal digits,
// a boolean as 1 or 0; an absent value gives an empty text.
QString ValueText(const QVariant& value);
