/*
 * Gets the running program's path by asking Qt's application object.
 */
#include "platform/AppDir.h"

#include <QCoreApplication>

QString ProgramFilePath()
{
    return QCoreApplication::applicationFilePath();
}
