#include "platform/NativePath.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QDir>

namespace
{
// A path of `length` characters or more below `folder`, of Chinese names.
QString DeepPath(const QString& folder, qsizetype length)
{
    QString path = folder;
    while (path.size() < length)
        path += S("/温湿度监测系统数据迁移目录");
    return path + S("/history.db3");
}

#ifdef _WIN32
// Long paths take the \\?\ form, absolute and with the system's separators;
// others stay as they are, so nothing changes for them.
TEST(SystemFilePathTest, LongPathsTakeTheLongFormOthersStay)
{
    EXPECT_EQ(SystemFilePath(S("C:/数据/database/history.db3")), S("C:\\数据\\database\\history.db3"));
    EXPECT_EQ(SystemFilePath(S("database/history.db3")), S("database\\history.db3"));

    const QString deep = DeepPath(S("C:/数据"), 300);
    EXPECT_EQ(SystemFilePath(deep), S("\\\\?\\") + QDir::toNativeSeparators(deep));
    EXPECT_EQ(SystemFilePath(S("\\\\?\\") + QDir::toNativeSeparators(deep)),
              S("\\\\?\\") + QDir::toNativeSeparators(deep));
    // A share: \\server\share\... becomes \\?\UNC\server\share\....
    const QString share = DeepPath(S("//server/share"), 300);
    EXPECT_EQ(SystemFilePath(share), S("\\\\?\\UNC\\") + QDir::toNativeSeparators(share).mid(2));
    // . and .. are resolved first: the long form takes every name literally.
    EXPECT_EQ(SystemFilePath(S("C:/数据/./x/..") + deep.mid(5)), S("\\\\?\\") + QDir::toNativeSeparators(deep));
}
#else
TEST(SystemFilePathTest, PathsStayAsTheyAre)
{
    for (const QString& path : {S("/数据/database/history.db3"), S("database/history.db3"), DeepPath(S("/数据"), 300)})
        EXPECT_EQ(SystemFilePath(path), path);
}
#endif
} // namespace
