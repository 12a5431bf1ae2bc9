#pragma once

// The states a send and its recipients go through, as the records tables store them: the send
// journal writes them and the records pages and statistics read them.

/// Where one recipient of a send stands, as the view SmsRecipientStates gives it (and its
/// batch in SmsSendBatches keeps it). The view's Success is 1 exactly for Accepted.
enum class TRecipientState
{
    NotSubmitted = 0,
    Unknown = 1, ///< handed to the gateway, no answer (yet)
    Accepted = 2,
    Refused = 3,
    /// SmsRecordDetails.State of a recipient whose state its batch holds (never in the view).
    InBatch = 4,
    Resent = 5, ///< a later send took it over (sent it again)
};

/// Where a send stands (SmsRecords.SendState). NULL (older rows) reads as Done.
enum class TSendState
{
    Done = 0,
    Sending = 1,
    Interrupted = 2,
};
