#include "platform/FileOps.h"

#include "platform/FileChangeHook.h"
#include "platform/NativePath.h"

#include <QFileInfo>

#include <algorithm>

#include <windows.h>

// Every call takes the wide-character path: the ANSI calls would see a path
// with characters outside the code page (Chinese on a Western system) as
// missing.
namespace
{
std::wstring Native(const QString& path)
{
    return SystemFilePath(path).toStdWString();
}

// Opens an existing file for `access`, sharing it with every other opener.
HANDLE OpenExisting(const std::wstring& path, DWORD access)
{
    return CreateFileW(path.c_str(),
                       access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr,
                       OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool FlushFile(const std::wstring& path)
{
    if (!FileChangeAllowed(FileChange::Sync))
        return false;
    const HANDLE file = OpenExisting(path, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return ok;
}

// Writes all of `bytes` to a new file at `path` and flushes it to disk.
bool WriteNewFile(const std::wstring& path, const QByteArray& bytes)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        if (!FileChangeAllowed(FileChange::Write)) {
            ok = false;
            break;
        }
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        ok = WriteFile(file, bytes.constData() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FileChangeAllowed(FileChange::Sync) && FlushFileBuffers(file);
    return CloseHandle(file) && ok;
}

// The C runtime's rename refuses an existing target; this replaces it in one
// step and returns only once the move is on disk.
bool MoveReplacing(const std::wstring& from, const std::wstring& to)
{
    if (!FileChangeAllowed(FileChange::Rename))
        return false;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
// The volume and file index of an existing file or folder; false when it
// cannot be opened for its attributes.
bool ReadFileInformation(const QString& path, BY_HANDLE_FILE_INFORMATION& information)
{
    const HANDLE file = CreateFileW(Native(path).c_str(),
                                    0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return ok;
}
} // namespace

bool FileExists(const QString& path)
{
    return !path.isEmpty() && GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsWritableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const DWORD attributes = GetFileAttributesW(Native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool IsReadableRegularFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A folder does not open without backup semantics; a pipe or a device
    // opens but is no disk file.
    const HANDLE file = OpenExisting(Native(path), GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return regular;
}

QString FileIdentity(const QString& path)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (path.isEmpty() || !ReadFileInformation(path, information))
        return QString();
    return QStringLiteral("%1:%2")
        .arg(quint64(information.dwVolumeSerialNumber))
        .arg(quint64(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
}

bool CreateNewFile(const QString& path)
{
    if (path.isEmpty() || !FileChangeAllowed(FileChange::Write))
        return false;
    const HANDLE file =
        CreateFileW(Native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
}

bool CreateDirectoryOneLevel(const QString& path)
{
    return !path.isEmpty() && CreateDirectoryW(Native(path).c_str(), nullptr) != 0;
}

bool ReplaceFileAtomically(const QString& source, const QString& target)
{
    const std::wstring from = Native(source);
    if (!FlushFile(from))
        return false;
    return MoveReplacing(from, Native(target));
}

bool RemoveFileIfExists(const QString& path)
{
    if (!FileChangeAllowed(FileChange::Remove))
        return !FileExists(path);
    if (DeleteFileW(Native(path).c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

QString PathLengthProblem(const QString& path)
{
    // The file calls take long paths behind the \\?\ prefix (SystemFilePath),
    // so only a name and the prefixed form's own limit count.
    constexpr qsizetype kNameMax = 255;
    constexpr qsizetype kPathMax = 32767;
    const QFileInfo file(path);
    const qsizetype name = file.fileName().size();
    if (name > kNameMax)
        return QStringLiteral("the file name is %1 characters long, the file system takes at most %2")
            .arg(name)
            .arg(kNameMax);
    const qsizetype length = SystemFilePath(file.absoluteFilePath()).size();
    if (length >= kPathMax)
        return QStringLiteral("the path is %1 characters long, the system takes at most %2")
            .arg(length)
            .arg(kPathMax - 1);
    return QString();
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    const std::wstring target = Native(path);
    const std::wstring partial = Native(PartialFilePath(path));
    if (!WriteNewFile(partial, bytes) || !MoveReplacing(partial, target)) {
        DeleteFileW(partial.c_str());
        return false;
    }
    return true;
}

qint64 FileSystemAvailableBytes(const QString& folder)
{
    // The free space alone: a query of the volume's label and serial (as
    // QStorageInfo makes) is refused for some folders and said on the console.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(Native(folder).c_str(), &available, nullptr, nullptr))
        return -1;
    return static_cast<qint64>(available.QuadPart);
}
