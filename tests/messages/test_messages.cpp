/*
 * Checks the catalogue of user messages in both directions. LoadMessageText gives the raw text of
 * an id, FormatText puts arguments into a pattern, and FormatMessage joins the two steps;
 * CatalogueIdOf goes back from a finished text to the id it came from. The expected texts are
 * written out in full, so a change to a catalogue entry covered here needs the same change in its
 * case.
 */
#include "messages/Messages.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(MessageCatalogue, HoldsEveryTextExactly)
{
    struct Case
    {
        int id;
        QString text;
    };
    // The conversions stand here unfilled, as they are part of the stored text. Some entries break
    // lines with \r\n and others with \n, and the exact comparison tells them apart.
    const std::vector<Case> cases = {
        {101, QStringLiteral("关于 Carrowick(&A)...")},
        {102, QStringLiteral("数据库连接失败！\r\n错误信息:%s")},
        {104, QStringLiteral("数据库操作失败！\r\n错误信息:%s")},
        {105, QStringLiteral("请检查数据库文件是否存在：\n%s")},
        {106, QStringLiteral("错误代码: %08lx\n含义: %s\n来自 : %s\n描述 : %s\n%s")},
        {107, QStringLiteral("环境初始化失败！")},
        {108, QStringLiteral("数据库操作失败！")},
        {109, QStringLiteral("源文件为空！")},
        {110, QStringLiteral("目标路径为空！")},
        {111, QStringLiteral("数据库初始化失败！")},
        {112, QStringLiteral("表[%s]不存在！")},
        {114, QStringLiteral("是否进行数据备份？")},
        {116, QStringLiteral("备份失败！")},
        {117, QStringLiteral("设备类型不符合的设备：%s")},
        {118, QStringLiteral("通道类型不符合的设备：%s")},
        {119, QStringLiteral("没有设备导入成功，导入终止\r\n")},
        {120, QStringLiteral("已经存在设备：%s")},
        {122, QStringLiteral("已开启数据监测系统或本软件，发生了冲突，请关闭")},
        {123, QStringLiteral("导入数据失败")},
        {124, QStringLiteral("设备%s的历史数据导入成功")},
        {125, QStringLiteral("没有设备历史数据导入")},
        {126, QStringLiteral("通道参数不完整的设备：%s")},
        {127, QStringLiteral("时间无效未导入的记录：%s")},
        {128,
         QStringLiteral("目标文件夹中有另一个源数据库（%s）中断的迁移（%s），本次未导入任何数据；请用那个源数据库再次"
                        "运行以完成它。若那个源数据库已不在（例如已重新导出），可用本次的源数据库接着完成它：命令行"
                        "加上 --resume-with-this-source，窗口中对提问回答“是”")},
        {140,
         QStringLiteral(
             "无法写入续传记录%s（%s），迁移已停止，此后没有再写入目标数据库；排除原因后再次运行即可接着完成")},
        {141,
         QStringLiteral("续传记录%s的版本%s无法识别，本次未导入任何数据，该记录未改动；请用较新版本的本软件完成中断的"
                        "迁移")},
        {142, QStringLiteral("迁移已经完成，本次未导入任何数据；迁移报告：%s")},
        {143,
         QStringLiteral("目标文件夹中有源数据库%s中断的迁移。\r\n是否用本次选择的源数据库%s接着完成这次迁移？\r\n"
                        "是：已导入的设备仍属于这次迁移，所有历史数据表重新导入；否：不做任何改动")},
        {150, QStringLiteral("另一次迁移正在使用目标文件夹（%s），本次未做任何改动；请等那次迁移结束后再运行")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadMessageText(c.id), c.text);
    }
}

TEST(MessageCatalogue, UnknownIdIsEmpty)
{
    // Besides values outside the range, these include gaps between existing ids, such as 103 and
    // 113. Formatting an unknown id must stay empty as well and not let the argument through.
    for (const int id : {0, -1, 100, 103, 113, 115, 121, 130, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadMessageText(id), QString());
        EXPECT_EQ(FormatMessage(id, {QStringLiteral("x")}), QString());
    }
}

