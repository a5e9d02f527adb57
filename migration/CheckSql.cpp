#include "migration/CheckSql.h"

QString CheckTextOf(const QString& operand)
{
    return QStringLiteral("ifnull(cast(%1 as text), '')").arg(operand);
}

QString CheckIntOf(const QString& operand)
{
    return QStringLiteral("min(max(%1, -2147483648), 2147483647)").arg(CheckInt64Of(operand));
}

QString CheckInt64Of(const QString& operand)
{
    return QStringLiteral("cast(cast(ifnull(%1, '') as text) as integer)").arg(operand);
}
