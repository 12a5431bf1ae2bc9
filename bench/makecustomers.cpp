// Makes a data folder with many customers (see CustomerData.h) for the customer benchmarks and
// for trying the window with a large list. ACCOUNT defaults to "demo", the loopback gateway's
// demo account, so scripts/run can sign in and show them.
//
//   bench_makecustomers DIR COUNT [ACCOUNT]   (DIR is created; an existing database is refused)

#include "CustomerData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_makecustomers DIR COUNT [ACCOUNT]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const long long count = std::atoll(argv[2]);
    const QString account = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("demo");
    if (count < 0 || !QDir().mkpath(dir)) {
        std::fprintf(stderr, "bad folder or count\n");
        return 2;
    }
    if (QFile::exists(QDir(dir).filePath(TDataModule1::DatabaseFileName()))) {
        std::fprintf(stderr, "%s already holds a database\n", argv[1]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    TDataModule1 dm(dir);
    if (!dm.IsOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(dm.LastError()));
        return 1;
    }
    const TBenchCustomers made = MakeBenchCustomers(dm, account, count);
    if (!made.Error.isEmpty()) {
        std::fprintf(stderr, "cannot write the customers: %s\n", qPrintable(made.Error));
        return 1;
    }
    std::printf("%s: %lld customers in group %lld, 1 in group %lld (account \"%s\"), %.1f s\n", argv[1], count,
                made.Big, made.Single, qPrintable(account), double(timer.elapsed()) / 1000.0);
    return 0;
}
