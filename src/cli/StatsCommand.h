#pragma once

#include "core/records/SmsStatistics.h"

class TDataModule1;
class TSmsInterface;

/// `stats`: the figures of the "统计" page for one month (per day) or one year (per month):
/// units sent, failed and of unknown result from the account's send records in `dm` (none when
/// there is no database or the account never sent from it), the gateway's report with its
/// delivery rate, and the replies. A table with a header line, or with `json` one object.
/// `sms` is null when the sign-in failed with `signInError`: the gateway's columns stay empty.
/// Exit status 1 when the database or the gateway fails (the figures that could be had are
/// still printed, and stderr names what is missing; the JSON object carries "error"), else 0.
int RunStatsCommand(TDataModule1 *dm, TSmsInterface *sms, const QString &account, const TStatPeriod &period,
                    bool json, const QString &signInError = QString());
