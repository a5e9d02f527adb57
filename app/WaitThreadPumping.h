#pragma once

class QThread;

// Waits for `thread` (already started) to end while the calling thread's
// events keep flowing, so its windows keep painting and answering. Returns
// when the thread has finished. GUI thread.
void WaitThreadPumping(QThread& thread);
