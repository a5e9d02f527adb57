#include "stages/StatementBatch.h"

#include "db/DBOperator.h"

bool ExecuteBatch(CDBOperator& db, QString& pending)
{
    if (pending.isEmpty())
        return true;
    db.SetAutoTrans(1);
    const bool ok = db.Execute(pending) != -1;
    pending.clear();
    return ok;
}

bool ExecuteBatchIfFull(CDBOperator& db, QString& pending)
{
    return pending.size() < kBatchLimit || ExecuteBatch(db, pending);
}
