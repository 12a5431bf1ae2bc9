#pragma once

#include <QString>
#include <QVariantList>

class Database;

/// The condition that picks the detail rows of one send, in the form an index serves.
///
/// A send kept per batch (SmsRecords.BatchJournal=1) wrote all its rows in one statement, so
/// their ids are one run, FirstDetailId..LastDetailId: they are read by that rowid range. A send
/// kept per row has rows with their own State (never 4), found through the partial index
/// Idx_SmsRecordDetailsOwnState, which the planner takes only when the statement says
/// "State IS NOT 4" itself. Both forms also test RecordId, so a row is never taken for another
/// send's.
struct TRecordRows
{
    /// "(... and ...)" over the given alias, with positional "?" parameters.
    QString condition;
    /// The values of those parameters, in order (bind them with BindValues).
    QVariantList values;
};

/// The condition for send `recordId`'s rows of SmsRecordDetails (`stateColumn` "State") or of
/// the view SmsRecipientStates (`stateColumn` "RowState"), under table alias `alias` (empty:
/// none). False when the send's record could not be read; a send that does not exist gets a
/// condition that matches no row.
bool RecordRowsOf(Database &db, qint64 recordId, const QString &alias, const QString &stateColumn, TRecordRows &out);
