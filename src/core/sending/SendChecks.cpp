/*
 * Implements the pre-send warnings. TSettings::Load reads the switches and values from system
 * parameters, falling back to Defaults(). Run turns the settings plus a TInput into findings in a
 * fixed order. CheckSend builds that TInput from a TSubject, counting units and 24-hour repeats
 * when the subject does not supply them. CountRepeats queries this account's records of the same
 * text and their successful recipient states of the last day, and ConfirmText joins the findings
 * into one confirmation message.
 */
#include "core/sending/SendChecks.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/db/RecordRows.h"
#include "core/optout/OptoutReply.h"
#include "core/sending/SendRecordStore.h"
#include "core/util/MobileNoSet.h"

#include <QRegularExpression>

namespace SendChecks {

namespace {

const QString kCheckSignature = QStringLiteral("CheckSignature");
const QString kCheckOptoutHint = QStringLiteral("CheckOptoutHint");
const QString kCheckQuietHours = QStringLiteral("CheckQuietHours");
const QString kCheckRepeat = QStringLiteral("CheckRepeat");
const QString kCheckLength = QStringLiteral("CheckLength");
const QString kMarketingProducts = QStringLiteral("MarketingProducts");
const QString kOptoutHint = QStringLiteral("OptoutHint");
const QString kSendHoursFrom = QStringLiteral("SendHoursFrom");
const QString kSendHoursTo = QStringLiteral("SendHoursTo");
const QString kHourFormat = QStringLiteral("HH:mm");

// An unknown parameter gives an empty string.
QString DefaultOf(const QString &param)
{
    for (const auto &entry : Defaults()) {
        if (entry.first == param)
            return entry.second;
    }
    return {};
}

QTime HourOf(const QString &text, const QString &param)
{
    QTime t = QTime::fromString(text.trimmed(), kHourFormat);
    if (!t.isValid())
        t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    // Accepts HH:mm or HH:mm:ss; anything else falls back to the parameter's default, parsed as
    // HH:mm.
    return t.isValid() ? t : QTime::fromString(DefaultOf(param), kHourFormat);
}

bool HasSignature(const QString &text)
{
    // A signature is a bracketed run of one or more non-bracket characters, so an empty 【】 or a
    // nested bracket does not count.
    static const QRegularExpression atStart(QStringLiteral("^【[^【】]+】"));
    static const QRegularExpression atEnd(QStringLiteral("【[^【】]+】$"));
    return atStart.match(text).hasMatch() || atEnd.match(text).hasMatch();
}

bool InWindow(const QTime &t, const QTime &from, const QTime &to)
{
    // Equal ends mean the window covers the whole day.
    if (from == to)
        return true;
    if (from < to)
        return t >= from && t < to;
    // For 22:00 to 06:00, the times 23:30 and 05:00 pass and 07:00 fails.
    return t >= from || t < to; // a window over midnight
}

} // namespace

const QList<std::pair<QString, QString>> &Defaults()
{
    static const QList<std::pair<QString, QString>> defaults{
        {kCheckSignature, QStringLiteral("1")},
        {kCheckOptoutHint, QStringLiteral("1")},
        {kCheckQuietHours, QStringLiteral("1")},
        {kCheckRepeat, QStringLiteral("1")},
        {kCheckLength, QStringLiteral("1")},
        {kMarketingProducts, S(SendTexts::MarketingWord)},
        {kOptoutHint, S(SendTexts::OptoutHintPhrase)},
        {kSendHoursFrom, QStringLiteral("08:00")},
        {kSendHoursTo, QStringLiteral("21:00")},
        {OptoutReply::WordsParam(), OptoutReply::DefaultWords()},
    };
    return defaults;
}

TSettings TSettings::Load(TDataModule1 &dm)
{
    const auto param = [&dm](const QString &name) { return dm.GetSystemParamStr(name, DefaultOf(name)); };
    // A switch is on only when its parameter is exactly "1".
    const auto on = [&param](const QString &name) { return param(name) == QLatin1String("1"); };
    TSettings s;
    s.Signature = on(kCheckSignature);
    s.OptoutHint = on(kCheckOptoutHint);
    s.QuietHours = on(kCheckQuietHours);
    s.Repeat = on(kCheckRepeat);
    s.Length = on(kCheckLength);
    s.MarketingWords = OptoutReply::ParseWords(param(kMarketingProducts));
    s.HintPhrase = param(kOptoutHint).trimmed();
    // A blank stored hint falls back to the default, so the finding still has a phrase to suggest.
    if (s.HintPhrase.isEmpty())
        s.HintPhrase = DefaultOf(kOptoutHint);
    s.SendHoursFrom = HourOf(param(kSendHoursFrom), kSendHoursFrom);
    s.SendHoursTo = HourOf(param(kSendHoursTo), kSendHoursTo);
    return s;
}

bool IsMarketing(const TSettings &settings, const QString &productName)
{
    for (const QString &word : settings.MarketingWords) {
        // Matching is a case-insensitive substring test; an empty word list marks no product as
        // marketing.
        if (productName.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QList<TFinding> Run(const TSettings &s, const TInput &in)
{
    QList<TFinding> findings;
    const bool marketing = IsMarketing(s, in.ProductName);
    if (s.Signature && !HasSignature(in.Text)) {
        findings.append({TCheck::Signature, QStringLiteral("缺少签名：短信内容的开头或结尾没有【签名】。"
                                                           "请在开头或结尾加上签名，如“【店名】”。")});
    }
    // The check looks for the fixed word rather than HintPhrase, so any wording that contains the
    // word passes.
    if (s.OptoutHint && marketing && !in.Text.contains(QStringLiteral("退订"))) {
        findings.append({TCheck::OptoutHint, QStringLiteral("缺少退订提示：营销短信没有退订方式。请在内容末尾加上“") +
                                                 s.HintPhrase + QStringLiteral("”。")});
    }
    const bool timed = in.TimerTime.isValid();
    const QDateTime when = timed ? in.TimerTime : in.Now;
    // Only marketing or timed sends are checked, against the timer time when it is set and
    // otherwise the current time. With the defaults, a send at 21:00 fails because the end of the
    // window is excluded.
    if (s.QuietHours && (marketing || timed) && !InWindow(when.time(), s.SendHoursFrom, s.SendHoursTo)) {
        const QString window = s.SendHoursFrom.toString(kHourFormat) + QStringLiteral("–") +
                               s.SendHoursTo.toString(kHourFormat);
        findings.append({TCheck::QuietHours, S(timed ? SendTexts::TimerTime : SendTexts::SendTime) +
                                                 when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                                                 QStringLiteral("不在允许的时段") + window +
                                                 QStringLiteral("内。请改为定时发送，时间定在") + window +
                                                 QStringLiteral("之间。")});
    }
    if (s.Repeat && in.RepeatNumbers > 0) {
        findings.append({TCheck::Repeat, QStringLiteral("重复发送：有%1个号码在24小时内已收到相同的内容。"
                                                        "请移除这些号码或修改内容。")
                                             .arg(in.RepeatNumbers)});
    }
    // Load does not read MaxUnits, so it keeps the struct's default of 3.
    if (s.Length && in.Units > s.MaxUnits) {
        findings.append({TCheck::Length, QStringLiteral("内容过长：每个号码按%1条计费（超过%2条）。请精简内容。")
                                             .arg(in.Units)
                                             .arg(s.MaxUnits)});
    }
    return findings;
}

int CountRepeats(Database &db, qint64 userId, const QString &text, const QStringList &numbers, const QDateTime &now)
{
    // An empty list answers 0 without touching the database.
    if (numbers.isEmpty())
        return 0;
    qsizetype at = 0;
    return CountRepeats(
        db, userId, text,
        [&numbers, &at](QString &number) {
            // The generator hands out the list in order and returns false once the list is used
            // up.
            if (at >= numbers.size())
                return false;
            number = numbers.at(at++);
            return true;
        },
        now);
}

int CountRepeats(Database &db, qint64 userId, const QString &text, const std::function<bool(QString &number)> &next,
                 const QDateTime &now)
{
    // The numbers that were sent this text successfully since then, from this account's records:
    // the sends of this text first, then each one's recipients by the condition an index serves.
    QList<qint64> sends;
    {
        Statement records(db, QStringLiteral("select ID from SmsRecords where UserId=? and SmsNote=?"));
        // Any statement failure, in binding, stepping or building the row condition, makes the
        // whole count -1.
        if (!records.bind(1, userId) || !records.bind(2, text))
            return -1;
        while (records.step())
            sends.append(records.columnInt(0));
        if (!records.ok())
            return -1;
    }
    const QString since = DateTimeToText(now.addSecs(-24 * 3600));
    TMobileNoSet recent;
    for (const qint64 send : std::as_const(sends)) {
        TRecordRows rows;
        // RecordRowsOf supplies the SQL condition and its bound values that select this send's
        // recipient rows; the cutoff is appended after them to fill the last placeholder.
        if (!RecordRowsOf(db, send, QString(), QStringLiteral("RowState"), rows))
            return -1;
        Statement q(db, QStringLiteral("select MobileNumber from SmsRecipientStates where ") + rows.condition +
                            QStringLiteral(" and Success=1 and SendTime>=?"));
        if (!BindValues(q, rows.values + QVariantList{since}))
            return -1;
        while (q.step())
            recent.insert(q.columnText(0));
        if (!q.ok())
            return -1;
    }
    // With no recent recipients, the candidate numbers are never read.
    if (recent.isEmpty())
        return 0;
    TMobileNoSet counted;
    int repeats = 0;
    QString number;
    while (next(number)) {
        // counted stops a number that appears twice from being counted twice: numbers A, A, B with
        // only A recent give 1.
        if (recent.contains(number) && counted.insert(number))
            ++repeats;
    }
    return repeats;
}

QList<TFinding> CheckSend(TDataModule1 &dm, const TSubject &subject)
{
    const TSettings settings = TSettings::Load(dm);
    TInput in;
    in.Text = subject.Text;
    in.ProductName = subject.ProductName;
    in.TimerTime = subject.TimerTime;
    in.Now = TClock::Now();
    // A variable send's texts differ per recipient: its longest counted one decides.
    int len = 0;
    // A negative Units means the units are counted from Text here.
    in.Units = subject.Units >= 0 ? subject.Units : TSendRecordStore(dm).CalSmsCostCount(subject.Text, len);
    if (settings.Repeat) {
        const qint64 userId = subject.UserId != 0 ? subject.UserId : qint64(dm.UserId);
        // RepeatNumbers stays 0 when the Repeat check is off, so no database query runs. A
        // counting error (-1) is clamped to 0 and produces no repeat finding.
        in.RepeatNumbers = subject.RepeatNumbers >= 0
                               ? subject.RepeatNumbers
                               : qMax(0, CountRepeats(dm.Db(), userId, subject.Text, subject.Numbers, in.Now));
    }
    return Run(settings, in);
}

QString ConfirmText(const QList<TFinding> &findings)
{
    QStringList lines;
    for (const TFinding &f : findings)
        lines << f.Text;
    return ConfirmText(lines);
}

QString ConfirmText(const QStringList &lines)
{
    QStringList marked;
    for (const QString &line : lines)
        marked << QStringLiteral("· ") + line;
    // Each line gets a bullet prefix, and the lines are joined with CR LF between a heading line
    // and the closing question.
    return QStringLiteral("发送前检查发现以下问题：\r\n") + marked.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\n仍要发送吗？");
}

} // namespace SendChecks
