/*
 * Picks the moment a run is to die and calls `end` there, from a file-change hook or from a commit
 * hook that counts commits on one file.
 */
#include "support/KilledRun.h"

#include "db/DBSqlite3.h"
#include "platform/FileChangeHook.h"
#include "platform/NativePath.h"

void SetKillPoint(const QString& target, const QString& file, int commit, bool after, std::function<void()> end)
{
    if (file.isEmpty()) {
        SetFileChangeHookForTests([end](FileChange change) {
            if (change == FileChange::Remove)
                end();
            return true;
        });
        return;
    }
    SetCommitHookForTests([path = JoinPath(target, file), commit, after, end, commits = 0](const QString& committing,
                                                                                           bool committed) mutable {
        if (committing != path)
            return;
        // Counted only before committing: for commit 2 with `after`, the count reaches 2 before
        // the second commit and `end` fires once it is done.
        if (!committed)
            ++commits;
        if (commits == commit && committed == after)
            end();
    });
}
