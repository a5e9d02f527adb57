#pragma once

#include <ctime>

// Breaks `value` down into the C runtime's local calendar time, as localtime
// does but without its shared buffer; false when it cannot. Any thread.
bool ToLocalCalendar(std::time_t value, std::tm& local);

// Makes the C runtime's local-time conversions cheap without changing their
// zone. Once per process; call it before the first conversion, while no other
// thread changes the environment.
void PrepareLocalTimeZone();
