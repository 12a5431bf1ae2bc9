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
};

/// Sends one message the way the sending page does: the same checks in the same order, the
/// same record in the account's history, the same batches. `sms` is signed in already.
/// Progress goes to stderr, the summary to stdout. Returns the exit status: 0 when every batch
/// was accepted, 1 otherwise, 2 for an option that cannot be read.
int RunSendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliSendOptions &options);
