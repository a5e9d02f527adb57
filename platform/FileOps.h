#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whether a file or folder exists at `path`.
bool FileExists(const QString& path);

// Whether the file at `path` exists and may be written by this process.
bool IsWritableFile(const QString& path);

// Whether `path` names a regular file (or a link to one) that this process
// may read. Looks only: a FIFO or a device is never opened.
bool IsReadableRegularFile(const QString& path);

// Whether `a` and `b` name one file: when both exist, the same file on disk
// (a link, another hard link or another spelling of the path counts); when
// neither exists, the same name (letter case aside) in the same folder, the
// folders compared with their links resolved, so that a file about to be
// created is matched too. Looks only.
bool IsSameFile(const QString& a, const QString& b);

// Whether two existing paths are the same file on disk: the same device and
// inode, or the same volume and file index. False when either cannot be read.
bool IsSameExistingFile(const QString& a, const QString& b);

// What names the existing file or folder at `path` on this machine whatever
// the path's spelling: its device and inode, or its volume and file index, as
// a text. Empty when it cannot be read.
QString FileIdentity(const QString& path);

// Creates an empty file at `path`, in one step that fails when anything
// already has that name, so that two processes never both get it.
bool CreateNewFile(const QString& path);

// Creates one folder level. Fails when the folder exists already or its parent
// does not exist.
bool CreateDirectoryOneLevel(const QString& path);

// Told how far a copy is: the bytes copied so far and the source's size,
// once before the first byte and after every chunk. Called on the copying
// thread; it must return quickly.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Copies the contents of `source` into `target`, created or truncated, with
// the source's permissions. Does not flush. On failure `target` may hold part
// of the copy: callers copy to a name of their own and remove it.
bool CopyFileContents(const QString& source, const QString& target, const CopyProgress& progress = {});

// Copies `source` to `target`, replacing a file of that name. The target is
// written beside itself first and renamed into place, so it is never half a
// copy.
bool CopyFileOverwrite(const QString& source, const QString& target, const CopyProgress& progress = {});

// Renames `source` over `target` in one step (same file system), after
// flushing `source` to disk. Returns false and leaves both alone on failure.
bool ReplaceFileAtomically(const QString& source, const QString& target);

// Removes a file if it exists; returns false only when it exists and stays.
bool RemoveFileIfExists(const QString& path);

// The name a file is written under beside `path` before it is renamed into
// place (WriteFileAtomically, CopyFileOverwrite).
QString PartialFilePath(const QString& path);

// Why no file could be made at `path` for the length of its name or of the
// whole path on this system (the limits of the folder's file system, or of the
// system's file calls), or an empty text. Looks only.
QString PathLengthProblem(const QString& path);

// Writes `bytes` to `path` so that a crash leaves either the old file or the
// whole new one: written beside it (at PartialFilePath), flushed, renamed into place, and the
// folder flushed so the rename itself survives. False when any step fails
// (the old file, if any, stays).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

// The bytes that the user may still write in the file system holding
// `folder`; -1 when that cannot be found out.
qint64 AvailableBytes(const QString& folder);

// The file system's own answer behind AvailableBytes.
qint64 FileSystemAvailableBytes(const QString& folder);

// Replaces AvailableBytes (an empty function restores the file system's
// answer). Tests only.
void SetAvailableBytesForTests(std::function<qint64(const QString&)> available);
std::function<qint64(const QString&)> AvailableBytesForTests();
