#pragma once

#include "platform/SingleInstanceGuard.h"

#include <QString>

#include <functional>
#include <memory>

// The program: refuses to start beside another copy or the monitoring system,
// notes the program folder and runs the main window until it closes. Create
// it after the QApplication, on the GUI thread.
class CCarrowickApp
{
public:
    // `guardName` and `guardFolder` replace the shared guard (tests).
    explicit CCarrowickApp(QString guardName = SingleInstanceName(), QString guardFolder = QString());
    ~CCarrowickApp();

    // Takes the single-instance guard, waiting up to three times a second for
    // another holder to go (message 122 when it stays; 107 when there is no
    // guard at all), sets g_strAppDir and runs the main window modally. The
    // guard stays held until this object is destroyed. Returns false in every
    // case: the program ends afterwards. GUI thread.
    bool InitInstance();

    // Replaces the one-second wait between guard attempts (tests).
    std::function<void(int ms)> m_pfnSleep;

private:
    QString m_strGuardName;
    QString m_strGuardFolder;
    std::unique_ptr<CSingleInstanceGuard> m_pGuard;
};
