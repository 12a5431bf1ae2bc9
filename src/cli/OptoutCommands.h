#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;
struct TQueryReplyRow;

/// `optout list|add N…|remove N…|import FILE|export FILE` on the signed-in account's
/// unsubscribe list. `args` are the words after "optout". Returns the exit status: 0 done,
/// 1 a database or file failure, 2 bad usage (an unknown sub-command, a number that is not a
/// mobile number).
int RunOptoutCommand(TDataModule1 &dm, const QStringList &args, bool json);

/// Puts the senders of the unsubscribe replies among `rows` on the account's list and writes
/// one line to stderr saying how many numbers were added. False on a database failure.
bool ListOptoutReplies(TDataModule1 &dm, const QList<TQueryReplyRow> &rows);

/// Whether `args` (the words after "optout") name a sub-command with the right number of
/// words; `error` gets the usage text when not.
bool CheckOptoutArgs(const QStringList &args, QString &error);
