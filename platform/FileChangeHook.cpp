/*
 * Keeps one optional hook that can veto a file step; with none installed, each step is allowed.
 */
#include "platform/FileChangeHook.h"

namespace
{
std::function<bool(FileChange)>& Hook()
{
    static std::function<bool(FileChange)> hook;
    return hook;
}
} // namespace

void SetFileChangeHookForTests(std::function<bool(FileChange)> hook)
{
    Hook() = std::move(hook);
}

std::function<bool(FileChange)> FileChangeHookForTests()
{
    return Hook();
}

bool FileChangeAllowed(FileChange change)
{
    return !Hook() || Hook()(change);
}
