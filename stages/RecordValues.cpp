#include "stages/RecordValues.h"

#include "db/Recordset.h"
#include "stages/TextConvert.h"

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

int NextIdFromSequence(const RecordsetPtr& sequence)
{
    if (!sequence)
        return 1;
    sequence->MoveFirst();
    if (!FieldPresent(*sequence, QStringLiteral("seq")))
        return 1;
    return FieldInt(*sequence, QStringLiteral("seq"));
}
