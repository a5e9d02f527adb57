#include "stages/ImportDepart.h"

#include "db/DBOperator.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "stages/RecordValues.h"
#include "stages/RunObserver.h"
#include "stages/StatementBatch.h"

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::ImportDepart");

// Appends the department of the current warehouse unless the target held one
// of that name when the stage began. Tells the observer which. False when it
// needs an id and none is left (logged).
bool AppendDepartment(
    const Recordset& warehouse, Recordset* departments, NextId& nextId, QString& batch, CRunObserver& observer)
{
    const QString name = FieldText(warehouse, QStringLiteral("name"));
    // A nameless department could never be matched again: every later run
    // would add another one, and no device would find it.
    if (name.isEmpty()) {
        WriteRunLog(kLogTag,
                    FormatText(QStringLiteral("仓库(%s):名称为空"), {FieldText(warehouse, QStringLiteral("id"))}));
        observer.OnDepartment(ItemOutcome::Skipped,
                              FormatText(QStringLiteral("仓库(%s)"), {FieldText(warehouse, QStringLiteral("id"))}),
                              QStringLiteral("名称为空"));
        return true;
    }
    if (departments) {
        departments->Filter(QStringLiteral("name"), name);
        if (!departments->IsEOF()) {
            observer.OnDepartment(ItemOutcome::Present, name, QString());
            return true;
        }
    }
    if (!nextId) {
        WriteRunLog(kLogTag, FormatText(QStringLiteral("仓库(%s):depart的编号已用尽"), {name}));
        return false;
    }
    const qint64 id = *nextId;
    AdvanceNextId(nextId);
    batch +=
        QStringLiteral("insert into depart (id, name, type, upid, parent_id, level) values (%1, %2, %3, %4, 0, 1);")
            .arg(QString::number(id),
                 SqlLiteral(name),
                 QString::number(FieldInt(warehouse, QStringLiteral("type"))),
                 SqlLiteral(FieldText(warehouse, QStringLiteral("upid"))));
    observer.OnDepartment(ItemOutcome::Imported, name, QString());
    return true;
}
} // namespace

bool ImportDepart(CDBOperator& source, CDBOperator& target, CRunObserver& observer)
{
    RecordsetPtr warehouses;
    RecordsetPtr departments;
    if (source.OpenRecordset(QStringLiteral("select * from warehouse;"), warehouses) == -1 ||
        target.OpenRecordset(QStringLiteral("select * from depart;"), departments) == -1)
        return false;
    if (!warehouses)
        return true;
    RecordsetPtr sequence;
    if (target.OpenRecordset(QStringLiteral("select seq from sqlite_sequence where name = 'depart';"), sequence) == -1)
        return false;
    NextId nextId = NextIdFromSequence(sequence);
    QString batch;
    for (warehouses->MoveFirst(); !warehouses->IsEOF();) {
        if (!AppendDepartment(*warehouses, departments.get(), nextId, batch, observer))
            return false;
        warehouses->MoveNext();
        if (!ExecuteBatchIfFull(target, batch))
            return false;
    }
    return ExecuteBatch(target, batch);
}
