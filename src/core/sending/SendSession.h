#pragma once

#include "core/sending/SendChecks.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SmsCost.h"

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TDataModule1;
class TSmsInterface;
class TVarSendCount;

/// What one send is made of. The session copies it at Start(); nothing later reads the
/// signed-in user, the page's controls or the shared gateway client's account.
struct TSendRequest
{
    bool IsVar = false;
    QString Text; ///< as typed; the session trims it
    /// Normal send: the recipients, one number per entry, each once (held as 64-bit keys).
    TNumberList Numbers;
    /// Variable send: the value table ("tmpCustomerInfo" or "tmpCustomerExcel") and its
    /// variables in column order (the first is the number).
    QString VarTable;
    QStringList Variables;
    int ProductIndex = -1;
    /// Timed send: the moment (invalid: immediate). It must not lie in the past.
    QDateTime TimerTime;
    bool Survey = false;
    QString Keywords;
    /// The automatic reminder: its record carries no keywords; the caller shows nothing.
    bool Silent = false;
    /// A resend (ResendRequest): the send whose recipients it takes over, and which of them.
    /// When its record is stored, they leave the counts of that send (they count with this one).
    qint64 ResendOf = 0;
    bool ResendUnsent = false;
    bool ResendUnknown = false;
    /// The text the record keeps and the checks before a send read, when it is not Text: a
    /// stored variable send sent again sends each recipient's stored text (Text is then only
    /// its placeholder) and keeps the text as it was typed.
    QString ShownText;
    const QString &RecordText() const { return ShownText.isEmpty() ? Text : ShownText; }
};

/// The input a send was refused for (the page focuses that control).
enum class TSendField
{
    None,
    Busy,
    Numbers,
    Text,
    Product,
    TimerTime,
    Keywords,
};

/// A refusal before anything was stored or submitted.
struct TSendRefusal
{
    TSendField Field = TSendField::None;
    QString Text;
    bool IsError = false; ///< an error box rather than a warning
    bool IsInfo = false;  ///< an information box rather than a warning
    explicit operator bool() const { return Field != TSendField::None || !Text.isEmpty(); }
};

/// The send as counted, shown to a confirmation step before anything is stored.
struct TSendPreview
{
    int Recipients = 0;
    int Units = 0;
    int Remain = 0; ///< the product's balance
    QString Text;
    /// Recipients left out because they are on the account's unsubscribe list.
    int OptoutCount = 0;
    /// What the switched-on checks before a send found; empty when all passed.
    QList<SendChecks::TFinding> Findings;

    /// The lines a confirmation shows: the numbers left out, then one per finding.
    QStringList Lines() const;
    /// The confirmation of a send with findings: the lines and the question.
    QString ConfirmText() const { return SendChecks::ConfirmText(Lines()); }
};

/// How a send ended.
struct TSendResult
{
    enum class End
    {
        Refused,       ///< stopped before anything was stored or submitted (see Refusal)
        Completed,     ///< every batch accepted
        GatewayFailed, ///< a batch refused: the rest not submitted
        Unknown,       ///< a batch went out without an answer: the rest not submitted
        JournalFailed, ///< the record could not be written: stopped before the next batch
        Stopped,       ///< Stop() (closing, a signal): the rest not submitted
    };
    End Result = End::Refused;
    TSendRefusal Refusal;
    qint64 RecordId = 0;
    int Units = 0;   ///< billing units of the whole send
    int Sent = 0;    ///< accepted
    int Unknown = 0; ///< submitted without an answer
    int Failed = 0;  ///< refused by the gateway
    int Unsent = 0;  ///< never submitted
    int Batches = 0;
    int AcceptedBatches = 0;
    int OptoutCount = 0; ///< recipients left out as listed on the unsubscribe list
    bool Silent = false;
    QString GatewayError; ///< the gateway's text for the batch that did not go through
    QString JournalError; ///< the database's text when the record could not be written
    bool DiskFull = false;
    bool Quitting = false; ///< stopped because the program ends

