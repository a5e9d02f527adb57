#pragma once

#include <functional>

// The steps of the file operations that change a file, as a test hook sees
// them.
enum class FileChange
{
    Write,  // one write of file contents (a copy writes in several)
    Sync,   // a flush to disk
    Rename, // a rename over a target
    Remove, // a file removal
};

// Installs a hook that the file operations ask before each step that changes
// a file; it returns false to make that step fail as a failing disk would.
// An empty function removes it. Tests only; set it while no run is going.
void SetFileChangeHookForTests(std::function<bool(FileChange)> hook);
std::function<bool(FileChange)> FileChangeHookForTests();

// Whether the step may go ahead: true without a hook. Called by the file
// operations on the thread that runs them.
bool FileChangeAllowed(FileChange change);
