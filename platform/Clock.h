#pragma once

#include <QDateTime>

#include <functional>

// The wall clock in local time. Log file names and backup folder names depend
// on it, so tests can set it.
QDateTime CurrentLocalTime();

// Replaces the clock (an empty function restores the system clock). Tests only.
void SetClockForTests(std::function<QDateTime()> clock);
std::function<QDateTime()> ClockForTests();
