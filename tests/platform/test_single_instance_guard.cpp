/*
 * Checks that a guard reports an earlier holder of the same name and folder, both within one
 * process and between processes. IsValid tells whether the guard works at all, and AlreadyExisted
 * whether someone else held it first, so a refused guard is still valid. Holder processes take the
 * guard from outside and report their view as a short text.
 */
#include "platform/SingleInstanceGuard.h"

#include "GuardTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(SingleInstanceName, IsTheAsciiTextReadAsUtf16LittleEndian)
{
    const std::vector<char16_t> expected = {
        0x7830, 0x3933, 0x6362, 0x3663, 0x6362, 0x202C, 0x7830, 0x3533, 0x3839, 0x202C, 0x7830, 0x3534, 0x3865,
        0x202C, 0x7830, 0x3338, 0x202C, 0x7830, 0x6237, 0x202C, 0x7830, 0x3932, 0x202C, 0x7830, 0x3866, 0x202C,
        0x7830, 0x3638, 0x202C, 0x7830, 0x2C33, 0x3020, 0x6478, 0x2C64, 0x3020, 0x6478, 0x0063};
    const QString name = SingleInstanceName();
    // Ends the test on a wrong length, so the loop cannot index past the 37 expected units.
    ASSERT_EQ(name.size(), 37);
    for (qsizetype i = 0; i < name.size(); ++i)
        EXPECT_EQ(name.at(i).unicode(), expected[static_cast<size_t>(i)]) << "code unit " << i;
}

TEST_F(SingleInstanceGuardTest, SecondGuardInTheSameProcessSeesTheFirstUntilItIsGone)
{
    // Held by pointer so that it can be ended with reset while second is still alive. third then
    // finds the name free, which shows that a refused guard does not keep it taken.
    auto first = std::make_unique<CSingleInstanceGuard>(m_strName, m_dir.Path());
    ASSERT_TRUE(first->IsValid());
    EXPECT_FALSE(first->AlreadyExisted());

    CSingleInstanceGuard second(m_strName, m_dir.Path());
    EXPECT_TRUE(second.IsValid());
    EXPECT_TRUE(second.AlreadyExisted());

    first.reset();
    CSingleInstanceGuard third(m_strName, m_dir.Path());
    EXPECT_TRUE(third.IsValid());
    EXPECT_FALSE(third.AlreadyExisted());
}

TEST_F(SingleInstanceGuardTest, AnotherProcessHoldingTheGuardIsSeenUntilItEnds)
{
    struct Case
    {
        const char* how;
        // A pointer to the member that ends the process, so both ways of ending run through the
        // same steps.
        void (CHolderProcess::*end)();
    };
    for (const Case& c : {Case{"exits", &CHolderProcess::Exit}, Case{"is killed", &CHolderProcess::Kill}}) {
        SCOPED_TRACE(c.how);
        CHolderProcess holder(m_strName, m_dir.Path());
        ASSERT_EQ(holder.State(), QStringLiteral("1 0"));
        {
            // Lives in its own block, so it is gone before the holder ends and the last guard of
            // the round depends on the holder alone.
            CSingleInstanceGuard refused(m_strName, m_dir.Path());
            EXPECT_TRUE(refused.IsValid());
            EXPECT_TRUE(refused.AlreadyExisted());
        }
        (holder.*c.end)();
        CSingleInstanceGuard after(m_strName, m_dir.Path());
        EXPECT_FALSE(after.AlreadyExisted());
    }
}

TEST_F(SingleInstanceGuardTest, ProcessStartedWhileWeHoldTheGuardIsRefused)
{
    CSingleInstanceGuard held(m_strName, m_dir.Path());
    ASSERT_FALSE(held.AlreadyExisted());
    CHolderProcess second(m_strName, m_dir.Path());
    EXPECT_EQ(second.State(), QStringLiteral("1 1"));
}
