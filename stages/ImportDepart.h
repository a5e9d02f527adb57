#pragma once

#include "stages/RunObserver.h"

class CDBOperator;

// Adds a top-level department to the target for every source warehouse whose
// name the target does not know. Returns false when a query or a batch fails
// (the database layer has reported it; batches executed before stay). Tells
// `observer` what became of each warehouse. Worker thread of the run.
bool ImportDepart(CDBOperator& source, CDBOperator& target, CRunObserver& observer = NoRunObserver());
