// Reads FILE line by line with the text reader, passes every line through the mobile number
// filter and prints how many different numbers it found. Timed by bench/run-numbers.sh.
#include "util/MobileNoFilter.h"
#include "util/TarnTextReader.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    TTarnTextReader reader(QString::fromLocal8Bit(argv[1]));
    if (!reader.Open()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    QStringList numbers;
    TMobileNoSet taken;
    qint64 lines = 0;
    bool isend = false;
    while (!isend) {
        const QString line = reader.ReadLine(isend);
        TMobileNoFilter::Filter(line, numbers, taken);
        ++lines;
    }
    std::fprintf(stderr, "lines=%lld mode=%s\n", static_cast<long long>(lines), reader.IsAscii() ? "gbk" : "unicode");
    std::printf("%lld\n", static_cast<long long>(numbers.size()));
    return reader.HasReadError() ? 1 : 0;
}
