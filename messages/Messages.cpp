/*
 * Keeps the numbered message texts in a constant table and works on them in both directions:
 * filling a pattern's conversions with arguments, and finding which pattern a finished text came
 * from. Both directions cut the pattern with LiteralParts, so they agree on where its filled
 * places lie. Part 0 stands before the first conversion and part i right after the i-th.
 */
#include "messages/Messages.h"

namespace
{
struct CatalogueEntry
{
    int id;
    const char16_t* text;
};

// Ids must stay unique and non-zero: a lookup takes the first match, and CatalogueIdOf returns 0
// for no match.
constexpr CatalogueEntry kCatalogue[] = {
    {101, u"关于 Carrowick(&A)..."},
    {102, u"数据库连接失败！\r\n错误信息:%s"},
    {104, u"数据库操作失败！\r\n错误信息:%s"},
    {105, u"请检查数据库文件是否存在：\n%s"},
    {106, u"错误代码: %08lx\n含义: %s\n来自 : %s\n描述 : %s\n%s"},
    {107, u"环境初始化失败！"},
    {108, u"数据库操作失败！"},
    {109, u"源文件为空！"},
    {110, u"目标路径为空！"},
    {111, u"数据库初始化失败！"},
    {112, u"表[%s]不存在！"},
    {114, u"是否进行数据备份？"},
    {116, u"备份失败！"},
    {117, u"设备类型不符合的设备：%s"},
    {118, u"通道类型不符合的设备：%s"},
    {119, u"没有设备导入成功，导入终止\r\n"},
    {120, u"已经存在设备：%s"},
    {122, u"已开启数据监测系统或本软件，发生了冲突，请关闭"},
    {123, u"导入数据失败"},
    {124, u"设备%s的历史数据导入成功"},
    {125, u"没有设备历史数据导入"},
    {126, u"通道参数不完整的设备：%s"},
    {127, u"时间无效未导入的记录：%s"},
    {128,
     u"目标文件夹中有另一个源数据库（%s）中断的迁移（%s），本次未导入任何数据；请用那个源数据库再次运行以完成它。"
     u"若那个源数据库已不在（例如已重新导出），可用本次的源数据库接着完成它：命令行加上 --resume-with-this-source，"
     u"窗口中对提问回答“是”"},
    {140, u"无法写入续传记录%s（%s），迁移已停止，此后没有再写入目标数据库；排除原因后再次运行即可接着完成"},
    {141, u"续传记录%s的版本%s无法识别，本次未导入任何数据，该记录未改动；请用较新版本的本软件完成中断的迁移"},
    {142, u"迁移已经完成，本次未导入任何数据；迁移报告：%s"},
    {143,
     u"目标文件夹中有源数据库%s中断的迁移。\r\n是否用本次选择的源数据库%s接着完成这次迁移？\r\n"
     u"是：已导入的设备仍属于这次迁移，所有历史数据表重新导入；否：不做任何改动"},
    {150, u"另一次迁移正在使用目标文件夹（%s），本次未做任何改动；请等那次迁移结束后再运行"},
};

// Length modifiers are not in the set, so the scan of "%08lx" runs past the l and ends at the x.
bool IsConversionEnd(QChar c)
{
    return QStringLiteral("diouxXeEfFgGcsSp").contains(c);
}

// The literal parts of a pattern, split at its conversions ("%%" stays a
// percent sign of the part it is in; a conversion left unfinished at the end
// is literal text).
QStringList LiteralParts(const QString& pattern)
{
    // Starting with one empty part makes first() valid even for an empty pattern; n conversions
    // give n + 1 parts.
    QStringList parts{QString()};
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            parts.last().append(c);
            continue;
        }
        if (pattern.at(i + 1) == QLatin1Char('%')) {
            parts.last().append(QLatin1Char('%'));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < pattern.size() && !IsConversionEnd(pattern.at(end)))
            ++end;
        if (end >= pattern.size()) {
            parts.last().append(pattern.mid(i));
            break;
        }
        parts.append(QString());
        // On the conversion's last letter; the loop's increment steps past it.
        i = end;
    }
    return parts;
}

// The number of literal characters of `pattern` that `text` holds as the
// pattern lays them out, or -1 when it does not fit.
qsizetype FittingLength(const QString& pattern, const QString& text)
{
    const QStringList parts = LiteralParts(pattern);
    if (!text.startsWith(parts.first()))
        return -1;
    qsizetype at = parts.first().size();
    qsizetype length = at;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Taking the earliest occurrence leaves the later parts the most text to match in. An
        // empty part, as after a closing "%s", matches at once.
        const qsizetype found = text.indexOf(parts[i], at);
        if (found < 0)
            return -1;
        at = found + parts[i].size();
        length += parts[i].size();
    }
    return length;
}
} // namespace

QString LoadMessageText(int id)
{
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.id == id)
            return QString::fromUtf16(entry.text);
    }
    return QString();
}

QString FormatText(const QString& pattern, const QStringList& args)
{
    const QStringList parts = LiteralParts(pattern);
    QString out = parts.first();
    out.reserve(pattern.size() + 64);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Arguments go in unscanned, so a percent sign inside one stays as it is; surplus
        // arguments are ignored.
        if (i - 1 < args.size())
            out.append(args.at(i - 1));
        out.append(parts.at(i));
    }
    return out;
}

QString FormatMessage(int id, const QStringList& args)
{
    return FormatText(LoadMessageText(id), args);
}

int CatalogueIdOf(const QString& text)
{
    int id = 0;
    qsizetype best = 0;
    for (const CatalogueEntry& entry : kCatalogue) {
        const qsizetype length = FittingLength(QString::fromUtf16(entry.text), text);
        // A text made from 104 also starts with the whole of 108, but 104 fits with 15 literal
        // characters against 8 and wins. On a tie the earlier entry stays.
        if (length > best) {
            best = length;
            id = entry.id;
        }
    }
    return id;
}
