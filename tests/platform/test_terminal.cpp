#include "platform/Terminal.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace
{
// Where the stream is no console (a file here, a pipe alike), the line is
// rewritten with "\r" and ESC [K and the text is UTF-8, the same bytes on
// every system.
TEST(TerminalTest, ALineRewrittenIntoAFileIsRawUtf8)
{
    const CTempDir dir;
    const QString path = dir.File(QStringLiteral("progress.txt"));
    std::FILE* stream = std::fopen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(stream, nullptr);
    const QString first = QString::fromUtf8("历史数据 3/5：192.168.1.20:502-02 120000/480000 行");
    const QString second = QString::fromUtf8("正在导入设备");
    RewriteTerminalLine(stream, QString(), first);
    RewriteTerminalLine(stream, first, second);
    RewriteTerminalLine(stream, second, QString());
    std::fclose(stream);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "\r\033[K" + first.toUtf8() + "\r\033[K" + second.toUtf8() + "\r\033[K");
}
} // namespace
