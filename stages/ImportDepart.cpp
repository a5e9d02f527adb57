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
// Appends the department of the current warehouse unless the target held one
// of that name when the stage began. Tells the observer which.
void AppendDepartment(
    const Recordset& warehouse, Recordset* departments, int& nextId, QString& batch, CRunObserver& observer)
{
    const QString name = FieldText(warehouse, QStringLiteral("name"));
    // A nameless department could never be matched again: every later run
    // would add another one, and no device would find it.
    if (name.isEmpty()) {
        WriteRunLog(QStringLiteral("CCarrowickDlg::ImportDepart"),
                    FormatText(QStringLiteral("仓库(%s):名称为空"), {FieldText(warehouse, QStringLiteral("id"))}));
        observer.OnDepartment(ItemOutcome::Skipped,
                              FormatText(QStringLiteral("仓库(%s)"), {FieldText(warehouse, QStringLiteral("id"))}),
                              QStringLiteral("名称为空"));
        return;
    }
    if (departments) {
        departments->Filter(QStringLiteral("name"), name);
        if (!departments->IsEOF()) {
            observer.OnDepartment(ItemOutcome::Present, name, QString());
            return;
        }
    }
    batch +=
        QStringLiteral("insert into depart (id, name, type, upid, parent_id, level) values (%1, %2, %3, %4, 0, 1);")
            .arg(QString::number(nextId),
                 SqlLiteral(name),
                 QString::number(FieldInt(warehouse, QStringLiteral("type"))),
                 SqlLiteral(FieldText(warehouse, QStringLiteral("upid"))));
    ++nextId;
    observer.OnDepartment(ItemOutcome::Imported, name, QString());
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
    if (target.OpenRecordset(QStringLiteral("select seq + 1 as seq from sqlite_sequence where name = 'depart';"),
                             sequence) == -1)
        return false;
    int nextId = NextIdFromSequence(sequence);
    QString batch;
    for (warehouses->MoveFirst(); !warehouses->IsEOF();) {
        AppendDepartment(*warehouses, departments.get(), nextId, batch, observer);
        warehouses->MoveNext();
        if (!ExecuteBatchIfFull(target, batch))
            return false;
    }
    return ExecuteBatch(target, batch);
}
