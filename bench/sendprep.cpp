// Prepares (and optionally sends) a normal send of the numbers in a file, printing how long
// it took. Driven by bench/run-send.sh.
//   bench_sendprep init DIR                  create the database in DIR
//   bench_sendprep load DIR NUMBERS          only read the numbers (the caller's list), for memory
//   bench_sendprep prepare DIR NUMBERS       what a send does before its first batch: units, batches,
//                                            the record with every recipient's row in the file
//   bench_sendprep prepare-temp DIR NUMBERS  units, batches and the rows in a temporary table (how
//                                            the send prepared before its rows went with the record)
//   bench_sendprep send DIR NUMBERS URL      the same, then send every batch to the gateway at URL
//                                            (account "bench", password "pw")
//   bench_sendprep send-confirmed DIR NUMBERS URL
//                                            the same with the confirmation the pages ask for, and
//                                            so the checks before it (the repeat check reads the
//                                            earlier sends of the text)
#include "core/db/DataModule.h"
#include "core/gateway/GatewayPaths.h"
#include "core/gateway/SmsInterface.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendSession.h"
#include "core/util/MobileNoSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s init|prepare|send DIR [NUMBERS]\n", argv[0]);
        return 2;
    }
    const QString mode = args.at(1);
    TDataModule1 dm(args.at(2));
    if (!dm.IsOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(dm.LastError()));
        return 1;
    }
    if (mode == QLatin1String("init"))
        return 0;

    // The list as a page hands it to the send: one 64-bit key per number, no string each.
    TNumberList numbers;
    {
        QFile f(args.value(3));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.value(3)));
            return 1;
        }
        const QByteArray all = f.readAll();
        numbers.reserve(all.count('\n') + 1);
        qsizetype start = 0;
        while (start < all.size()) {
            qsizetype end = all.indexOf('\n', start);
            if (end < 0)
                end = all.size();
            const QByteArrayView line = QByteArrayView(all).sliced(start, end - start).trimmed();
            quint64 value = 0;
            bool digits = !line.isEmpty() && line.size() <= 18;
            for (const char c : line) {
                digits = digits && c >= '0' && c <= '9';
                value = value * 10 + quint64(c - '0');
            }
            if (digits)
                numbers.appendKey(TMobileNoSet::KeyOf(value, int(line.size())));
            else if (!line.isEmpty())
                numbers.append(QString::fromLatin1(line));
            start = end + 1;
        }
    }
    dm.UserId = 1;
    if (mode == QLatin1String("load"))
        return numbers.isEmpty() ? 1 : 0;

    const bool confirmed = mode == QLatin1String("send-confirmed");
    const bool send = mode == QLatin1String("send") || confirmed;
    TSmsInterface gw;
    if (send) {
        gw.SetPaths(TGatewayPaths::Read(dm));
        const QString login = gw.Login(QStringLiteral("bench"), QStringLiteral("pw"), args.value(4));
        if (!login.isEmpty()) {
            std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(login));
            return 1;
        }
    }

    // A send is timed from the start of its preparation, as the user sees it.
    QElapsedTimer timer;
    timer.start();
    const QString text = QStringLiteral("尊敬的客户，您好！本店周末全场八折，欢迎光临。");
    if (mode == QLatin1String("prepare-temp")) {
        // That way took a list of strings, as the pages kept them then.
        const QStringList list = numbers.toStringList();
        timer.restart();
        QList<TSmsBatch> batches;
        int toCount = 0;
        TSendRecordStore(dm).CalNormalSmsCostCount(text, list, batches, toCount);
        const qint64 prepared = timer.elapsed();
        std::printf("prepare_ms=%lld recipients=%d batches=%d\n", static_cast<long long>(prepared), toCount,
                    static_cast<int>(batches.size()));
        return 0;
    }
    if (!send) {
        int len = 0;
        const TSendRecordStore records(dm);
        const int unitsEach = records.CalSmsCostCount(text, len);
        const QList<TSmsBatch> batches = MakeNormalBatches(numbers, unitsEach, records.SmsSendNumberCountNormal());
        TSendJournal journal(dm.Db());
        qint64 recordId = 0;
        qint64 first = 0;
        if (!journal.Begin(1, QStringLiteral("1"), text, unitsEach * int(numbers.size()), QString(), QString(), numbers,
                           unitsEach, recordId, first)) {
            std::fprintf(stderr, "cannot store the record: %s\n", qPrintable(journal.Error()));
            return 1;
        }
        const qint64 prepared = timer.elapsed();
        std::printf("prepare_ms=%lld recipients=%d batches=%d\n", static_cast<long long>(prepared),
                    static_cast<int>(numbers.size()), static_cast<int>(batches.size()));
        return 0;
    }

    // The whole send as the pages run it: checks, balance, count, journal, batches.
    TSendSession session(dm, gw);
    if (confirmed)
        session.Confirm = [](const TSendPreview &, const std::function<void(bool)> &answer) { answer(true); };
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&session, &TSendSession::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    TSendRequest request;
    request.Text = text;
    request.Numbers = std::move(numbers);
    request.ProductIndex = 0;
    // The longest time the event loop went without turning during the send: what a window
    // would stall for.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        longestStall = qMax(longestStall, sinceTick.restart());
    });
    sinceTick.start();
    ticks.start();
    if (session.Start(request))
        return 1;
    loop.exec();
    longestStall = qMax(longestStall, sinceTick.elapsed());
    std::printf("send_ms=%lld sent=%d batches=%d longest_stall_ms=%lld error=%s\n",
                static_cast<long long>(timer.elapsed()), result.Sent, result.Batches,
                static_cast<long long>(longestStall), qPrintable(result.ErrorText()));
    return result.Ok() ? 0 : 1;
}
