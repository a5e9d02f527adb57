/*
 * Reads fields of a recordset's current row, integers by way of their text, and counts out new row
 * ids. NextIdFromSequence moves to the first row and gives the starting id; AdvanceNextId then
 * steps it.
 */
#include "stages/RecordValues.h"

#include "db/Recordset.h"
#include "stages/TextConvert.h"

#include <limits>

bool FieldPresent(const Recordset& recordset, const QString& field)
{
    return recordset.GetCollect(field).isValid();
}

QString FieldText(const Recordset& recordset, const QString& field)
{
    return ValueText(recordset.GetCollect(field));
}

int FieldInt(const Recordset& recordset, const QString& field)
{
    return TextToInt(FieldText(recordset, field));
}

bool FieldBool(const Recordset& recordset, const QString& field)
{
    const QVariant value = recordset.GetCollect(field);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return TextToInt(ValueText(value)) != 0;
}

qint64 FieldInt64(const Recordset& recordset, const QString& field)
{
    return TextToInt64(FieldText(recordset, field));
}

NextId NextIdFromSequence(const RecordsetPtr& sequence)
{
    if (!sequence)
        return 1;
    sequence->MoveFirst();
    if (!FieldPresent(*sequence, QStringLiteral("seq")))
        return 1;
    const qint64 last = FieldInt64(*sequence, QStringLiteral("seq"));
    // Adding 1 to the largest value would be signed overflow; a seq of 41 gives 42.
    if (last == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return last + 1;
}

void AdvanceNextId(NextId& next)
{
    // The largest id can still be held in next; the step after it empties next, which then stays
    // empty.
    if (next && *next < std::numeric_limits<qint64>::max())
        ++*next;
    else
        next.reset();
}
