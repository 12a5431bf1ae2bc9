// The "统计" page drawing a year of sends: the sums of a million recipients and the three
// charts painted. Driven by bench/run-statistics.sh.
//   bench_gui_statistics init DIR ROWS [new|old]
//       a database in DIR with ROWS recipients over 2025: 365 sends of account 1 in batches of
//       1,000, one batch in ten refused, one send in three of 2 units.
//       new (default): written by the send journal as this version sends (a row per batch).
//       old: detail rows that carry their own time and Success, as earlier versions wrote
//       them; then opened as this version opens such a file (its sends summed per day), the
//       time of that printed.
//   bench_gui_statistics draw DIR RUNS [unsummed]
//       opens the page on 2025 RUNS times; prints, per run, the sums' time and the time until
//       the page is painted (sums included), in ms, wall clock and processor time (the steadier
//       figure on a busy machine). unsummed: opened as the window program opens a file whose
//       older sends are not summed per day yet (they wait for the progress window), so the
//       detail rows are summed as before the per-day sums existed.
#include "gui/records/FrmStatistics.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/db/Migration.h"
#include "core/gateway/SmsInterface.h"
#include "core/records/SmsStatistics.h"
#include "core/sending/SendJournal.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRadioButton>

#include <cstdio>
#include <ctime>

namespace {

QString TimeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One send per day through the journal: its recipients stored at once, then batches of 1,000
// submitted ten seconds apart and answered, every tenth refused.
bool FillNew(Database &db, int rows)
{
    const int perDay = (rows + 364) / 365;
    int written = 0;
    int batchNo = 0;
    for (int day = 0; day < 365 && written < rows; ++day) {
        const QDateTime start(QDate(2025, 1, 1).addDays(day), QTime(9, 0));
        const int count = qMin(perDay, rows - written);
        QStringList numbers;
        numbers.reserve(count);
        for (int i = 0; i < count; ++i)
            numbers << QStringLiteral("138%1").arg(written + i, 8, 10, QLatin1Char('0'));
        const int units = day % 3 == 0 ? 2 : 1;
        TClock::SetFixed(start);
        TSendJournal journal(db);
        qint64 id = 0;
        qint64 first = 0;
        if (!journal.Begin(1, QStringLiteral("1"), QStringLiteral("bench"), count * units, QString(), QString(),
                           numbers, units, id, first)) {
            std::fprintf(stderr, "%s\n", qPrintable(journal.Error()));
            return false;
        }
        for (int at = 0; at < count; at += 1000, ++batchNo) {
            const int size = qMin(1000, count - at);
            const QString time = TimeText(start.addSecs(at / 1000 * 10));
            if (!journal.Submitting(id, first + at, first + at + size - 1, size * units, time) ||
                !journal.Answered(id, first + at, first + at + size - 1, size * units, batchNo % 10 != 0)) {
                std::fprintf(stderr, "%s\n", qPrintable(journal.Error()));
                return false;
            }
        }
        if (!journal.End(id, TSendState::Done))
            return false;
        written += count;
    }
    TClock::Reset();
    return true;
}

// The same sends as an earlier version stored them: every recipient with its batch's time and
// its own Success.
bool FillOld(Database &db, int rows)
{
    Transaction txn(db);
    Statement record(db, QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,"
                                        "SendCount,SmsNote,InvestReplys) values(1,'1',?,'',0,0,'bench','')"));
    Statement detail(db, QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                        "MobileNumber,SmsNote) values(?,?,?,?,?,'')"));
    const int perDay = (rows + 364) / 365;
    int written = 0;
    for (int day = 0; day < 365 && written < rows; ++day) {
        const QDateTime start(QDate(2025, 1, 1).addDays(day), QTime(9, 0));
        record.reset();
        record.bind(1, TimeText(start));
        if (!record.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(record.errorText()));
            return false;
        }
        const qint64 id = db.lastInsertRowId();
        const int units = day % 3 == 0 ? 2 : 1;
        for (int i = 0; i < perDay && written < rows; ++i, ++written) {
            detail.reset();
            detail.bind(1, id);
            detail.bind(2, TimeText(start.addSecs(i / 1000 * 10)));
            detail.bind(3, written / 1000 % 10 == 0 ? 0 : 1);
            detail.bind(4, units);
            detail.bind(5, QStringLiteral("138%1").arg(written, 8, 10, QLatin1Char('0')));
            if (!detail.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(detail.errorText()));
                return false;
            }
        }
    }
    // A file of an earlier version has no per-day sums of its sends.
    return db.exec(QStringLiteral("drop trigger Trg_SmsRecordDaySums_Delete; drop table SmsRecordDaySums")) &&
           txn.commit();
}

