#include "core/sending/SendSession.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/db/FileCheck.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/NumberPaste.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendTexts.h"
#include "core/sending/VarRecipients.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <future>
#include <system_error>

namespace {

std::atomic<TSendSession *> g_running{nullptr};

/// The lock files of running sends: one per process, beside the database.
QString LockPrefix(TDataModule1 &dm)
{
    return QFileInfo(dm.DatabaseFile()).fileName() + QStringLiteral(".sending-");
}

/// The numbers on the unsubscribe list of `userId`; false (with `error`) when it cannot be read.
bool ListedNumbers(Database &db, qint64 userId, TMobileNoSet &listed, QString &error)
{
    QStringList numbers;
    TOptoutStore optout(db, userId);
    if (!optout.Numbers(numbers)) {
        error = optout.LastError().isEmpty() ? db.errorText() : optout.LastError();
        return false;
    }
    for (const QString &number : std::as_const(numbers))
        listed.insert(number);
    return true;
}

} // namespace

QString TSendResult::ErrorText() const
{
    switch (Result) {
    case End::Refused:
    case End::Completed:
    case End::Stopped:
        return QString();
    case End::GatewayFailed:
        return S(SendTexts::SendFailed) + GatewayError;
    case End::Unknown:
        return S(SendTexts::ResultUnknown) + GatewayError + S(SendTexts::UnknownHint);
    case End::JournalFailed:
        return S(SendTexts::JournalFailed) + (DiskFull ? S(SendTexts::DiskFull) : QString()) + JournalError;
    }
    return QString();
}

QString TSendResult::SummaryText() const
{
    QString summary;
    switch (Result) {
    case End::Refused:
        return QString();
    case End::Completed:
    case End::GatewayFailed:
        // Whatever the gateway did not accept was refused or never submitted.
        summary = S(SendTexts::Summary).arg(Units).arg(Sent).arg(Units - Sent);
        break;
    case End::Unknown:
    case End::JournalFailed:
    case End::Stopped:
        summary = S(SendTexts::StoppedSummary).arg(Units).arg(Sent).arg(Unknown).arg(Failed).arg(Unsent);
        break;
    }
    if (OptoutCount > 0)
        summary += QStringLiteral("\r\n") + TOptoutStore::LeftOutText(OptoutCount) + u'。';
    return summary;
}

QStringList TSendPreview::Lines() const
{
    QStringList lines;
    if (OptoutCount > 0)
        lines << TOptoutStore::LeftOutText(OptoutCount) + u'。';
    for (const SendChecks::TFinding &f : Findings)
        lines << f.Text;
    return lines;
}