TEST(FormatText, FillsConversionsInOrder)
{
    struct Case
    {
        QString pattern;
        QStringList args;
        QString text;
    };
    // Each conversion takes the next argument as ready text, whatever its letter: %08lx does not
    // convert or pad, so the caller passes "0000002a" itself. %% gives one percent sign and uses
    // up no argument. A conversion without an argument becomes empty, surplus arguments are
    // ignored, and a lone % at the end stays.
    const std::vector<Case> cases = {
        {QStringLiteral("表[%s]不存在！"), {QStringLiteral("machinfo")}, QStringLiteral("表[machinfo]不存在！")},
        {QStringLiteral("%s-%d-%08lx"),
         {QStringLiteral("a"), QStringLiteral("7"), QStringLiteral("0000002a")},
         QStringLiteral("a-7-0000002a")},
        {QStringLiteral("100%% %s"), {QStringLiteral("done")}, QStringLiteral("100% done")},
        // An argument is taken as it is, conversions and all.
        {QStringLiteral("[%s]"), {QStringLiteral("%s %d 50%")}, QStringLiteral("[%s %d 50%]")},
        {QStringLiteral("%s and %s"), {QStringLiteral("one")}, QStringLiteral("one and ")},
        {QStringLiteral("%s"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a")},
        {QStringLiteral("no conversion"), {QStringLiteral("a")}, QStringLiteral("no conversion")},
        {QStringLiteral("ends in %"), {QStringLiteral("a")}, QStringLiteral("ends in %")},
        {QString(), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(FormatText(c.pattern, c.args), c.text);
    }
}

TEST(FormatMessage, FillsACatalogueText)
{
    EXPECT_EQ(FormatMessage(105, {QStringLiteral("/data/源.gdb")}),
              QStringLiteral("请检查数据库文件是否存在：\n/data/源.gdb"));
    // The fifth argument is empty, so the text ends with the line break that precedes the last %s.
    // The type mismatch notice in the recordset tests ends the same way.
    EXPECT_EQ(FormatMessage(106,
                            {QStringLiteral("80040205"),
                             QStringLiteral("IDispatch error #5"),
                             QStringLiteral("S"),
                             QStringLiteral("D"),
                             QString()}),
              QStringLiteral("错误代码: 80040205\n含义: IDispatch error #5\n来自 : S\n描述 : D\n"));
    // An entry without conversions comes back unchanged, its closing \r\n included.
    EXPECT_EQ(FormatMessage(119, {}), QStringLiteral("没有设备导入成功，导入终止\r\n"));
}

} // namespace

// A text shown to the user is traced back to its catalogue entry, also with
// lines added after it; the longest entry that fits wins (104 holds 108).
TEST(MessageCatalogue, TextsAreTracedToTheirEntry)
{
    // The id 0 means that no entry fits. Fixed text on both sides of a conversion has to be
    // present: "表[machinfo" has the start of 112 but lacks "]不存在！", so it is not traced. Entry 128
    // has two conversions and gets one argument here; the second is filled with nothing, and the
    // text is still recognised.
    const struct
    {
        QString text;
        int id;
    } cases[] = {
        {FormatMessage(104, {QStringLiteral("file is not a database")}), 104},
        {FormatMessage(104, {QStringLiteral("x")}) + QStringLiteral("\r\n数据库文件：/t/history.db3"), 104},
        {FormatMessage(102, {QStringLiteral("unknown cipher: x")}), 102},
        {FormatMessage(105, {QStringLiteral("/t/source.gdb")}), 105},
        {LoadMessageText(108), 108},
        {FormatMessage(112, {QStringLiteral("machinfo")}), 112},
        {FormatMessage(128, {QStringLiteral("/t/carrowick-run.journal")}), 128},
        {QStringLiteral("Invalid Database!\r\n/t/x.db3"), 0},
        {QStringLiteral("表[machinfo"), 0},
        {QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CatalogueIdOf(c.text), c.id);
    }
}
