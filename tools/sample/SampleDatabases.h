#pragma once

#include "db/DBOperator.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// One row of a fixture table: column name to value. A QString becomes a
// string literal, an integer or bool a decimal number, a double a number, an
// invalid QVariant SQL NULL. Columns not named are left to their default
// (NULL for the tables below).
using SampleRow = QMap<QString, QVariant>;

// A database for a test, described in code: create statements, rows, and any
// further statements, written into a plain SQLite file in that order.
class CSampleDatabase
{
public:
    // Adds a table by its full create statement, run as given.
    CSampleDatabase& Table(const QString& createSql);
    // Adds a row to `table`.
    CSampleDatabase& Row(const QString& table, const SampleRow& row);
    // Adds several rows to `table`.
    CSampleDatabase& Rows(const QString& table, const QList<SampleRow>& rows);
    // Adds a statement text run after everything added before it (for
    // example an update of sqlite_sequence).
    CSampleDatabase& Sql(const QString& sql);

    // The whole script: every statement ends with ";".
    QString Script() const;

    // Writes a plain (unencrypted) SQLite file at `path`; an existing file is
    // replaced. Returns false when a statement fails (reported by the
    // database layer through the installed notices).
    bool WritePlain(const QString& path) const;

    // WritePlain, then OpenDatabase on the file, which encrypts it in place.
    // Returns the open database, or nullptr on any failure.
    std::unique_ptr<CDBOperator> WriteAndOpen(const QString& path) const;

private:
    QStringList m_statements;
};

// An old-edition export with empty ChannelInfo, warehouse and machinfo tables,
// declared as the old program declares them (integer, int(1) for mach_listen,
// varchar(..) texts).
CSampleDatabase OldEditionSource();

// A 2021-edition kvx2020_main.db3 with empty chanbase, channelInfo, depart,
// machinfo and devicechannel tables; their ids are AUTOINCREMENT, so that
// sqlite_sequence exists and gets a row per table once the table has one.
CSampleDatabase Edition2021Config();

// The create statements of a device's history table (his_* columns) and alarm
// table (coll_* columns) in an old-edition export, under the given name.
QString OldEditionHistoryTableSql(const QString& table);
QString OldEditionAlarmTableSql(const QString& table);

// The rows of a query, each as its values' text forms (absent values as empty
// texts) joined by "|"; an empty list when there is no row or the query fails.
QStringList QueryTexts(CDBOperator& db, const QString& sql);