TSendSession::TSendSession(TDataModule1 &dm, TSmsInterface &sms, QObject *parent)
    : QObject(parent), m_dm(dm), m_shared(sms)
{
    qRegisterMetaType<TSendResult>();
    m_thread.setObjectName(QStringLiteral("TSendSmsThread"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TSendSession::~TSendSession()
{
    // The batch in flight finishes (up to the time-out) and nothing more is submitted.
    m_stop = true;
    m_thread.quit();
    m_thread.wait();
    // A send cut short before its batches stays "sending" in its record; the next start marks
    // it interrupted, with every batch as it was journaled.
    if (m_phase != TPhase::Idle)
        Release();
}

bool TSendSession::AnySendRunning()
{
    return g_running != nullptr;
}

TSendSession *TSendSession::Current()
{
    return g_running;
}

QString TSendSession::BusyText()
{
    return S(SendTexts::Busy);
}

TSendRefusal TSendSession::CheckInputs(const TSendRequest &request, bool hasRecipients, int productCount)
{
    if (!hasRecipients)
        return {TSendField::Numbers, S(SendTexts::NoNumbers)};
    if (TrimSmsText(request.Text).isEmpty())
        return {TSendField::Text, S(SendTexts::NoText)};
    if (request.ProductIndex < 0 || request.ProductIndex >= productCount)
        return {TSendField::Product, S(CommonTexts::ChooseProduct)};
    if (request.TimerTime.isValid()) {
        const QDateTime now = TClock::Now();
        if (request.TimerTime < now.addMSecs(-now.time().msec()))
            return {TSendField::TimerTime, S(SendTexts::BadTimer)};
    }
    if (request.Survey && request.Keywords.trimmed().isEmpty())
        return {TSendField::Keywords, S(SendTexts::NoKeywords), false, true};
    return {};
}

int TSendSession::ConnectTimeoutSeconds(TDataModule1 &dm)
{
    return qBound(1, dm.GetSystemParamInt(QStringLiteral("SendConnectTimeout"), 15), 3600);
}

int TSendSession::TotalTimeoutSeconds(TDataModule1 &dm)
{
    return qBound(1, dm.GetSystemParamInt(QStringLiteral("SendTimeout"), 120), 36000);
}

void TSendSession::SetTimeouts(int connectSeconds, int totalSeconds)
{
    m_connectSeconds = connectSeconds;
    m_totalSeconds = totalSeconds;
}

bool TSendSession::SendRunningInAnyProcess(TDataModule1 &dm)
{
    if (AnySendRunning())
        return true;
    const QFileInfo db(dm.DatabaseFile());
    const QDir dir = db.absoluteDir();
    for (const QString &name : dir.entryList({LockPrefix(dm) + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        QLockFile lock(dir.filePath(name));
        lock.setStaleLockTime(0);
        // A lock that cannot be taken belongs to a process that is sending right now.
        if (!lock.tryLock(0))
            return true;
        lock.unlock(); // removes the stale file
    }
    return false;
}

int TSendSession::RecoverInterrupted(TDataModule1 &dm)
{
    // A send of another process is still "sending", and rightly so.
    if (SendRunningInAnyProcess(dm))
        return 0;
    const int marked = TSendJournal::MarkInterrupted(dm.Db());
    // A process that ended in the middle of a send may have ended in the middle of a write.
    if (marked > 0)
        dm.FileCheck().Forget();
    return marked;
}

TSendRefusal TSendSession::ResendRequest(TDataModule1 &dm, qint64 recordId, bool unsent, bool unknown,
                                         TSendRequest &request)
{
    request = TSendRequest();
    TSendCounts counts;
    if (!TSendJournal::ReadCounts(dm.Db(), recordId, dm.UserId, counts))
        return {TSendField::None, S(SendTexts::NoRecord).arg(recordId)};
    if (counts.State == TSendState::Sending)
        return {TSendField::Busy, BusyText()};
    if (counts.SendType == QLatin1String("2")) {
        // Every recipient's filled text is stored with it: each goes again as it was, through a
        // value table whose one variable is the whole text.
        QList<QPair<QString, QString>> recipients;
        QString error;
        if (!TSendJournal::ResendTexts(dm.Db(), recordId, unsent, unknown, recipients) ||
            (!recipients.isEmpty() && !TVarRecipients::FillResendTable(dm, recipients, &error)))
            return {TSendField::None, S(SendTexts::RecordFailed) + QStringLiteral(">>") +
                                          (error.isEmpty() ? dm.Db().errorText() : error), true};
        if (recipients.isEmpty())
            return {TSendField::Numbers, S(SendTexts::NothingToResend), false, true};
        request.IsVar = true;
        request.VarTable = TVarRecipients::ResendTable();
        request.Variables = TVarRecipients::ResendFields();
        request.Text = TVarRecipients::ResendNote();
        request.ShownText = counts.Text;
        request.ResendOf = recordId;
        request.ResendUnsent = unsent;
        request.ResendUnknown = unknown;
        return {};
    }
    const QStringList numbers = TSendJournal::ResendNumbers(dm.Db(), recordId, unsent, unknown);
    if (numbers.isEmpty())
        return {TSendField::Numbers, S(SendTexts::NothingToResend), false, true};
    request.Text = counts.Text;
    request.Numbers = numbers;
    request.ResendOf = recordId;
    request.ResendUnsent = unsent;
    request.ResendUnknown = unknown;
    return {};
}

TSendRefusal TSendSession::Start(const TSendRequest &request)
{
    if (AnySendRunning() || m_phase != TPhase::Idle)
        return {TSendField::Busy, BusyText()};
    m_request = request;
    m_request.Text = TrimSmsText(request.Text);
    const bool hasRecipients = m_request.IsVar ? TVarRecipients::HasRows(m_dm, m_request.VarTable)
                                               : !m_request.Numbers.isEmpty();
    const TSendRefusal refusal = CheckInputs(m_request, hasRecipients, int(m_shared.Products().size()));
    if (refusal) {
        m_request = TSendRequest();
        return refusal;
    }
    TSendSession *expected = nullptr;
    if (!g_running.compare_exchange_strong(expected, this))
        return {TSendField::Busy, BusyText()};

    // Everything the send depends on is fixed here.
    m_gateway = m_shared.FixedCopy();
    const int connect = m_connectSeconds > 0 ? m_connectSeconds : ConnectTimeoutSeconds(m_dm);
    const int total = m_totalSeconds > 0 ? m_totalSeconds : TotalTimeoutSeconds(m_dm);
    m_gateway->SetTimeouts(total * 1000, connect * 1000);
    m_userId = m_dm.UserId;
    m_sendType = m_request.Survey ? QStringLiteral("3") : (m_request.IsVar ? QStringLiteral("2") : QStringLiteral("1"));
    if (m_request.Silent)
        m_request.Keywords.clear();
    m_msg = m_request.IsVar ? MakeVarSmsSendNote(m_request.Text, m_request.Variables) : m_request.Text;
    m_sendTime = m_request.TimerTime.isValid() ? m_request.TimerTime.toString(QStringLiteral("yyyyMMddHHmmss"))
                                               : QString();
    m_batches.clear();
    m_toCount = 0;
    m_firstDetailId = 0;
    m_stop = false;
    m_result = TSendResult();
    m_result.Silent = m_request.Silent;
    m_lock = std::make_unique<QLockFile>(QFileInfo(m_dm.DatabaseFile()).absoluteDir().filePath(
        LockPrefix(m_dm) + QString::number(QCoreApplication::applicationPid())));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);

    m_phase = TPhase::Checking;
    emit Status(S(SendTexts::Sending));
    // The balance, the worker's connection and, when due, the check of the whole file run on
    // the worker: the check reads every page, on its own read-only connection.
    TSmsInterface *gateway = m_gateway.get();
    const QString file = m_dm.DatabaseFile();
    m_workerDb = std::make_shared<Database>();
    std::shared_ptr<Database> db = m_workerDb;
    const bool checkFile = m_dm.FileCheck().Due();
    const QDateTime checkedAt = TClock::Now();
    RunOnWorker(
        [gateway, file, db, checkFile] {
            QString damage = checkFile ? TFileCheck::Run(file, TDataModule1::DatabaseKey()) : QString();
            if (damage.isEmpty() && !db->open(file, TDataModule1::DatabaseKey(), Database::OpenMode::ReadWrite))
                damage = db->errorText();
            return QStringList{gateway->QueryBalance(), damage};
        },
        [this, checkFile, checkedAt](const QStringList &r) {
            if (!r.value(1).isEmpty())
                m_dm.FileCheck().Forget();
            else if (checkFile)
                m_dm.FileCheck().FoundWhole(checkedAt);
            Checked(r.value(0), r.value(1));
        });
    return {};
}

void TSendSession::Stop(bool quitting)
{
    m_stop = true;
    m_result.Quitting = m_result.Quitting || quitting;
}

void TSendSession::Refuse(const TSendRefusal &refusal)
{
    m_result.Result = TSendResult::End::Refused;
    m_result.Refusal = refusal;
    Release();
    emit Finished(m_result);
}

void TSendSession::Checked(const QString &balanceError, const QString &integrityError)
{
    if (m_stop)
        return Refuse({});
    if (!integrityError.isEmpty())
        return Refuse(
            {TSendField::None, S(SendTexts::Damaged) + QStringLiteral("\r\n(") + integrityError + u')', true});
    if (!balanceError.isEmpty())
        return Refuse({TSendField::None, S(SendTexts::BalanceFailed) + balanceError});
    if (FilterRecipients) {
        const QString text = FilterRecipients(m_request);
        if (!text.isEmpty())
            return Refuse({TSendField::None, text});
    }
    if (m_request.IsVar)
        return CountVar();
    // Numbers that unsubscribed never get another message, whoever starts the send. When the
    // list cannot be read, nothing is sent: it might go to someone who asked for no more.
    TMobileNoSet listed;
    QString listError;
    if (!ListedNumbers(m_dm.Db(), m_userId, listed, listError))
        return Refuse({TSendField::None, S(SendTexts::OptoutFailed) + listError, true});
    const int leftOut = int(m_request.Numbers.RemoveIn(listed));
    m_result.OptoutCount = leftOut;
    if (m_request.Numbers.isEmpty()) {
        return Refuse({TSendField::Numbers, leftOut > 0 ? TOptoutStore::LeftOutText(leftOut) + S(SendTexts::AllLeftOut)
                                                        : S(SendTexts::NoNumbers)});
    }

    // A normal list is counted and split into batches on the worker (a million numbers take a
    // while); its rows are written with the record, straight from the list. The worker only
    // reads its copy of the list (shared, not duplicated); the checks before the confirmation
    // read it here.
    struct TCount
    {
        QList<TSmsBatch> Batches;
        int Units = 0;
    };
    auto count = std::make_shared<TCount>();
    int len = 0;
    const int unitsEach = TSendRecordStore(m_dm).CalSmsCostCount(m_request.Text, len);
    m_unitsEach = unitsEach;
    m_numbers = m_request.Numbers;
    RunOnWorker(
        [count, unitsEach, batchSize = TSendRecordStore(m_dm).SmsSendNumberCountNormal(), numbers = m_request.Numbers] {
            count->Batches = MakeNormalBatches(numbers, unitsEach, batchSize);
            count->Units = unitsEach * int(numbers.size());
            return QStringList();
        },
        [this, count](const QStringList &) {
            m_batches = std::move(count->Batches);
            m_toCount = int(m_numbers.size());
            Counted(count->Units);
        });
}

namespace {

/// Rows of a variable send's value table read per slice on the owning thread: reading one
/// takes a few milliseconds, so the window goes on between slices while the worker counts.
constexpr int kVarSliceRows = 2048;
/// Slices handed to the worker and not yet counted: the reading stays just ahead of it.
constexpr int kVarSlicesAhead = 2;

} // namespace

void TSendSession::CountVar()
{
    // The value table is a temporary table of this thread's connection, which the worker
    // cannot see: it is read here a slice at a time and handed over, and everything else
    // (filling the texts, units, batches, the recipients' rows, the unsubscribe list and the
    // repeat check) runs on the worker against its own connection.
    const TSendRecordStore records(m_dm);
    m_varCount = std::make_shared<TVarSendCount>(*m_workerDb, m_request.Text, m_request.Variables,
                                                 records.SmsSendNumberCountVar(), records.SmsOneWordCount(),
                                                 records.SmsMultiWordCount());
    m_varAfter = 0;
    m_varInFlight = 0;
    m_varAllRead = false;
    m_varFailed = false;
    m_varRepeats = -1;
    struct TBegun
    {
        bool Ok = false;
        bool OptoutFailed = false;
        QString Error;
    };
    auto begun = std::make_shared<TBegun>();
    RunOnWorker(
        [db = m_workerDb, count = m_varCount, begun, userId = m_userId] {
            // Numbers that unsubscribed never get another message, whoever starts the send.
            TMobileNoSet leaveOut;
            if (!ListedNumbers(*db, userId, leaveOut, begun->Error)) {
                begun->OptoutFailed = true;
                return QStringList();
            }
            count->SetLeaveOut(std::move(leaveOut));
            begun->Ok = count->Begin();
            begun->Error = count->Error();
            return QStringList();
        },
        [this, begun, count = m_varCount](const QStringList &) {
            if (count != m_varCount)
                return; // the send ended meanwhile
            if (begun->OptoutFailed) {
                // When the list cannot be read, nothing is sent: it might go to someone who
                // asked for no more.
                return Refuse({TSendField::None, S(SendTexts::OptoutFailed) + begun->Error, true});
            }
            if (!begun->Ok)
                return Refuse(
                    {TSendField::None, S(SendTexts::RecordFailed) + QStringLiteral(">>") + begun->Error, true});
            ReadVarRows();
        });
}

void TSendSession::ReadVarRows()
{
    if (m_stop)
        return Refuse({});
    while (!m_varAllRead && !m_varFailed && m_varInFlight < kVarSlicesAhead) {
        QList<TVarRow> rows;
        const int columns = qMax(1, int(m_request.Variables.size()));
        if (!TVarRecipients::ReadRows(m_dm, m_request.VarTable, columns, m_varAfter, kVarSliceRows, rows)) {
            return Refuse(
                {TSendField::None, S(SendTexts::RecordFailed) + QStringLiteral(">>") + m_dm.Db().errorText(), true});
        }
        m_varAllRead = rows.size() < kVarSliceRows;
        if (rows.isEmpty())
            break;
        m_varAfter = rows.last().RowId;
        ++m_varInFlight;
        auto ok = std::make_shared<bool>(false);
        RunOnWorker(
            [count = m_varCount, rows = std::move(rows), ok] {
                *ok = count->Add(rows);
                return QStringList();
            },
            [this, ok, count = m_varCount](const QStringList &) {
                if (count != m_varCount)
                    return;
                --m_varInFlight;
                m_varFailed = m_varFailed || !*ok;
                ReadVarRows();
            });
        // One slice per turn of the event loop: the next is read when this one comes back or
        // the loop turns again.
        if (!m_varAllRead && m_varInFlight < kVarSlicesAhead) {
            QMetaObject::invokeMethod(
                this,
                [this, count = m_varCount] {
                    if (count == m_varCount)
                        ReadVarRows();
                },
                Qt::QueuedConnection);
            return;
        }
    }
    if (m_varInFlight > 0 || m_varFinishing)
        return;
    if (m_varFailed)
        return Refuse(
            {TSendField::None, S(SendTexts::RecordFailed) + QStringLiteral(">>") + m_varCount->Error(), true});
    if (!m_varAllRead)
        return;
    m_varFinishing = true;
    auto finished = std::make_shared<int>(-1);
    const bool repeatCheck = Confirm && SendChecks::TSettings::Load(m_dm).Repeat;
    RunOnWorker(
        [db = m_workerDb, count = m_varCount, finished, repeatCheck, userId = m_userId, text = m_request.RecordText()] {
            if (!count->Finish())
                return QStringList{count->Error()};
            if (repeatCheck) {
                Statement numbers(*db, QStringLiteral("select MobileNumber from tmpSmsRecordDetails order by rowid"));
                *finished = qMax(0, SendChecks::CountRepeats(
                                        *db, userId, text,
                                        [&numbers](QString &number) {
                                            if (!numbers.step())
                                                return false;
                                            number = numbers.columnText(0);
                                            return true;
                                        },
                                        TClock::Now()));
            }
            return QStringList();
        },
        [this, finished, count = m_varCount](const QStringList &error) {
            if (count != m_varCount)
                return;
            m_varFinishing = false;
            if (!error.isEmpty())
                return Refuse(
                    {TSendField::None, S(SendTexts::RecordFailed) + QStringLiteral(">>") + error.value(0), true});
            m_varRepeats = *finished;
            VarCounted();
        });
}

void TSendSession::VarCounted()
{
    if (m_stop)
        return Refuse({});
    TVarSendCount &count = *m_varCount;
    const int leftOut = count.LeftOutNumbers();
    m_result.OptoutCount = leftOut;
    // The listed rows leave the table too: what a send would go to is what the page shows.
    if (!count.LeftOutRows().isEmpty()) {
        QString error;
        if (!TVarRecipients::DeleteRows(m_dm, m_request.VarTable, count.LeftOutRows(), &error))
            return Refuse({TSendField::None, S(SendTexts::OptoutFailed) + error, true});
    }
    if (count.Rows() == 0) {
        return Refuse({TSendField::Numbers, leftOut > 0 ? TOptoutStore::LeftOutText(leftOut) + S(SendTexts::AllLeftOut)
                                                        : S(SendTexts::NoNumbers)});
    }
    if (count.Changed() > 0)
        emit Notice(S(SendTexts::Separators).arg(count.Changed()));
    m_batches = count.TakeBatches();
    m_toCount = count.Rows();
    m_varMaxUnits = count.MaxUnits();
    Counted(count.Units());
}

void TSendSession::Counted(int units)
{
    if (m_stop)
        return Refuse({});
    m_result.Units = units;
    m_result.Batches = int(m_batches.size());
    if (m_gateway->GetSmsRemainCount(m_request.ProductIndex) < units)
        return Refuse({TSendField::Text, S(SendTexts::BalanceLow)});

    m_phase = TPhase::Confirming;
    if (!Confirm) {
        m_request.Numbers.clear(); // m_numbers holds them until their rows are written
        return Confirmed(true);
    }
    TSendPreview preview;
    preview.Recipients = m_toCount;
    preview.Units = units;
    preview.Remain = m_gateway->GetSmsRemainCount(m_request.ProductIndex);
    preview.Text = m_request.RecordText();
    preview.OptoutCount = m_result.OptoutCount;
    SendChecks::TSubject subject;
    subject.UserId = m_userId;
    subject.Text = m_request.RecordText();
    subject.ProductName = m_gateway->Products().value(m_request.ProductIndex).Name;
    subject.TimerTime = m_request.TimerTime;
    m_request.Numbers.clear(); // m_numbers keeps them for the rows
    if (m_request.IsVar) {
        subject.Units = m_varMaxUnits;
        subject.RepeatNumbers = m_varRepeats;
    } else if (SendChecks::TSettings::Load(m_dm).Repeat) {
        // Earlier sends of this text are read on the worker: a million of them take a second or
        // more, which the window would otherwise freeze for. Nothing changes the list while the
        // session waits here. Read from the compact list: no string list of a million numbers.
        auto repeats = std::make_shared<int>(0);
        RunOnWorker(
            [this, db = m_workerDb, repeats, userId = m_userId, text = m_request.Text] {
                qsizetype at = 0;
                *repeats = qMax(0, SendChecks::CountRepeats(
                                       *db, userId, text,
                                       [this, &at](QString &number) {
                                           if (at >= m_numbers.size())
                                               return false;
                                           number = m_numbers.at(at++);
                                           return true;
                                       },
                                       TClock::Now()));
                return QStringList();
            },
            [this, preview, subject, repeats](const QStringList &) mutable {
                if (m_stop)
                    return Refuse({});
                subject.RepeatNumbers = *repeats;
                AskToConfirm(preview, subject);
            });
        return;
    }
    AskToConfirm(preview, subject);
}

void TSendSession::AskToConfirm(TSendPreview preview, const SendChecks::TSubject &subject)
{
    preview.Findings = SendChecks::CheckSend(m_dm, subject);
    QPointer<TSendSession> self(this);
    auto answered = std::make_shared<bool>(false);
    Confirm(preview, [self, answered](bool go) {
        if (!self || *answered)
            return;
        *answered = true;
        self->Confirmed(go);
    });
}

void TSendSession::Confirmed(bool go)
{
    if (!go || m_stop)
        return Refuse({});
    const QString timerText = m_request.TimerTime.isValid() ? DateTimeToText(m_request.TimerTime) : QString();
    struct TBegin
    {
        bool Ok = false;
        qint64 RecordId = 0;
        qint64 First = 0;
        QString Error;
        bool DiskFull = false;
    };
    auto begin = std::make_shared<TBegin>();
    std::shared_ptr<Database> db = m_workerDb;
    RunOnWorker(
        [db, begin, userId = m_userId, sendType = m_sendType, text = m_request.RecordText(), units = m_result.Units,
         keywords = m_request.Keywords, timerText, optouts = m_result.OptoutCount,
         numbers = std::exchange(m_numbers, {}), unitsEach = m_unitsEach, resendOf = m_request.ResendOf,
         resendUnsent = m_request.ResendUnsent, resendUnknown = m_request.ResendUnknown, isVar = m_request.IsVar,
         rows = m_toCount] {
            TSendJournal journal(*db);
            journal.SetTakeOver(resendOf, resendUnsent, resendUnknown);
            // A variable send's rows wait in the worker's counted table; a normal send's are
            // written straight from its list.
            begin->Ok = isVar ? journal.Begin(userId, sendType, text, units, keywords, timerText, begin->RecordId,
                                              begin->First, optouts, rows)
                              : journal.Begin(userId, sendType, text, units, keywords, timerText, numbers, unitsEach,
                                              begin->RecordId, begin->First, optouts);
            begin->Error = journal.Error();
            begin->DiskFull = journal.DiskFull();
            return QStringList();
        },
        [this, begin](const QStringList &) {
            Begun(begin->Ok, begin->RecordId, begin->First, begin->Error, begin->DiskFull);
        });
}

void TSendSession::Begun(bool ok, qint64 recordId, qint64 firstDetailId, const QString &error, bool diskFull)
{
    m_firstDetailId = firstDetailId;
    if (!ok) {
        m_result.JournalError = error;
        m_result.DiskFull = diskFull;
        TSendRefusal refusal{TSendField::None, S(SendTexts::RecordFailed), true};
        if (!error.isEmpty())
            refusal.Text += QStringLiteral(">>") + (diskFull ? S(SendTexts::DiskFull) : QString()) + error;
        return Refuse(refusal);
    }
    m_result.RecordId = recordId;
    m_phase = TPhase::Submitting;
    RunBatches();
}

namespace {

/// What the batch loop reads: all of it fixed before the first batch.
struct TBatchInput
{
    QList<TSmsBatch> Batches;
    qint64 RecordId = 0;
    qint64 FirstDetailId = 0;
    int UserId = 0;
    QString Msg;
    QString SendTime;
    bool IsVar = false;
    int Product = -1;
};

/// What the batch loop found.
struct TBatchRun
{
    TSendResult::End End = TSendResult::End::Completed;
    int Sent = 0;
    int AcceptedBatches = 0;
    QString GatewayError;
    QString JournalError;
    bool DiskFull = false;
    bool Counted = false; ///< Counts holds what the record says at the end
    TSendCounts Counts;
};

/// Builds batch `index`'s request on a thread of its own, so that it is ready when the batch
/// before it has been answered and journaled. Where no thread can be had, it is built when
/// asked for.
std::future<TSmsInterface::TSubmission> BuildAhead(const TBatchInput &in, const TSmsInterface &gateway, int index)
{
    auto build = [&in, &gateway, index] {
        const TSmsBatch &b = in.Batches.at(index);
        return gateway.EncodeSubmit(in.IsVar, in.Product, b.Text, in.Msg, in.SendTime, false);
    };
    try {
        return std::async(std::launch::async, build);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, build);
    }
}

/// The batches in order, one request at a time, each journaled before it goes out: a batch's
/// "submitted" row is committed before its request, and the answer of an accepted batch is
/// committed in the same transaction as the next batch's "submitted" row. The first refusal,
/// a request without an answer, a failed write or `stop` ends the loop; the record's state and
/// counts are written and read back at the end. While a batch is with the gateway, the next
/// one's request is built, so only the commit lies between an answer and the next request.
void RunBatchLoop(const TBatchInput &in, TSmsInterface &gateway, Database &db, const std::atomic<bool> &stop,
                  std::atomic<bool> &submitting, const std::function<void(int index, int sent)> &progress,
                  TBatchRun &run)
{
    TSendJournal journal(db);
    const auto range = [&in](int index) {
        const TSmsBatch &b = in.Batches.at(index);
        const qint64 first = in.FirstDetailId + b.FirstPos - 1;
        return TSendJournal::TBatch{first, first + b.Count - 1, b.Units};
    };
    const auto journalFailed = [&] {
        run.End = TSendResult::End::JournalFailed;
        run.JournalError = journal.Error();
        run.DiskFull = journal.DiskFull();
    };
    const int count = int(in.Batches.size());
    bool answerPending = false; // the previous batch was accepted, not yet committed as such
    // The request of batch `index` (from the top of the loop), built while the journal writes.
    std::future<TSmsInterface::TSubmission> nextRequest;
    if (count > 0 && !stop)
        nextRequest = BuildAhead(in, gateway, 0);
    for (int index = 0;; ++index) {
        const bool more = index < count && !stop;
        const QString now = DateTimeToText(TClock::Now());
        bool written = true;
        if (answerPending && more) {
            written = journal.AcceptedThenSubmitting(in.RecordId, range(index - 1), range(index), now);
            // When the next batch cannot be marked, the acceptance alone may still go in.
            if (!written && journal.Answered(in.RecordId, range(index - 1).FirstId, range(index - 1).LastId,
                                             range(index - 1).Units, true)) {
                run.Sent += in.Batches.at(index - 1).Units;
                ++run.AcceptedBatches;
                answerPending = false;
            }
        } else if (answerPending)
            written = journal.Answered(in.RecordId, range(index - 1).FirstId, range(index - 1).LastId,
                                       range(index - 1).Units, true);
        else if (more)
            written = journal.Submitting(in.RecordId, range(index).FirstId, range(index).LastId, range(index).Units,
                                         now);
        if (!written) {
            // A batch whose acceptance could not be written stays "result unknown", which is the
            // truth as far as the record can tell.
            journalFailed();
            break;
        }
        if (answerPending) {
            run.Sent += in.Batches.at(index - 1).Units;
            ++run.AcceptedBatches;
            answerPending = false;
        }
        if (!more) {
            run.End = index < count ? TSendResult::End::Stopped : TSendResult::End::Completed;
            break;
        }
        progress(index, run.Sent);
        if (!nextRequest.valid())
            nextRequest = BuildAhead(in, gateway, index);
        const TSmsInterface::TSubmission request = nextRequest.get();
        if (index + 1 < count)
            nextRequest = BuildAhead(in, gateway, index + 1);
        TSubmitOutcome outcome = TSubmitOutcome::Refused;
        submitting = true;
        const QString error = gateway.PostSubmit(request, &outcome).trimmed();
        submitting = false;
        if (outcome == TSubmitOutcome::Unknown) {
            run.End = TSendResult::End::Unknown;
            run.GatewayError = error;
            break;
        }
        if (outcome != TSubmitOutcome::Accepted) {
            run.GatewayError = error;
            if (journal.Answered(in.RecordId, range(index).FirstId, range(index).LastId, range(index).Units, false))
                run.End = TSendResult::End::GatewayFailed;
            else
                journalFailed();
            break;
        }
        answerPending = true;
    }
    const bool cutShort = run.End == TSendResult::End::Stopped || run.End == TSendResult::End::JournalFailed;
    journal.End(in.RecordId, cutShort ? TSendState::Interrupted : TSendState::Done);
    // The result says what the record says, also after a failed write (reading still works on
    // a full disk): the rolled-back step left the batch as it was before.
    run.Counted = TSendJournal::ReadCounts(db, in.RecordId, in.UserId, run.Counts);
}

} // namespace

void TSendSession::RunBatches()
{
    // It runs on the worker with the worker's own connection, so neither a request nor a write
    // of the journal waits on this thread.
    auto in = std::make_shared<TBatchInput>();
    in->Batches = m_batches;
    in->RecordId = m_result.RecordId;
    in->FirstDetailId = m_firstDetailId;
    in->UserId = m_userId;
    in->Msg = m_msg;
    in->SendTime = m_sendTime;
    in->IsVar = m_request.IsVar;
    in->Product = m_request.ProductIndex;
    auto run = std::make_shared<TBatchRun>();
    TSmsInterface *gateway = m_gateway.get();
    std::shared_ptr<Database> db = m_workerDb;
    RunOnWorker(
        [this, in, run, gateway, db] {
            const int count = int(in->Batches.size());
            RunBatchLoop(*in, *gateway, *db, m_stop, m_submitting,
                         [this, count](int index, int sent) {
                             QMetaObject::invokeMethod(
                                 this,
                                 [this, index, count, sent] {
                                     emit Progress(index, count, sent);
                                     emit Status(S(SendTexts::SendingBatch).arg(index + 1).arg(count));
                                 },
                                 Qt::QueuedConnection);
                         },
                         *run);
            return QStringList();
        },
        [this, run](const QStringList &) {
            m_result.Sent = run->Sent;
            m_result.AcceptedBatches = run->AcceptedBatches;
            m_result.GatewayError = run->GatewayError;
            m_result.JournalError = run->JournalError;
            m_result.DiskFull = run->DiskFull;
            Finish(run->End, run->Counted ? &run->Counts : nullptr);
        });
}

void TSendSession::Finish(TSendResult::End end, const TSendCounts *counts)
{
    m_phase = TPhase::Ending;
    m_result.Result = end;
    // Everything the send wrote is committed, unless its journal failed.
    if (end == TSendResult::End::JournalFailed)
        m_dm.FileCheck().Forget();
    else
        m_dm.FileCheck().SendEnded();
    if (counts) {
        m_result.Sent = counts->Sent;
        m_result.Unknown = counts->Unknown;
        m_result.Failed = counts->Failed;
        m_result.Unsent = counts->Unsent;
    } else {
        m_result.Unsent = qMax(0, m_result.Units - m_result.Sent);
    }
    if (m_result.Silent) {
        Release();
        emit Finished(m_result);
        return;
    }
    // The balance of the shared client is refreshed for the status bar and both pages.
    TSmsInterface *shared = &m_shared;
    RunOnWorker([shared] { return QStringList{shared->QueryBalance()}; },
                [this](const QStringList &) {
                    Release();
                    emit Finished(m_result);
                });
}

void TSendSession::Release()
{
    m_phase = TPhase::Idle;
    m_varCount.reset();
    m_varFinishing = false;
    m_workerDb.reset();
    m_batches.clear();
    m_numbers.clear();
    m_request = TSendRequest();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    TSendSession *self = this;
    g_running.compare_exchange_strong(self, nullptr);
}

void TSendSession::RunOnWorker(std::function<QStringList()> call, std::function<void(const QStringList &)> done)
{
    // The destructor waits for the worker, so `this` outlives the call; an answer posted to a
    // session being destroyed is dropped with its events.
    QMetaObject::invokeMethod(
        m_worker,
        [this, call = std::move(call), done = std::move(done)] {
            const QStringList result = call();
            QMetaObject::invokeMethod(this, [done, result] { done(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
