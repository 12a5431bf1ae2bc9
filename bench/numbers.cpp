// Reads the mobile numbers of FILE as the number import does (TNumberImport::ReadText) and
// prints how many different numbers it found; stderr gets the peak memory. Timed by
// bench/run-numbers.sh.
#include "core/tools/NumberImport.h"

#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QStringList numbers;
    TMobileNoSet taken;
    const TImportStatus status = TNumberImport::ReadText(QString::fromLocal8Bit(argv[1]), numbers, taken);
    if (status != TImportStatus::Ok) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak RSS %.0f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("%lld\n", static_cast<long long>(numbers.size()));
    return 0;
}