    bool Ok() const { return Result == End::Completed; }
    /// The error box to show first, empty when none.
    QString ErrorText() const;
    /// The summary box ("发送完成！..." only when the record is complete), empty for a refusal.
    QString SummaryText() const;
};

/// One send from its checks to its last batch: the checks of the sending pages with their
/// texts, a check of the whole database file when one is due (TFileCheck), the balance, the
/// units, the record and its journal (TSendJournal), and the batches one at a time on a worker thread, each with the account,
/// password, server, product and send time fixed at Start(). Progress and the end come as
/// signals on the thread that owns the session. A normal send's list is counted and its record
/// stored on the worker, through the worker's own connection to the file, so a list of a
/// million numbers does not stall the window; the batches and every write of the journal
/// after the record run there too.
///
/// Callers (both sending tabs, the records page's resend, the automatic reminder and the
/// command line) only collect the request and show what the session reports. Every send
/// leaves out the numbers on the account's unsubscribe list before its units are counted; the
/// count goes into the preview, the record and the summary. Two hooks let a caller take part
/// before money is spent:
/// - FilterRecipients runs after the inputs were checked and before the units are counted,
///   and may remove recipients (or refuse the send with a text);
/// - Confirm runs once the units are counted and fit the balance, before the record is stored
///   or anything submitted, with the findings of the checks before a send; it answers, now or
///   later, whether to go on. Without Confirm (the automatic reminder) the checks are not run.
///
/// Only one send runs in the process at a time (and a lock file beside the database tells
/// other processes that one is running).
class TSendSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSendSession)

public:
    TSendSession(TDataModule1 &dm, TSmsInterface &sms, QObject *parent = nullptr);
    /// Waits for a batch still in flight (bounded by the time-out).
    ~TSendSession() override;

    /// May remove recipients from the request (normal: Numbers; variable: rows of VarTable);
    /// a non-empty text refuses the send with it.
    std::function<QString(TSendRequest &request)> FilterRecipients;
    /// Asked before anything is stored or submitted; call `answer` with true to go on.
    std::function<void(const TSendPreview &preview, std::function<void(bool)> answer)> Confirm;

    /// Checks the inputs and starts. A refusal of the inputs is returned at once (nothing
    /// happens then); otherwise the rest arrives through the signals and Finished.
    TSendRefusal Start(const TSendRequest &request);
    /// Submits nothing more: a batch in flight finishes (up to the time-out) and is recorded,
    /// the rest stays not submitted. Finished follows.
    /// `quitting`: the program ends once the send did (the result says so, and the caller
    /// shows no boxes for it).
    void Stop(bool quitting = false);
    bool IsRunning() const { return m_phase != TPhase::Idle; }
    /// Whether a batch is with the gateway now.
    bool IsSubmitting() const { return m_submitting; }

    /// True while any session of this process runs.
    static bool AnySendRunning();
    /// The session that runs now, if any.
    static TSendSession *Current();
    static QString BusyText();
    /// The checks of the inputs, in the pages' order: numbers, text, product, timer, keywords.
    /// `hasRecipients` says whether there is anyone to send to; `productCount` how many
    /// products the account has.
    static TSendRefusal CheckInputs(const TSendRequest &request, bool hasRecipients, int productCount);

    /// Connect and total time-outs of a submission in seconds (settings "SendConnectTimeout"
    /// and "SendTimeout", defaults 15 and 120).
    static int ConnectTimeoutSeconds(TDataModule1 &dm);
    static int TotalTimeoutSeconds(TDataModule1 &dm);
    /// Overrides both for this session (the command line's --timeout).
    void SetTimeouts(int connectSeconds, int totalSeconds);

    /// Whether a send runs in this process or in another one on the same data folder (its
    /// lock file beside the database is held).
    static bool SendRunningInAnyProcess(TDataModule1 &dm);
    /// On start-up: marks the sends a killed process left "sending" as interrupted, unless
    /// another process is sending right now. How many were marked.
    static int RecoverInterrupted(TDataModule1 &dm);

    /// The request that sends stored send `recordId` of the signed-in account again: its text
    /// to its never-submitted and refused recipients with `unsent`, and to those whose result
    /// is unknown with `unknown` (they may have received it already: the caller asks first).
    /// Refused for another account's or a missing send, one still sending, a variable send (its
    /// text needs its values) and, with IsInfo, when nobody is left to send to.
    static TSendRefusal ResendRequest(TDataModule1 &dm, qint64 recordId, bool unsent, bool unknown,
                                      TSendRequest &request);

