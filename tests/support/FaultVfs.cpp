/*
 * Stands between SQLite and the platform's file layer and lets a chosen call that changes a file
 * fail. SQLite's calls arrive through g_faultVfs and kFaultMethods, other file operations through
 * FileChangeHook, and both are numbered by NextCall in one shared FaultState. A CScopedFaults
 * resets and arms that state, then disarms it when destroyed; the layer itself stays registered.
 * With keepFlushed, opens, flushes and deletions also update a map of file contents, from which
 * WriteFlushedFiles lays out the folder a power cut would leave. Flushes are never passed down,
 * armed or not.
 */
#include "support/FaultVfs.h"

#include "platform/FileChangeHook.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace
{
// One instance serves the whole process, because SQLite's callbacks and the file-change hook carry
// no pointer to a CScopedFaults. Each access holds `lock`, which is not recursive: a function that
// holds it must not call NextCall, KeepFlushed or KeepOpened.
struct FaultState
{
    std::mutex lock; // the history import's second connection counts too
    bool armed = false;
    bool describe = false;
    FaultPlan plan;
    int calls = 0;
    int failed = 0;
    QStringList descriptions;
    // With keepFlushed: each file's bytes at its last flush (none: absent),
    // by its path.
    std::map<std::string, std::optional<QByteArray>> flushed;
};

FaultState& State()
{
    static FaultState state;
    return state;
}

// Counts one file-changing call; the code it is to return.
int NextCall(const char* what, const char* file)
{
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Calls made while disarmed take no number, so call 1 is the first one after a CScopedFaults
    // is constructed.
    if (!state.armed)
        return SQLITE_OK;
    const int call = ++state.calls;
    if (state.describe) {
        // Calls from FileChangeHook have no name either, so they are described as "(temporary)"
        // too.
        const QString name = file ? QFileInfo(QString::fromUtf8(file)).fileName() : QStringLiteral("(temporary)");
        state.descriptions.append(QString::fromLatin1(what) + QLatin1Char(' ') + name);
    }
    const FaultPlan& plan = state.plan;
    // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless `persistent`
    // is set, when it and the later ones fail as well. A failed call keeps its number, so a retry
    // counts as a new call.
    if (plan.failAt > 0 && (call == plan.failAt || (plan.persistent && call > plan.failAt))) {
        ++state.failed;
        return plan.error;
    }
    return SQLITE_OK;
}

sqlite3_vfs* g_pReal = nullptr; // the platform's default VFS

// SQLite allocates szOsFile bytes and hands them over as a sqlite3_file*, so `base` has to stay
// the first member for the casts to hold.
struct FaultFile
{
    sqlite3_file base;
    sqlite3_file* real; // the real VFS's file, allocated right after this one
    const char* name;   // SQLite keeps the name alive while the file is open; nullptr for a temporary file
};

sqlite3_file* Real(sqlite3_file* file)
{
    return reinterpret_cast<FaultFile*>(file)->real;
}

// The bytes of a file as the platform holds them.
QByteArray RealBytes(sqlite3_file* real)
{
    sqlite3_int64 size = 0;
    // An empty array still means a file that exists with no bytes; absence is recorded as nullopt
    // by the callers.
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size <= 0)
        return QByteArray();
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    // Reading through the real methods takes no call number and yields the bytes as stored, below
    // the encryption layer.
    real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0);
    return bytes;
}

// With keepFlushed, a file's flush keeps its bytes, unless its flushes are
// dropped.
void KeepFlushed(const char* name, sqlite3_file* real)
{
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.armed || !state.plan.keepFlushed || !name)
        return;
    // Compared by bare file name, without the folder. Returning here leaves the entry from the
    // last flush that counted, or from the opening, in place.
    if (QFileInfo(QString::fromUtf8(name)).fileName() == state.plan.dropFlushesOf)
        return;
    state.flushed[name] = RealBytes(real);
}

// With keepFlushed, a file opened for the first time counts as flushed as it
// was: its bytes, or absent when the opening created it.
void KeepOpened(const char* name, sqlite3_file* real, bool existed)
{
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // A file already in the map is left alone when opened again: taking its bytes now would make
    // writes that were never flushed look flushed.
    if (!state.armed || !state.plan.keepFlushed || !name || state.flushed.count(name) != 0)
        return;
    // A journal created by this opening and never flushed therefore stays absent after the power
    // cut, even if it has been written to.
    if (!existed)
        state.flushed[name] = std::nullopt;
    else if (real->pMethods)
        state.flushed[name] = RealBytes(real);
}

// The file methods forward to the real file; write, truncate and sync ask NextCall first. Each
// must pass Real(file), not `file`, since the real VFS reads its own fields behind the pointer it
// is given.
int FaultClose(sqlite3_file* file)
{
    return Real(file)->pMethods->xClose(Real(file));
}
int FaultRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
}
// A failing write never reaches the real file, so none of its bytes land there.
int FaultWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int code = NextCall("xWrite", reinterpret_cast<FaultFile*>(file)->name);
    return code != SQLITE_OK ? code : Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}
int FaultTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int code = NextCall("xTruncate", reinterpret_cast<FaultFile*>(file)->name);
    return code != SQLITE_OK ? code : Real(file)->pMethods->xTruncate(Real(file), size);
}
int FaultSync(sqlite3_file* file, int flags)
{
    // The flush itself is left out: a power cut is played from the kept
    // bytes, and flushing would cost most of a test's time.
    (void)flags;
    // NextCall has released the lock by the time it returns, so KeepFlushed can take it. A flush
    // that was made to fail keeps nothing, and the file's earlier bytes stand.
    const int code = NextCall("xSync", reinterpret_cast<FaultFile*>(file)->name);
    if (code == SQLITE_OK)
        KeepFlushed(reinterpret_cast<FaultFile*>(file)->name, Real(file));
    return code;
}
int FaultFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
// Locks are the real ones, so other connections and processes see them as usual.
int FaultLock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}
int FaultUnlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int FaultCheckReservedLock(sqlite3_file* file, int* out)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FaultFileControl(sqlite3_file* file, int op, void* arg)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int FaultSectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int FaultDeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
// The shared memory of a write-ahead log is passed through uncounted, so work on it never shifts
// the call numbers.
int FaultShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int FaultShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void FaultShmBarrier(sqlite3_file* file)
{
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int FaultShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int FaultFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int FaultUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* data)
{
    return Real(file)->pMethods->xUnfetch(Real(file), offset, data);
}

// Version 3 methods; the unix VFS has them all.
const sqlite3_io_methods kFaultMethods = {
    3,
    FaultClose,
    FaultRead,
    FaultWrite,
    FaultTruncate,
    FaultSync,
    FaultFileSize,
    FaultLock,
    FaultUnlock,
    FaultCheckReservedLock,
    FaultFileControl,
    FaultSectorSize,
    FaultDeviceCharacteristics,
    FaultShmMap,
    FaultShmLock,
    FaultShmBarrier,
    FaultShmUnmap,
    FaultFetch,
    FaultUnfetch,
};

// Opens the real file in the memory behind the FaultFile, then puts kFaultMethods in front of it.
// Opening is not counted as a file change, even when it creates the file.
int FaultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* fault = reinterpret_cast<FaultFile*>(file);
    fault->real = reinterpret_cast<sqlite3_file*>(fault + 1);
    fault->name = name;
    // Has to be asked before xOpen, which may create the file and so hide that it was absent.
    const bool existed = name && QFileInfo::exists(QString::fromUtf8(name));
    const int code = g_pReal->xOpen(g_pReal, name, fault->real, flags, outFlags);
    if (code == SQLITE_OK)
        KeepOpened(name, fault->real, existed);
    // SQLite calls xClose only on a file whose pMethods is set.
    fault->base.pMethods = fault->real->pMethods ? &kFaultMethods : nullptr;
    return code;
}
int FaultDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    const int code = NextCall("xDelete", name);
    // No flush of the folder either, for the same reason as xSync; the
    // removal counts as flushed.
    (void)syncDir;
    if (code == SQLITE_OK && name) {
        // Marking the file absent keeps WriteFlushedFiles from bringing it back. A deleted
        // rollback journal that reappeared would undo the transaction its deletion had committed.
        FaultState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.armed && state.plan.keepFlushed)
            state.flushed[name] = std::nullopt;
    }
    return code != SQLITE_OK ? code : g_pReal->xDelete(g_pReal, name, 0);
}
// The remaining methods forward uncounted. They pass g_pReal rather than the VFS they were called
// on, because the real methods may use fields such as pAppData that g_faultVfs leaves unset.
int FaultAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_pReal->xAccess(g_pReal, name, flags, out);
}
int FaultFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_pReal->xFullPathname(g_pReal, name, size, out);
}
int FaultRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_pReal->xRandomness(g_pReal, size, out);
}
int FaultSleep(sqlite3_vfs*, int microseconds)
{
    return g_pReal->xSleep(g_pReal, microseconds);
}
int FaultCurrentTime(sqlite3_vfs*, double* out)
{
    return g_pReal->xCurrentTime(g_pReal, out);
}
int FaultGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_pReal->xGetLastError(g_pReal, size, out);
}
int FaultCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_pReal->xCurrentTimeInt64(g_pReal, out);
}
int FaultSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return g_pReal->xSetSystemCall(g_pReal, name, call);
}
sqlite3_syscall_ptr FaultGetSystemCall(sqlite3_vfs*, const char* name)
{
    return g_pReal->xGetSystemCall(g_pReal, name);
}
const char* FaultNextSystemCall(sqlite3_vfs*, const char* name)
{
    return g_pReal->xNextSystemCall(g_pReal, name);
}

