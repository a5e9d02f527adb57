#pragma once

class CAutoResetEvent;

// Dispatches the events already queued for the calling thread, when it has an
// event dispatcher; otherwise does nothing. Returns whether any event was
// processed. Any thread.
bool PumpPendingEvents();

// Waits for `event` while the calling thread's events keep flowing. Returns
// true when the event was taken; false when events kept arriving and more than
// one whole second (by the calendar clock) had passed since the start. A thread
// that receives no events waits for the event indefinitely. Any thread.
bool WaitEventPumping(CAutoResetEvent& event);

// Sleeps for `ms` milliseconds on the calling thread.
void SleepMs(int ms);
