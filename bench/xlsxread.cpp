// Reads every cell of a workbook's first sheet through the workbook interface, row by row,
// as the imports do, and prints the time of each step and the process's peak memory.
//   bench_xlsxread FILE
#include "core/office/WorkbookReader.h"

#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QElapsedTimer total;
    total.start();
    QString error;
    auto reader = OpenWorkbook(QString::fromLocal8Bit(argv[1]), error);
    if (!reader) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 opened = total.nsecsElapsed();
    if (!reader->SelectSheet(0)) {
        std::fprintf(stderr, "select failed: %s\n", qPrintable(reader->LastError()));
        return 1;
    }
    const qint64 selected = total.nsecsElapsed();
    qint64 cells = 0, chars = 0;
    for (int row = 0; row <= reader->LastRow(); ++row) {
        for (int col = reader->FirstCol(); col <= reader->LastCol(); ++col) {
            const QString text = reader->CellText(row, col);
            cells += text.isEmpty() ? 0 : 1;
            chars += text.size();
        }
    }
    const qint64 done = total.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("telvoro  open %.0f ms  select %.0f ms  cell loop %.0f ms  total %.0f ms  | %lld cells, %lld chars, "
                "peak RSS %.0f MB\n",
                opened / 1e6, (selected - opened) / 1e6, (done - selected) / 1e6, done / 1e6,
                static_cast<long long>(cells), static_cast<long long>(chars), usage.ru_maxrss / 1024.0);
    return 0;
}
