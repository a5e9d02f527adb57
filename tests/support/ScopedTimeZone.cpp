/*
 * Sets TZ and later restores it, treating a null array as an absent variable, and calls tzset so
 * the C runtime notices.
 */
#include "support/ScopedTimeZone.h"

#include <QtGlobal>

#include <ctime>

namespace
{
void SetZone(const QByteArray& zone)
{
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
} // namespace

CScopedTimeZone::CScopedTimeZone(const char* zone) : m_strSaved(qgetenv("TZ"))
{
    SetZone(zone ? QByteArray(zone) : QByteArray());
}

CScopedTimeZone::~CScopedTimeZone()
{
    SetZone(m_strSaved);
}