// Static and not const: SQLite keeps the pointer after registration and links the struct into its
// list through pNext.
sqlite3_vfs g_faultVfs = {};

// The planned SQLite code is reduced to false here, so code outside SQLite learns only that the
// call failed. kNames is indexed by the enum's value and must keep the order of FileChange.
bool FileChangeHook(FileChange change)
{
    static const char* const kNames[] = {"write", "sync", "rename", "remove"};
    return NextCall(kNames[static_cast<int>(change)], nullptr) == SQLITE_OK;
}
} // namespace

QList<int> FaultErrors()
{
    return {SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_FULL};
}

QString FaultErrorName(int error)
{
    switch (error) {
    case SQLITE_IOERR_WRITE:
        return QStringLiteral("SQLITE_IOERR_WRITE");
    case SQLITE_IOERR_FSYNC:
        return QStringLiteral("SQLITE_IOERR_FSYNC");
    case SQLITE_FULL:
        return QStringLiteral("SQLITE_FULL");
    // A code outside FaultErrors becomes its number: SQLITE_BUSY gives "5".
    default:
        return QString::number(error);
    }
}

void InstallFaultVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // The platform's own VFS, not the encryption layer registered over it.
        g_pReal = sqlite3_vfs_find("unix");
        if (!g_pReal)
            g_pReal = sqlite3_vfs_find("win32");
        g_faultVfs.iVersion = 3;
        // Room for both structs in one allocation; FaultOpen places the real file right after the
        // FaultFile.
        g_faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_pReal->szOsFile;
        g_faultVfs.mxPathname = g_pReal->mxPathname;
        g_faultVfs.zName = "carrowick-fault";
        g_faultVfs.xOpen = FaultOpen;
        g_faultVfs.xDelete = FaultDelete;
        g_faultVfs.xAccess = FaultAccess;
        g_faultVfs.xFullPathname = FaultFullPathname;
        g_faultVfs.xRandomness = FaultRandomness;
        g_faultVfs.xSleep = FaultSleep;
        g_faultVfs.xCurrentTime = FaultCurrentTime;
        g_faultVfs.xGetLastError = FaultGetLastError;
        g_faultVfs.xCurrentTimeInt64 = FaultCurrentTimeInt64;
        g_faultVfs.xSetSystemCall = FaultSetSystemCall;
        g_faultVfs.xGetSystemCall = FaultGetSystemCall;
        g_faultVfs.xNextSystemCall = FaultNextSystemCall;
        // Registration comes first, because the encryption VFS finds the layer by its name.
        // Connections opened earlier keep the VFS they were opened with.
        sqlite3_vfs_register(&g_faultVfs, 1);
        sqlite3mc_vfs_create(g_faultVfs.zName, 1);
    });
}

CScopedFaults::CScopedFaults(FaultPlan plan, bool describeCalls)
{
    InstallFaultVfs();
    FaultState& state = State();
    {
        // Everything is reset before `armed` is set, under one lock, so no call is counted against
        // an old plan. The hook is installed after that, once the state is ready.
        std::lock_guard<std::mutex> guard(state.lock);
        state.plan = plan;
        state.calls = 0;
        state.failed = 0;
        state.describe = describeCalls;
        state.descriptions.clear();
        state.flushed.clear();
        state.armed = true;
    }
    m_settings.SetFileChangeHook(FileChangeHook);
}

CScopedFaults::~CScopedFaults()
{
    // The body runs before m_settings is destroyed; a hook call in between finds the layer
    // disarmed and is allowed.
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.armed = false;
}

// Failed calls are included. A run with failAt 0 gives the highest number worth failing: if it
// returns 40, failAt 1 to 40 covers each call.
int CScopedFaults::Calls() const
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().calls;
}

// 0 after a run with failAt set means the run made fewer calls than that.
int CScopedFaults::Failed() const
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().failed;
}

// The entry at index 0 describes call 1, so failAt n is found at index n - 1.
QStringList CScopedFaults::Descriptions() const
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().descriptions;
}

// The QFile writes here bypass both SQLite and the hook, so they are not counted and do not need
// the lock held here.
bool CScopedFaults::WriteFlushedFiles(const QString& folder) const
{
    std::lock_guard<std::mutex> guard(State().lock);
    if (!QDir().mkpath(folder))
        return false;
    for (const auto& [name, bytes] : State().flushed) {
        if (!bytes)
            continue;
        // Folders are dropped: a database and its journal land side by side, as recovery needs
        // them.
        QFile file(folder + QLatin1Char('/') + QFileInfo(QString::fromStdString(name)).fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*bytes) != bytes->size())
            return false;
    }
    return true;
}
