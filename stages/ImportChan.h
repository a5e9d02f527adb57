#pragma once

class CDBOperator;

// Adds every source channel whose mark the target lacks to the target's
// channelInfo, mapped to a chanbase row through section "chan" of the
// configuration file. Returns false when a query or a batch fails.
bool ImportChan(CDBOperator& source, CDBOperator& target);