signals:
    /// A text for the progress panel.
    void Status(const QString &text);
    /// Before batch `index` (from 0) of `count` is submitted; `sent` units accepted so far.
    void Progress(int index, int count, int sent);
    /// Something the user should know that does not stop the send (values changed).
    void Notice(const QString &text);
    void Finished(const TSendResult &result);

private:
    enum class TPhase
    {
        Idle,
        Checking,
        Confirming,
        Between,
        Submitting,
        Ending,
    };

    void Checked(const QString &balanceError, const QString &integrityError);
    /// A variable send's counting: its value table read here a slice at a time, counted on the
    /// worker (CountVar starts it, ReadVarRows hands the slices over, VarCounted takes the end).
    void CountVar();
    void ReadVarRows();
    void VarCounted();
    void Counted(int units);
    /// Shows `preview` with the checks' findings on `subject` and waits for the answer.
    void AskToConfirm(TSendPreview preview, const SendChecks::TSubject &subject);
    void Confirmed(bool go);
    void Begun(bool ok, qint64 recordId, qint64 firstDetailId, const QString &error, bool diskFull);
    /// The batches, on the worker.
    void RunBatches();
    /// `counts`: what the record says at the end (none when it could not be read).
    void Finish(TSendResult::End end, const TSendCounts *counts);
    void Refuse(const TSendRefusal &refusal);
    void Release();
    /// Runs `call` on the worker; `done` runs on this thread with its result.
    void RunOnWorker(std::function<QStringList()> call, std::function<void(const QStringList &)> done);

    TDataModule1 &m_dm;
    TSmsInterface &m_shared;
    std::unique_ptr<TSmsInterface> m_gateway; ///< fixed at Start()
    QThread m_thread;
    QObject *m_worker = nullptr; ///< lives in m_thread
    std::unique_ptr<QLockFile> m_lock;
    /// The worker's own connection to the database file, from the file check until the record
    /// is stored: a normal send's list is counted and its rows stored there, off this thread.
    std::shared_ptr<Database> m_workerDb;
    TPhase m_phase = TPhase::Idle;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_submitting{false}; ///< a request is with the gateway
    int m_connectSeconds = 0; ///< 0: the setting
    int m_totalSeconds = 0;

    TSendRequest m_request;
    int m_userId = 0;
    QString m_sendType;
    QString m_msg;      ///< the text handed to the gateway
    QString m_sendTime; ///< "yyyyMMddHHmmss" or empty
    QList<TSmsBatch> m_batches;
    /// A normal send's recipients from the count until their rows are written, and their units each.
    TNumberList m_numbers;
    int m_unitsEach = 0;
    /// A variable send's counting, on the worker; the row id read up to, the slices with the
    /// worker, and what it found.
    std::shared_ptr<TVarSendCount> m_varCount;
    qint64 m_varAfter = 0;
    int m_varInFlight = 0;
    bool m_varAllRead = false;
    bool m_varFailed = false;
    bool m_varFinishing = false;
    int m_varMaxUnits = -1;
    int m_varRepeats = -1;
    int m_toCount = 0;
    qint64 m_firstDetailId = 0;
    TSendResult m_result;
    QString m_journalFailure;
};

Q_DECLARE_METATYPE(TSendResult)
