#include "platform/LocalTime.h"

bool ToLocalCalendar(std::time_t value, std::tm& local)
{
    return localtime_s(&local, &value) == 0;
}

void PrepareLocalTimeZone()
{
    // Nothing to do, and nothing may be set: the C runtime reads TZ itself
    // and takes an Olson name for UTC with US daylight-saving rules. With TZ
    // unset it follows the zone of Windows, and caches it.
}
