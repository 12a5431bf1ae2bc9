// Cold start of the data module: the time from constructing TDataModule1 to an open database
// with its parameters cached, on a fresh data folder (file created, schema and seed rows
// written) and on an existing file. Prints the median and the spread of many runs, plus the
// keyed open alone, which is the fixed cost of the key derivation.
//
//   bench_coldstart [runs]      (default 30)

#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Figures
{
    double median;
    double min;
    double max;
};

Figures Measure(int runs, const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void Print(const char *what, const Figures &f)
{
    std::printf("%-34s median %7.1f ms   min %7.1f   max %7.1f\n", what, f.median, f.min, f.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    int fresh = 0;
    QString freshDir;
    const Figures created = Measure(
        runs, [&] { freshDir = root.path() + QStringLiteral("/fresh") + QString::number(++fresh); },
        [&] {
            TDataModule1 dm(freshDir);
            if (!dm.IsOpen())
                std::fprintf(stderr, "open failed: %s\n", qPrintable(dm.LastError()));
        });

    const QString existingDir = root.path() + QStringLiteral("/existing");
    {
        TDataModule1 dm(existingDir);
        if (!dm.IsOpen()) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(dm.LastError()));
            return 1;
        }
    }
    const Figures existing = Measure(runs, [] {}, [&] { TDataModule1 dm(existingDir); });

    const QString file = existingDir + QStringLiteral("/msgkeep.db");
    const Figures keyedOpen = Measure(runs, [] {}, [&] {
        Database db;
        db.open(file, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly);
    });

    std::printf("runs: %d\n", runs);
    Print("new database (create + seed)", created);
    Print("existing database", existing);
    Print("keyed open alone", keyedOpen);
    std::printf("target: <= 300 ms median for both starts\n");
    return 0;
}
