// The two other long grids, offscreen: a send's detail rows (the records page's detail grid)
// and the variable recipients (the variable tab's grid), each of COUNT rows. Opens the list
// in a grid, scrolls it page by page from the first row to the last, painting each step, and
// back to the top. Prints the time to open, the time to reach the last row and the peak
// resident memory of the process (VmHWM), which must stay under 250 MB. Scrolling stops
// after LIMIT seconds (the row reached is printed), so a list that slows down as it grows
// still gives a figure.
//
//   bench_guilistscroll details|recipients [COUNT] [LIMIT]
//       COUNT: rows of the list (default 1000000); LIMIT: seconds (default 600). The data is
//       written into a temporary data folder first. Uses only the models' item-model
//       interface, so the same driver measures any version of them.

#include "core/app/Clock.h"
#include "core/account/SignIn.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/records/SmsRecordsStore.h"
#include "core/records/SqlChunkModel.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/VarRecipients.h"
#include "core/sending/VarRecipientsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Resident memory in MB: the peak so far (VmHWM) or the current one (VmRSS).
double MemoryMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QString Number(long long i)
{
    return QString::number(13900000000LL + i);
}

// One send of `count` recipients, as the send session stores it; its id.
qint64 MakeSend(TDataModule1 &dm, long long count)
{
    Database &db = dm.Db();
    Transaction tx(db);
    Statement r(db, QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,SendCount,"
                                   "SmsNote,InvestReplys) values(?,'1','2024-03-01 10:00:00','',?,?,?,'')"));
    r.bind(1, qint64(dm.UserId));
    r.bind(2, qint64(count));
    r.bind(3, qint64(count));
    r.bind(4, QStringLiteral("【某某店】会员日全场八折，回复TD退订"));
    if (!r.exec())
        return 0;
    const qint64 id = db.lastInsertRowId();
    Statement d(db, QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote)"
                                   " values(?,'2024-03-01 10:00:00',?,1,?,'')"));
    for (long long i = 0; i < count; ++i) {
        d.bind(1, id);
        d.bind(2, i % 100 ? 1 : 0);
        d.bind(3, Number(i));
        if (!d.exec())
            return 0;
    }
    return tx.commit() ? id : 0;
}

