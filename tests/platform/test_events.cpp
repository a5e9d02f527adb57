/*
 * Exercises the events that threads wait on, the waits that keep a Qt thread's queue running, and
 * the replaceable clock. An event holds at most one signal: Set leaves it and one successful Take
 * uses it up. The pumping waits are tried with a signal already there, one set from the thread's
 * own queue and one set by another thread.
 */
#include "platform/AutoResetEvent.h"
#include "platform/Clock.h"
#include "platform/PumpingWait.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

namespace
{
TEST(AutoResetEvent, LetsOneTakeThrough)
{
    CAutoResetEvent event(true);
    EXPECT_TRUE(event.Take(0));
    EXPECT_FALSE(event.Take(0));
    event.Set();
    // The second Set adds nothing: two signals in a row let one Take through, not two.
    event.Set();
    EXPECT_TRUE(event.Take(0));
    EXPECT_FALSE(event.Take(0));

    CAutoResetEvent closed(false);
    EXPECT_FALSE(closed.Take(0));
}

TEST(AutoResetEvent, WakesAWaitingThread)
{
    CAutoResetEvent event(false);
    std::atomic<bool> taken{false};
    // The outcome is the same whichever thread is first, since a Set that comes before the Take
    // stays until it is taken.
    std::thread waiter([&] { taken = event.Take(-1); });
    event.Set();
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(event.Take(0));
}

TEST(AutoResetEvent, LocksStartSignalled)
{
    for (CAutoResetEvent* lock : {&g_logLock, &g_trayLock}) {
        ASSERT_TRUE(lock->Take(0));
        // These locks are shared by the whole process, so the signal is put back for whoever takes
        // them next.
        lock->Set();
    }
}

TEST(WaitEventPumping, TakesASignalledEvent)
{
    CAutoResetEvent event(true);
    EXPECT_TRUE(WaitEventPumping(event));
    EXPECT_FALSE(event.Take(0));
}

// While it waits, the thread's queued events run: here the one that sets the
// event.
TEST(WaitEventPumping, KeepsTheThreadsEventsFlowing)
{
    CAutoResetEvent event(false);
    bool ran = false;
    // Nothing else sets the event, so a wait that blocked without running the queue would never
    // end.
    QTimer::singleShot(0, [&] {
        ran = true;
        event.Set();
    });
    EXPECT_TRUE(WaitEventPumping(event));
    EXPECT_TRUE(ran);
}

TEST(WaitEventPumping, WaitsForAnotherThread)
{
    CAutoResetEvent event(false);
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(WaitEventPumping(event));
    // The thread uses the local event by reference and must end before the event does.
    setter.join();
}

TEST(PumpPendingEvents, RunsQueuedEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // A zero timer may need a pass to become due and one to run.
    for (int pass = 0; pass < 10 && !ran; ++pass)
        PumpPendingEvents();
    EXPECT_TRUE(ran);

    // A thread without an event dispatcher has nothing to pump.
    bool pumped = true;
    // pumped starts as true, so the false below can only come from the call.
    std::thread plain([&] { pumped = PumpPendingEvents(); });
    plain.join();
    EXPECT_FALSE(pumped);
}

TEST(Clock, CanBeSetForTests)
{
    const QDateTime fixed(QDate(2024, 2, 29), QTime(13, 5, 9, 42));
    CScopedProcessSettings settings;
    settings.SetClock([fixed] { return fixed; });
    EXPECT_EQ(CurrentLocalTime(), fixed);
    settings.SetClock({});
    const QDateTime now = QDateTime::currentDateTime();
    // The two times are read one after the other, so they may differ a little; a minute is ample,
    // yet far too short for the fixed date to pass.
    EXPECT_LE(qAbs(CurrentLocalTime().secsTo(now)), 60);
}

} // namespace
