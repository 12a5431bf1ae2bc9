// Writes ROWS rows of COLS text cells to an .xlsx file, as the customer export does, and
// prints the time taken.
//   bench_xlsxwrite FILE [ROWS] [COLS]
#include "core/office/XlsxWriter.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

// Every run writes into one sheet; without ROWS or COLS it writes 1000000 rows of 9 cells, and
// atoi turns a non-number into 0, so a bad ROWS writes no rows and a bad COLS writes no cells.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROWS] [COLS]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int cols = argc > 3 ? std::atoi(argv[3]) : 9;
    QElapsedTimer timer;
    timer.start();
    TXlsxWriter writer;
    // Open and AddSheet share one check: an empty sheet name from AddSheet counts as a failure,
    // and LastError gives the reason for either.
    if (!writer.Open(QString::fromLocal8Bit(argv[1])) || writer.AddSheet(QStringLiteral("客户资料")).isEmpty()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(writer.LastError()));
        return 1;
    }
    for (int r = 0; r < rows; ++r) {
        const QString n = QString::number(r);
        for (int c = 0; c < cols; ++c) {
            // Column 0 is "138" followed by the row number padded to 8 digits, so row 42 gives
            // 13800000042. Every other column joins the prefix, the row, a dash and the column, so
            // row 42, column 3 ends in 42-3.
            const QString text = c == 0 ? QString(QStringLiteral("138") + n.rightJustified(8, QLatin1Char('0')))
                                        : QString(QStringLiteral("客户") + n + QLatin1Char('-') + QString::number(c));
            if (!writer.WriteText(r, c, text)) {
                std::fprintf(stderr, "write failed: %s\n", qPrintable(writer.LastError()));
                return 1;
            }
        }
    }
    if (!writer.Close()) {
        std::fprintf(stderr, "close failed: %s\n", qPrintable(writer.LastError()));
        return 1;
    }
    // nsecsElapsed divided by 1e6 gives milliseconds, and the time covers the open, every write
    // and the close.
    std::printf("telvoro  wrote %d rows x %d columns in %.0f ms\n", rows, cols, timer.nsecsElapsed() / 1e6);
    return 0;
}
