#include "app/CarrowickApp.h"

#include "app/CarrowickDlg.h"
#include "app/ProgramIcons.h"
#include "app/QtUserNotices.h"
#include "messages/Messages.h"
#include "platform/AppDir.h"
#include "platform/PumpingWait.h"
#include "platform/UserNotices.h"

#include <QApplication>

namespace
{
constexpr int kGuardRetries = 3;
constexpr int kGuardRetryWaitMs = 1000;

// Installs the desktop's notices for as long as it lives.
class CScopedQtNotices : public CQtUserNotices
{
public:
    CScopedQtNotices() { SetUserNotices(this); }
    ~CScopedQtNotices() override { SetUserNotices(nullptr); }
};
} // namespace

CCarrowickApp::CCarrowickApp(QString guardName, QString guardFolder)
    : m_pfnSleep(SleepMs), m_strGuardName(std::move(guardName)), m_strGuardFolder(std::move(guardFolder))
{}

CCarrowickApp::~CCarrowickApp() = default;

bool CCarrowickApp::InitInstance()
{
    // Every window of the program carries its icon, from the refusal of a
    // second copy on.
    QApplication::setWindowIcon(ProgramIcon());
    CScopedQtNotices notices;
    m_pGuard = std::make_unique<CSingleInstanceGuard>(m_strGuardName, m_strGuardFolder);
    // Another holder that is just closing gets about three seconds to go.
    for (int attempt = 0; attempt < kGuardRetries && m_pGuard->AlreadyExisted(); ++attempt) {
        m_pfnSleep(kGuardRetryWaitMs);
        m_pGuard.reset();
        m_pGuard = std::make_unique<CSingleInstanceGuard>(m_strGuardName, m_strGuardFolder);
    }
    if (!m_pGuard->IsValid()) {
        ShowMessageBox(LoadMessageText(107));
        return false;
    }
    if (m_pGuard->AlreadyExisted()) {
        ShowMessageBox(LoadMessageText(122));
        return false;
    }
    SetAppDirFromProgramPath(ProgramFilePath());

    CCarrowickDlg dlg;
    notices.SetWindow(&dlg);
    dlg.exec();
    notices.SetWindow(nullptr);
    return false;
}
