#pragma once

#include "db/DBOperator.h"

#include <QString>

#include <optional>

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

// The field's text form read as a 64-bit integer with TextToInt64, for ids.
qint64 FieldInt64(const Recordset& recordset, const QString& field);

// The ids a stage gives its new rows, counting up from the target's
// sequence: 64-bit, as SQLite's rowids are. Empty once no id is left.
using NextId = std::optional<qint64>;

// The first id after the result of "select seq from sqlite_sequence where
// name = ...;": its first row's seq + 1, or 1 when the query gave no row or
// the value is absent; empty when seq is the largest rowid.
NextId NextIdFromSequence(const RecordsetPtr& sequence);

// Moves past the id in `next`, once a row has taken it; after the largest
// rowid no id is left. An id is never wrapped or given twice.
void AdvanceNextId(NextId& next);
