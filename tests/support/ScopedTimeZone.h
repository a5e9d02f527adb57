#pragma once

#include <QByteArray>

// Sets the TZ variable that the C runtime's time functions read (nullptr:
// removes it) for as long as it lives, and puts back what was there, or its
// absence. Not while other threads read the environment.
class CScopedTimeZone
{
public:
    explicit CScopedTimeZone(const char* zone);
    ~CScopedTimeZone();
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    QByteArray m_strSaved;
};
