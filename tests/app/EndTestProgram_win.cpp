#include "EndTestProgram.h"

#include <cstdio>

#include <windows.h>

// Under Wine the program's exit hangs in the DLL_PROCESS_DETACH of
// libstdc++-6.dll when a real run went through the window: after running a
// thread-exit destructor registered from Qt6Core.dll it waits, without a
// time-out, in libwinpthread-1.dll on two handles that no thread is left to
// signal (ExitProcess has ended every other thread by then). Ending the
// process at once skips the DLL detach and its wait; the test output is
// flushed first, nothing else is left to do.
int EndTestProgram(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
