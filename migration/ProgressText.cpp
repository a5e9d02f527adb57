#include "migration/ProgressText.h"

QString ProgressText(RunPhase phase, int percent)
{
    QString text;
    switch (phase) {
    case RunPhase::Opening:
        text = QStringLiteral("正在打开数据库…");
        break;
    case RunPhase::EncryptingSource:
        text = QStringLiteral("正在加密源文件（首次打开）…");
        break;
    case RunPhase::EncryptingTarget:
        text = QStringLiteral("正在加密目标数据库（首次打开）…");
        break;
    case RunPhase::BackingUp:
        text = QStringLiteral("正在备份…");
        break;
    }
    return percent < 0 ? text : text + QStringLiteral(" %1%").arg(percent);
}

QString ProgressText(RunStage stage)
{
    switch (stage) {
    case RunStage::Channels:
        return QStringLiteral("正在导入通道");
    case RunStage::Departments:
        return QStringLiteral("正在导入部门");
    case RunStage::Devices:
        return QStringLiteral("正在导入设备");
    case RunStage::Verification:
        return QStringLiteral("正在校验数据");
    case RunStage::History:
        break;
    }
    return QStringLiteral("正在导入历史数据");
}

QString ProgressText(const struct_history_progress& progress)
{
    QString rows = QString::number(progress.rows_done);
    // An estimate equal to the rows done still shows, as 500/500; with 499 estimated the text is
    // just 500.
    if (progress.rows_estimate >= progress.rows_done)
        rows += QLatin1Char('/') + QString::number(progress.rows_estimate);
    return QStringLiteral("历史数据 %1/%2：%3 %4 行")
        .arg(progress.device)
        .arg(progress.devices)
        .arg(progress.tag, rows);
}

QString ProgressText(int done, int tables, const QString& tag)
{
    return QStringLiteral("校验 %1/%2：%3").arg(done).arg(tables).arg(tag);
}
