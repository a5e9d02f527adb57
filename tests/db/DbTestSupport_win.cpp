#include "DbTestSupport.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <aclapi.h>

// A file is made read-only with its attribute. A folder's attribute does not
// keep files from being made in it, on Windows or under Wine: it gets an
// entry of its access list that denies everyone to add or remove entries.
namespace
{
// Everyone's security identifier, S-1-1-0.
PSID Everyone()
{
    static SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    static PSID sid = nullptr;
    if (!sid)
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
    return sid;
}

bool SetFolderAccess(const std::wstring& folder, bool writable)
{
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(),
                              SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION,
                              nullptr,
                              nullptr,
                              &current,
                              nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    entry.grfAccessMode = writable ? REVOKE_ACCESS : DENY_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(Everyone());
    PACL changed = nullptr;
    bool ok = SetEntriesInAclW(1, &entry, current, &changed) == ERROR_SUCCESS;
    if (ok)
        ok = SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()),
                                   SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION,
                                   nullptr,
                                   nullptr,
                                   changed,
                                   nullptr) == ERROR_SUCCESS;
    LocalFree(changed);
    LocalFree(descriptor);
    return ok;
}
} // namespace

bool SetWritable(const QString& path, bool writable)
{
    const std::wstring native = SystemFilePath(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return SetFolderAccess(native, writable);
    return SetFileAttributesW(native.c_str(),
                              writable ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                       : (attributes | FILE_ATTRIBUTE_READONLY)) != 0;
}

QString ReadOnlyNotEnforced(const QString& path)
{
    const QFileInfo info(path);
    const QString probe = info.isDir() ? QDir(path).filePath(QStringLiteral("probe")) : path;
    const HANDLE file = CreateFileW(SystemFilePath(probe).toStdWString().c_str(),
                                    GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr,
                                    info.isDir() ? CREATE_NEW : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QString();
    CloseHandle(file);
    if (info.isDir())
        DeleteFileW(SystemFilePath(probe).toStdWString().c_str());
    // Wine keeps access lists without applying them, and maps the read-only
    // attribute onto the file's POSIX mode, which root passes.
    return info.isDir() ? QStringLiteral("this system does not apply a folder's access list (Wine)")
                        : QStringLiteral("this system lets the read-only attribute be passed (Wine run as root)");
}

QStringList OpenWithoutRoot(const QString& path, CRecordingNotices& notices)
{
    // The attribute and a denying access list bind administrators too: the
    // factory runs in this process.
    notices.Clear();
    const bool made = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage) != nullptr;
    return QStringList{made ? QStringLiteral("object") : QStringLiteral("none")} + notices.Lines();
}
