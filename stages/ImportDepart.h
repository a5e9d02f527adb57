#pragma once

class CDBOperator;

// Adds a top-level department to the target for every source warehouse whose
// name the target does not know. Returns false when a query or a batch fails.
bool ImportDepart(CDBOperator& source, CDBOperator& target);
