#pragma once

#include <QString>

class TDataModule1;
class TSmsInterface;

/// What `send` and `send-var` were asked to do.
struct TCliSendOptions
{
    QString Account;
    QString Password;
    bool Variable = false;
    QString Text;
    QString NumbersFile; ///< send: a text file of numbers
    QString To;          ///< send: numbers separated by commas
    QString Workbook;    ///< send-var: first row the variable names, first column the number
    int Product = 0;     ///< index in the account's product list
    QString At;          ///< "yyyy-MM-dd HH:mm:ss" for a timed send, else empty
    bool Survey = false;
    QString SurveyKeywords;
    bool Json = false;
    int TimeoutSeconds = 0; ///< total time-out of a submission; 0: the setting
    bool Yes = false;       ///< send even when the checks before a send find something
};

/// What `records` was asked to list.
struct TCliRecordsOptions
{
    QString Account;
    QString Password;
    QString From; ///< "yyyy-MM-dd" or empty
    QString To;
    bool Json = false;
};

/// What `resend` was asked to do.
struct TCliResendOptions
{
    QString Account;
    QString Password;
    qint64 RecordId = 0;
    bool Unknown = false; ///< also the recipients whose result is unknown
    bool Yes = false;     ///< the user confirmed that these may get the text twice
    int Product = 0;
    bool Json = false;
    int TimeoutSeconds = 0;
};

/// Sends one message the way the sending page does: the same checks in the same order, the
/// same record in the account's history, the same batches. `sms` is signed in already.
/// Progress goes to stderr, the summary to stdout. Returns the exit status: 0 when every batch
/// was accepted, 1 otherwise (also after SIGTERM or SIGINT, which stop the send once the batch in
/// flight is recorded), 2 for an option that cannot be read.
int RunSendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliSendOptions &options);

/// Lists the account's sends with what became of them (units sent, unknown, refused, never
/// submitted, and whether the send finished, was interrupted or is running).
int RunRecordsCommand(TDataModule1 &dm, const TCliRecordsOptions &options);

/// Sends the text of a normal send again to its recipients that were never submitted or were
/// refused, and with `Unknown` also to those whose result is unknown.
int RunResendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliResendOptions &options);
