/*
 * Gives the local time from a replaceable function, falling back to the system clock.
 */
#include "platform/Clock.h"

namespace
{
std::function<QDateTime()>& ClockOverride()
{
    // Built on first use, so static initialisers elsewhere can call it.
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime CurrentLocalTime()
{
    const auto& clock = ClockOverride();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClockForTests(std::function<QDateTime()> clock)
{
    ClockOverride() = std::move(clock);
}

std::function<QDateTime()> ClockForTests()
{
    return ClockOverride();
}
