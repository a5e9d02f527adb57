#include "migration/CheckSql.h"

QString CheckTextOf(const QString& operand)
{
    return QStringLiteral("ifnull(cast(%1 as text), '')").arg(operand);
}

QString CheckIntOf(const QString& operand)
{
    // An integer, as most are, needs neither cast: the text of an integer
    // reads back as the integer.
    return QStringLiteral("ifnull(check_int32(%1), min(max(%2, -2147483648), 2147483647))")
        .arg(operand, CheckInt64Of(operand));
}

QString CheckInt64Of(const QString& operand)
{
    return QStringLiteral("cast(cast(ifnull(%1, '') as text) as integer)").arg(operand);
}
