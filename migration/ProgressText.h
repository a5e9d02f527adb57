#pragma once

#include "stages/RunObserver.h"

#include <QString>

// The one-line status texts of a run in progress, shared by the window and
// the command line: "正在加密源文件（首次打开）… 45%" for a step before the
// stages (the share left out where it is not known), "正在导入通道" for a stage, "历史数据 3/20：03-01
// 120000/480000 行" during the history import (the rows to do left out when
// the estimate is already behind). Any thread.
QString ProgressText(RunPhase phase, int percent);
QString ProgressText(RunStage stage);
QString ProgressText(const struct_history_progress& progress);

// The line of the check after a run: "校验 3/20：GS86012345".
QString ProgressText(int done, int tables, const QString& tag);
