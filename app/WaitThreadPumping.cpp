#include "app/WaitThreadPumping.h"

#include "platform/PumpingWait.h"

#include <QDeadlineTimer>
#include <QThread>

namespace
{
constexpr int kPumpIntervalMs = 10;
} // namespace

void WaitThreadPumping(QThread& thread)
{
    while (!thread.isFinished()) {
        PumpPendingEvents();
        // Returns early when the thread ends.
        thread.wait(QDeadlineTimer(kPumpIntervalMs));
    }
}
