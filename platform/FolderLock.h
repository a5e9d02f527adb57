#pragma once

#include <QString>

#include <memory>

// A lock on a folder that one object on the machine holds at a time, in this
// process or any other, taken without waiting. The system releases it when
// the object goes or its process ends, however it ends. Nothing is created
// in the folder and nothing in it is changed.
//
// On Windows it is a named mutex that carries the folder's volume and file
// index, so that every spelling of the folder's path finds the same lock.
// Elsewhere it is an advisory lock (flock) on the open folder itself.
class CFolderLock
{
public:
    enum class State
    {
        Held,          // this object holds the lock
        HeldElsewhere, // another object (another run) holds it
        Unavailable,   // no lock could be made (no such folder, no access): nothing is held
    };

    // Tries to take the lock on `folder` once. Any thread.
    explicit CFolderLock(const QString& folder);
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    State GetState() const { return m_state; }

private:
    // What the system holds for the lock: the mutex, or the open folder.
    struct Handle;

    State m_state = State::Unavailable;
    std::unique_ptr<Handle> m_pHandle; // set while this object holds the lock
};