// The variable tab's workbook table with `count` recipients: number, name, amount.
bool MakeRecipients(TDataModule1 &dm, long long count)
{
    if (!TSendRecordStore(dm).CreateSmsVarTempTable(
            TVarRecipients::ExcelTable(), {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")}))
        return false;
    Transaction tx(dm.Db());
    Statement q(dm.Db(), QStringLiteral("insert into tmpCustomerExcel (field1,field2,field3) values(?,?,?)"));
    for (long long i = 0; i < count; ++i) {
        q.bind(1, Number(i));
        q.bind(2, QStringLiteral("客户") + QString::number(i));
        q.bind(3, QString::number(i % 1000) + QStringLiteral(".00"));
        if (!q.exec())
            return false;
    }
    return tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool details = argc > 1 && std::strcmp(argv[1], "details") == 0;
    if (argc < 2 || (!details && std::strcmp(argv[1], "recipients") != 0)) {
        std::fprintf(stderr, "usage: %s details|recipients [COUNT] [LIMIT]\n", argv[0]);
        return 2;
    }
    const long long count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const double limit = argc > 3 ? std::atof(argv[3]) : 600;
    QTemporaryDir temp;
    TDataModule1 dm(temp.path());
    if (!SignInLocalUser(dm, QStringLiteral("demo"), QString(), false)) {
        std::fprintf(stderr, "cannot make the account\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 send = 0;
    if (details ? (send = MakeSend(dm, count)) == 0 : !MakeRecipients(dm, count)) {
        std::fprintf(stderr, "cannot write the rows: %s\n", qPrintable(dm.Db().errorText()));
        return 1;
    }
    std::printf("%s: %lld rows written in %.1f s; before the grid: %.0f MB resident\n", argv[1], count,
                double(timer.elapsed()) / 1000.0, MemoryMb("VmRSS:"));

    if (details) {
        // Opening the details as the records page did (counted on the window's connection
        // before the first rows show) and as it does now (first rows at once, counted on a
        // worker connection), in turns: the time the window waits, and when the count arrives.
        const TSmsRecordsStore store(dm.Db(), dm.UserId);
        for (int round = 0; round < 3; ++round) {
            for (const bool onWorker : {false, true}) {
                QTableView view;
                view.resize(1200, 900);
                view.show();
                TSqlChunkModel list(dm.Db());
                if (onWorker)
                    list.CountOnWorker(dm.DatabaseFile());
                QElapsedTimer opened;
                opened.start();
                list.SetQuery(store.DetailsQuery(send, QString(), false, TClock::Now()),
                              TSmsRecordsStore::DetailColumns(false), store.DetailsCountQuery(send, QString()));
                view.setModel(&list);
                view.repaint();
                const qint64 shown = opened.elapsed();
                while (!list.CountIsKnown())
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                std::printf("%s: first rows painted after %lld ms (window blocked), %lld rows known after %lld ms\n",
                            onWorker ? "counted on the worker" : "counted here         ", shown,
                            static_cast<long long>(list.DataRowCount()), static_cast<long long>(opened.elapsed()));
            }
        }
    }

    QTableView grid;
    grid.resize(1200, 900);
    grid.verticalHeader()->hide();
    grid.show();
    timer.restart();
    QAbstractItemModel *model = nullptr;
    if (details) {
        auto *records = new TSqlChunkModel(dm.Db(), &grid);
        const TSmsRecordsStore store(dm.Db(), dm.UserId);
        records->SetQuery(store.DetailsQuery(send, QString(), false, TClock::Now()),
                          TSmsRecordsStore::DetailColumns(false), store.DetailsCountQuery(send, QString()));
        model = records;
    } else {
        auto *recipients = new TVarRecipientsModel(dm, &grid);
        recipients->Open(TVarRecipients::ExcelTable(),
                         {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")});
        model = recipients;
    }
    grid.setModel(model);
    QApplication::processEvents();
    std::printf("opened: %d rows listed in %.0f ms, %.0f MB resident\n", model->rowCount(), double(timer.elapsed()),
                MemoryMb("VmRSS:"));

    QScrollBar *bar = grid.verticalScrollBar();
    // The view lays itself out from the event loop.
    for (QElapsedTimer wait; bar->maximum() == 0 && (wait.isValid() || (wait.start(), true)) && wait.elapsed() < 10000;)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    timer.restart();
    long long steps = 0;
    bool stopped = false;
    // A model that fetches on demand adds rows when the view reaches the end: the bar's
    // maximum grows until the model has no more.
    for (int value = 0;; value += bar->pageStep()) {
        if (value >= bar->maximum()) {
            if (!model->canFetchMore({}))
                break;
            value = bar->maximum();
            if (bar->value() == value)
                model->fetchMore({}); // as the view does when it is moved to its end
        }
        bar->setValue(value);
        grid.viewport()->repaint();
        if (++steps % 256 == 0 && double(timer.elapsed()) / 1000.0 > limit) {
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        bar->setValue(bar->maximum());
        grid.viewport()->repaint();
    }
    const int reached = grid.rowAt(grid.viewport()->height() - 1) < 0 ? model->rowCount() - 1
                                                                      : grid.rowAt(grid.viewport()->height() - 1);
    const int numberColumn = details ? 5 : 0; // MobileNumber
    const QString shown = model->index(reached, numberColumn).data().toString();
    std::printf("%s row %d of %lld in %.1f s, %lld steps (its number %s, expected %s)\n",
                stopped ? "stopped at the time limit at" : "scrolled to the last", reached + 1, count,
                double(timer.elapsed()) / 1000.0, steps, qPrintable(shown), qPrintable(Number(reached)));
    timer.restart();
    for (int value = bar->value(); value > 0; value -= bar->pageStep() * 20) {
        bar->setValue(value);
        grid.viewport()->repaint();
    }
    bar->setValue(0);
    grid.viewport()->repaint();
    std::printf("back to the top in %.1f s (first row's number %s)\n", double(timer.elapsed()) / 1000.0,
                qPrintable(model->index(0, numberColumn).data().toString()));
    const double peak = MemoryMb("VmHWM:");
    std::printf("peak resident memory: %.0f MB (limit 250 MB)\n", peak);
    return !stopped && peak <= 250 && shown == Number(reached) ? 0 : 1;
}
