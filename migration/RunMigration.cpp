#include "migration/MigrationRun.h"

#include "migration/Messages.h"

// Temporary until the stages are in.
void RunMigration(MigrationRun& run)
{
    run.m_strResult = LoadMessageText(111);
    run.m_bBusy = 0;
}
