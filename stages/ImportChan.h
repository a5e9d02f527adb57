#pragma once

#include "stages/RunObserver.h"

class CDBOperator;

// Adds every source channel whose mark the target lacks to the target's
// channelInfo, mapped to a chanbase row through section "chan" of the
// configuration file. Channels it cannot map are logged and skipped. Returns
// false when a query or a batch fails (the database layer has reported it;
// batches executed before stay). Tells `observer` what became of each source
// channel. Worker thread of the run.
bool ImportChan(CDBOperator& source, CDBOperator& target, CRunObserver& observer = NoRunObserver());
