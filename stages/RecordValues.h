#pragma once

#include "db/DBOperator.h"

#include <QString>

class Recordset;

// How the import stages read the current row of a recordset. All on the
// caller's thread; none of them fails.

// Whether the field holds a value (not absent).
bool FieldPresent(const Recordset& recordset, const QString& field);

// The text form of the field's value; an absent value reads as an empty text.
QString FieldText(const Recordset& recordset, const QString& field);

// The field's text form read as an integer with TextToInt (0 when absent).
int FieldInt(const Recordset& recordset, const QString& field);

// Whether the field is set: a boolean true, or any other value whose text
// reads as a non-zero integer. Absent reads as false.
bool FieldBool(const Recordset& recordset, const QString& field);

// The next id from the result of "select seq + 1 as seq from sqlite_sequence
// where name = ...;": its first row's seq, or 1 when the query gave no row or
// the value is absent.
int NextIdFromSequence(const RecordsetPtr& sequence);
