#pragma once

#include <QtGlobal>

class Database;

/// Sends whose recipients carry their own state and time (rows written before the batch
/// journal) are summed per send, day and state in the table SmsRecordDaySums, so that the
/// statistics of a year read a few rows per send instead of every recipient's index entry.
/// Sends kept per batch stay out of it: their batches are few rows already.
///
/// The table holds (RecordId, SendDay "yyyy-MM-dd", State, Units) with the states of the
/// journal (0 not submitted, 1 unknown, 2 accepted, 3 refused, 5 sent again); a row from
/// before the journal has only Success, which reads as 2 (1) or 3 (anything else). A send's
/// sums go with its record (a trigger on SmsRecords). Whatever writes such detail rows, or
/// changes their State, Success, SmsCount or SendTime, calls Recount for that send in the
/// same transaction.
namespace SendDaySums {

/// The table's name.
inline constexpr char16_t kTable[] = u"SmsRecordDaySums";

/// Creates the table and its trigger and fills it from every detail row, in the caller's
/// transaction (so a file has either no table or a complete one). Reads the detail rows'
/// covering index once: about a third of a second per million rows with their own time.
bool Create(Database &db);

/// Works the sums of send `recordId` out again from its detail rows.
bool Recount(Database &db, qint64 recordId);

/// Works every send's sums out again (after detail rows were copied in wholesale).
bool RecountAll(Database &db);

} // namespace SendDaySums