int Init(const QString &dir, int rows, bool oldFormat)
{
    {
        TDataModule1 dm(dir);
        if (!dm.IsOpen()) {
            std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(dm.LastError()));
            return 1;
        }
        if (!(oldFormat ? FillOld(dm.Db(), rows) : FillNew(dm.Db(), rows)))
            return 1;
    }
    if (oldFormat) {
        // Opened again as this version opens it (the command line's way: at once).
        QElapsedTimer timer;
        timer.start();
        TDataModule1 dm(dir);
        if (!dm.IsOpen() || !dm.Db().hasTable(QStringLiteral("SmsRecordDaySums"))) {
            std::fprintf(stderr, "the upgrade did not sum the sends: %s\n", qPrintable(dm.LastError()));
            return 1;
        }
        std::printf("upgrade: opening the file and summing its sends per day took %lld ms\n",
                    static_cast<long long>(timer.elapsed()));
    }
    return 0;
}

qint64 CpuMs()
{
    return static_cast<qint64>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

int Draw(const QString &dir, int runs, bool unsummed)
{
    DeferIndexBuilds(unsummed);
    TDataModule1 dm(dir);
    if (!dm.IsOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(dm.LastError()));
        return 1;
    }
    if (unsummed && dm.Db().hasTable(QStringLiteral("SmsRecordDaySums"))) {
        std::fprintf(stderr, "the older sends of this file are summed per day already\n");
        return 1;
    }
    dm.UserId = 1;
    // No gateway listens there: its charts say so at once, only the local sums are measured.
    TSmsInterface sms;
    sms.Login(QStringLiteral("bench"), QStringLiteral("pw"), QStringLiteral("http://127.0.0.1:9/"));

    TStatPeriod year;
    year.year = 2025;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer sumsTimer;
        sumsTimer.start();
        const qint64 sumsCpu = CpuMs();
        TSendStatistics sums;
        if (!QuerySendStatistics(dm.Db(), 1, year, sums)) {
            std::fprintf(stderr, "the sums failed\n");
            return 1;
        }
        const qint64 sumsMs = sumsTimer.elapsed();
        const qint64 sumsCpuMs = CpuMs() - sumsCpu;

        TFrmStatistics page(dm, sms);
        page.resize(1024, 700);
        page.findChild<QComboBox *>(QStringLiteral("cmbYear"))->setCurrentText(QStringLiteral("2025"));
        page.findChild<QRadioButton *>(QStringLiteral("optYear"))->setChecked(true);
        QElapsedTimer drawTimer;
        drawTimer.start();
        const qint64 drawCpu = CpuMs();
        page.show(); // loads: the sums, the charts and the table
        const QImage image = page.grab().toImage();
        const qint64 drawMs = drawTimer.elapsed();
        const qint64 drawCpuMs = CpuMs() - drawCpu;
        if (image.isNull() || page.Table().rows.constLast().at(1).toLongLong() != sums.total.Sent) {
            std::fprintf(stderr, "the page did not show the year's sums\n");
            return 1;
        }
        std::printf("run %d: sums %lld ms (cpu %lld ms), page drawn %lld ms (cpu %lld ms) (sent %lld, failed %lld "
                    "units)\n",
                    run + 1, static_cast<long long>(sumsMs), static_cast<long long>(sumsCpuMs),
                    static_cast<long long>(drawMs), static_cast<long long>(drawCpuMs),
                    static_cast<long long>(sums.total.Sent), static_cast<long long>(sums.total.Failed));
        std::fflush(stdout);
        page.hide();
        while (page.IsFetching())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args.at(1) != QLatin1String("init") && args.at(1) != QLatin1String("draw"))) {
        std::fprintf(stderr, "usage: %s init DIR ROWS [new|old] | draw DIR RUNS [unsummed]\n", argv[0]);
        return 2;
    }
    return args.at(1) == QLatin1String("init")
               ? Init(args.at(2), args.at(3).toInt(), args.value(4) == QLatin1String("old"))
               : Draw(args.at(2), qMax(1, args.at(3).toInt()), args.value(4) == QLatin1String("unsummed"));
}
