// The guard as the named mutex that the monitoring system creates too.
#include "platform/SingleInstanceGuard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
HANDLE CreateNamedMutex(const wchar_t* name)
{
    return CreateMutexW(nullptr, FALSE, name);
}
} // namespace

TEST(SingleInstanceGuardWindows, MutexOfAnotherProgramIsSeenUnderTheExactNameOnly)
{
    const HANDLE monitoring = CreateNamedMutex(reinterpret_cast<const wchar_t*>(SingleInstanceName().utf16()));
    ASSERT_NE(monitoring, nullptr);
    {
        CSingleInstanceGuard guard;
        EXPECT_TRUE(guard.IsValid());
        EXPECT_TRUE(guard.AlreadyExisted());
    }
    // The ASCII text taken one character per code unit is another name.
    const HANDLE widened =
        CreateNamedMutex(L"0x39bcc6bc, 0x3598, 0x45e8, 0x83, 0x7b, 0x29, 0xf8, 0x86, 0x3, 0xdd, 0xdc");
    ASSERT_NE(widened, nullptr);
    CloseHandle(monitoring);
    {
        CSingleInstanceGuard after;
        EXPECT_TRUE(after.IsValid());
        EXPECT_FALSE(after.AlreadyExisted());
    }
    CloseHandle(widened);
}
