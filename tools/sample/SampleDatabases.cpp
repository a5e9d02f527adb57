/*
 * Builds SQL scripts in memory for test databases and turns them into SQLite files. Table, Row and
 * Rows all end in Sql, which appends to one statement list, so call order is execution order and a
 * table has to be added before its rows. Nothing is checked until WritePlain runs the joined
 * script; WriteAndOpen then reopens the finished file through OpenDatabase. The edition functions
 * return builders already holding empty tables, to which a caller adds rows, and QueryTexts reads
 * results back as flat text for comparison.
 */
#include "sample/SampleDatabases.h"

#include "db/DBSqlite3.h"
#include "db/Recordset.h"
#include "db/SqlText.h"

#include <QFile>

namespace
{
QString SqlValue(const QVariant& value)
{
    // Tested before the type switch, because an invalid variant would otherwise reach the default
    // branch and become a text literal instead of NULL.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits are enough to read back the same double: 0.1 is written as
        // 0.10000000000000001. A whole value such as 2.0 comes out as 2, without a decimal point.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return SqlLiteral(value.toString());
    }
}
} // namespace

CSampleDatabase& CSampleDatabase::Table(const QString& createSql)
{
    return Sql(createSql);
}

CSampleDatabase& CSampleDatabase::Row(const QString& table, const SampleRow& row)
{
    // Both lists are filled in the same pass, so position n in one belongs to position n in the
    // other. QMap iterates by key, so a row given as name, id is written with id first.
    QStringList columns;
    QStringList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns.append(SqlIdentifier(it.key()));
        values.append(SqlValue(it.value()));
    }
    // SQLite does not accept empty column and value lists, so an empty row needs this form; an
    // integer primary key is still assigned.
    if (columns.isEmpty())
        return Sql(QStringLiteral("insert into %1 default values").arg(SqlIdentifier(table)));
    // The three-argument arg() substitutes all places in one pass, so a value containing text like
    // %1 stays as it is. Chained calls would replace it.
    return Sql(QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(SqlIdentifier(table), columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
}

CSampleDatabase& CSampleDatabase::Rows(const QString& table, const QList<SampleRow>& rows)
{
    // Each row becomes its own insert, so rows in one list may name different columns. An empty
    // list adds nothing.
    for (const SampleRow& row : rows)
        Row(table, row);
    return *this;
}

CSampleDatabase& CSampleDatabase::Sql(const QString& sql)
{
    QString statement = sql.trimmed();
    // Script() joins statements with newlines only, so each needs its own terminator; one already
    // present is not doubled.
    if (!statement.endsWith(QLatin1Char(';')))
        statement.append(QLatin1Char(';'));
    m_statements.append(statement);
    return *this;
}

QString CSampleDatabase::Script() const
{
    return m_statements.join(QLatin1Char('\n'));
}

bool CSampleDatabase::WritePlain(const QString& path) const
{
    // Removing the old file keeps its tables from colliding with the create statements. A missing
    // file is no error here.
    QFile::remove(path);
    CDBSqlite3 database(nullptr, path);
    // Without the key SQLite writes an ordinary file, as the old program does.
    database.m_bUseKey = 0;
    if (!database.Open())
        return false;
    database.SetAutoTrans(1);
    // The result is kept so that the database is closed on failure as well as success. Closing
    // here also means WriteAndOpen never opens the file while this connection still holds it.
    const bool ok = database.Execute(Script()) != -1;
    database.Close(1);
    return ok;
}

std::unique_ptr<CDBOperator> CSampleDatabase::WriteAndOpen(const QString& path) const
{
    if (!WritePlain(path))
        return nullptr;
    return OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
}

CSampleDatabase OldEditionSource()
{
    CSampleDatabase source;
    source.Table(QStringLiteral("create table ChannelInfo (id integer primary key, mark varchar(20), "
                                "name varchar(50), decimal integer, format integer)"));
    source.Table(QStringLiteral("create table warehouse (id integer primary key, name varchar(50), "
                                "type integer, upid varchar(20))"));
    source.Table(
        QStringLiteral("create table machinfo (id integer primary key, mach_channel varchar(200), mach_id varchar(50), "
                       "mach_commutype integer, mach_title varchar(100), mach_listen int(1), mach_unique varchar(50), "
                       "mach_comnum integer, mach_comip varchar(50), mach_comport integer, mach_addr integer, "
                       "mach_ColTop varchar(200), mach_ColFloor varchar(200), mach_LimitTop varchar(200), "
                       "mach_LimitFloor varchar(200), mach_location varchar(100), mach_warehouse integer, "
                       "Diff_Top varchar(200), Diff_Floor varchar(200), mach_gprs integer, mach_interval varchar(20), "
                       "mach_collinter varchar(20), mach_pwd varchar(50), mach_advance integer)"));
    return source;
}

// Unlike the old-edition tables, these ids are autoincrement, so SQLite does not hand out the id
// of a deleted row again.
CSampleDatabase Edition2021Config()
{
    CSampleDatabase config;
    config.Table(QStringLiteral("create table chanbase (id integer primary key autoincrement, "
                                "acronym varchar(20), name varchar(50))"));
    config.Table(QStringLiteral("create table channelInfo (id integer primary key autoincrement, "
                                "name varchar(50), decimal integer, mark varchar(20), chanbase_id varchar(20))"));
    config.Table(QStringLiteral("create table depart (id integer primary key autoincrement, name varchar(50), "
                                "type integer, upid varchar(50), parent_id integer, level integer)"));
    config.Table(QStringLiteral(
        "create table machinfo (id integer primary key autoincrement, upload_code varchar(50), "
        "commu_mode integer, sn varchar(50), addr integer, port integer, ip varchar(50), name varchar(100), "
        "location varchar(100), depart_id integer, his_interval varchar(20), col_interval varchar(20), "
        "kvx_type_id varchar(20), authcode varchar(50), concurrence integer, protocol integer, "
        "off_time integer, tag varchar(100), is_keep integer, create_date datetime)"));
    // The brackets around order are needed because it is an SQL keyword.
    config.Table(QStringLiteral(
        "create table devicechannel (id integer primary key autoincrement, col_top varchar(20), "
        "col_floor varchar(20), limit_top varchar(20), limit_floor varchar(20), pre_col_top varchar(20), "
        "pre_col_floor varchar(20), machinfo_id integer, channelinfo_id integer, [order] integer, "
        "editable integer)"));
    return config;
}

// Returns text only; the table exists once the result is passed to Table() and the script is run.
// The name goes through SqlIdentifier, as in Row, so both refer to the same table.
QString OldEditionHistoryTableSql(const QString& table)
{
    return QStringLiteral("create table %1 (id integer primary key, his_time varchar(30), his_recordinterval integer, "
                          "his_reason varchar(50), his_data varchar(200), his_chan varchar(100))")
        .arg(SqlIdentifier(table));
}

QString OldEditionAlarmTableSql(const QString& table)
{
    return QStringLiteral("create table %1 (id integer primary key, coll_time varchar(30), coll_data varchar(200), "
                          "coll_chan varchar(100), coll_reason varchar(100), coll_solve varchar(200), "
                          "coll_solve_time varchar(30), coll_solve_user varchar(50))")
        .arg(SqlIdentifier(table));
}

QStringList QueryTexts(CDBOperator& db, const QString& sql)
{
    QStringList rows;
    RecordsetPtr recordset;
    // Only a return of 1 counts as an opened recordset; otherwise the pointer is not touched.
    if (db.OpenRecordset(sql, recordset) != 1)
        return rows;
    for (recordset->MoveFirst(); !recordset->IsEOF(); recordset->MoveNext()) {
        QStringList values;
        for (int field = 0; field < recordset->FieldCount(); ++field)
            values.append(ValueText(recordset->GetCollect(recordset->FieldName(field))));
        // Absent values keep their place: 1, NULL, a gives "1||a". A row holding a single NULL
        // still adds one empty text, which differs from no row.
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows;
}
