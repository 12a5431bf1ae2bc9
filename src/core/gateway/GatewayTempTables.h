#pragma once

#include "core/gateway/GatewayTypes.h"

#include <QList>

class Database;

/// Writes parsed gateway rows into the connection's temporary tables. Each call empties the
/// table and inserts the rows in one transaction with bound values; on any failure it rolls
/// back, so the table keeps its previous rows. Returns whether the rows were stored.
namespace GatewayTempTables
{
bool StoreReportRows(Database &db, const QList<TQueryReportRow> &rows);
bool StoreReplyRows(Database &db, const QList<TQueryReplyRow> &rows);
bool StoreAgentReportRows(Database &db, const QList<TQueryAgentReportRow> &rows);
} // namespace GatewayTempTables
