// Exports the big group of a data folder made by bench/make-customers-db to a workbook, as the
// export dialog does (standard columns), and prints where the time goes: opening the data
// folder, Begin (which counts the customers), the first chunk, every row written, and Finish
// (the workbook assembled and zipped), with the peak memory.
//   bench_exportcustomers DIR OUT.xlsx [ACCOUNT]
#include "CustomerData.h"

#include "core/customers/CustomerExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DIR OUT.xlsx [ACCOUNT]\n", argv[0]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    TDataModule1 dm(QString::fromLocal8Bit(argv[1]));
    const QString account = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("demo");
    QString error = dm.LastError();
    if (!dm.IsOpen() || !SignInLocalUser(dm, account, QString(), false, &error)) {
        std::fprintf(stderr, "cannot open the data folder: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 opened = timer.elapsed();
    TCustomerExport exporter(dm);
    const QList<TExportGroup> groups = {exporter.AllGroups().value(0)};
    if (!exporter.BeginGroups(groups, exporter.StandardColumns(TExportFormat::Xlsx), QString::fromLocal8Bit(argv[2]),
                              TExportFormat::Xlsx)) {
        std::fprintf(stderr, "begin: %s\n", qPrintable(exporter.LastError()));
        return 1;
    }
    const qint64 begun = timer.elapsed();
    qint64 firstChunk = -1;
    TCustomerExport::TStep step = TCustomerExport::TStep::More;
    while ((step = exporter.Step(2000)) == TCustomerExport::TStep::More) {
        if (firstChunk < 0)
            firstChunk = timer.elapsed();
    }
    const qint64 written = timer.elapsed();
    if (step == TCustomerExport::TStep::Failed || !exporter.Finish()) {
        std::fprintf(stderr, "export: %s\n", qPrintable(exporter.LastError()));
        return 1;
    }
    const qint64 finished = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("telvoro export of %lld customers: open %lld ms, begin (count) %lld ms, first chunk at %lld ms, "
                "rows %lld ms, finish (zip) %lld ms, total %lld ms, peak RSS %.0f MB\n",
                static_cast<long long>(exporter.Done()), static_cast<long long>(opened),
                static_cast<long long>(begun - opened), static_cast<long long>(firstChunk),
                static_cast<long long>(written - begun), static_cast<long long>(finished - written),
                static_cast<long long>(finished), usage.ru_maxrss / 1024.0);
    return 0;
}
