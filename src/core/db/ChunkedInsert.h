#pragma once

#include "core/db/Database.h"

#include <algorithm>
#include <memory>

/// Inserts `count` rows with statements of up to `rowsPerInsert` rows each. `makeInsert(rows)`
/// prepares a statement for that many rows: one serves every full chunk and the tail gets its
/// own. `bindRows(statement, at, rows)` binds rows at..at+rows-1; each statement is then run.
/// False as soon as a run fails (the statement holds the error).
template <typename MakeInsert, typename BindRows>
bool InsertInChunks(int count, int rowsPerInsert, MakeInsert makeInsert, BindRows bindRows)
{
    std::unique_ptr<Statement> full;
    for (int at = 0; at < count; at += rowsPerInsert) {
        const int rows = std::min(rowsPerInsert, count - at);
        std::unique_ptr<Statement> partial;
        if (rows == rowsPerInsert && !full)
            full = makeInsert(rowsPerInsert);
        if (rows < rowsPerInsert)
            partial = makeInsert(rows);
        Statement &insert = rows == rowsPerInsert ? *full : *partial;
        bindRows(insert, at, rows);
        if (!insert.exec())
            return false;
    }
    return true;
}
