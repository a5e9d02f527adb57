#include "platform/LocalTime.h"

#include <cstdlib>
#include <mutex>

bool ToLocalCalendar(std::time_t value, std::tm& local)
{
    return localtime_r(&value, &local) != nullptr;
}

void PrepareLocalTimeZone()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // With TZ unset, glibc's mktime stats and re-reads the zone file on
        // every call; named explicitly, the zone is read once. The leading
        // colon names the file that an unset TZ means.
        if (!std::getenv("TZ"))
            setenv("TZ", ":/etc/localtime", 0);
        tzset();
    });
}
