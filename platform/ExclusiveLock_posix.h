#pragma once

// What an attempt to take an advisory lock answered.
enum class LockAnswer
{
    Taken,         // this open file holds the lock now
    HeldElsewhere, // another open file holds it
    Failed,        // no lock could be taken
};

// Takes the exclusive flock of the open file `fd` without waiting. flock,
// not fcntl: its lock belongs to the open file, so two locks in one process
// also see each other, and it is dropped when the process dies. Any thread.
LockAnswer LockExclusively(int fd);
