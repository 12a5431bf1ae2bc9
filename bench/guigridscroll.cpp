// The customer page's grid on a group of 1,000,000 customers, offscreen: opens the page, then
// scrolls page by page from the first row to the last, painting each step, and back to the
// top. Prints the time to open, the time to reach the last row, and the peak resident memory
// of the process (VmHWM), which must stay under 250 MB.
//
//   bench_guigridscroll [DIR] [COUNT]
//       DIR: a data folder made by bench/make-customers-db (account "demo"); without it a
//       temporary one with COUNT customers (default 1000000) is made first.

#include "CustomerData.h"

#include "gui/customers/CustomerListModel.h"
#include "gui/customers/FrmCustomer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const long long count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    if (argc <= 1) {
        TDataModule1 dm(dir);
        const TBenchCustomers made = MakeBenchCustomers(dm, QStringLiteral("demo"), count);
        if (!made.Error.isEmpty()) {
            std::fprintf(stderr, "cannot write the customers: %s\n", qPrintable(made.Error));
            return 1;
        }
    }
    TDataModule1 dm(dir);
    {
        Statement q(dm.Db(), QStringLiteral("select ID from SysUserInfo where UserName='demo'"));
        if (!q.step()) {
            std::fprintf(stderr, "%s holds no customers of the account \"demo\"\n", qPrintable(dir));
            return 1;
        }
        dm.UserId = int(q.columnInt(0));
    }
    std::printf("before the page: %.0f MB resident\n", MemoryMb("VmRSS:"));

    QElapsedTimer timer;
    timer.start();
    auto page = std::make_unique<TFrmCustomer>(dm);
    page->resize(1200, 900);
    page->show();
    page->InitDatas();
    QApplication::processEvents();
    // The page's grid (its dialogs have grids of the same name).
    QTableView *grid = nullptr;
    for (QTableView *view : page->findChildren<QTableView *>(QStringLiteral("DBGridEh1")))
        if (view->model() == page->ListModel())
            grid = view;
    std::printf("first rows of the group shown in %.0f ms\n", double(timer.elapsed()));
    // The group is counted on a worker; the grid has all its rows once the count is in.
    while (page->ListModel()->Total() < 0 && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const int rows = page->ListModel()->rowCount();
    std::printf("opened a group of %d customers in %.0f ms, %.0f MB resident\n", rows, double(timer.elapsed()),
                MemoryMb("VmRSS:"));

    QScrollBar *bar = grid->verticalScrollBar();
    // The view lays itself out from the event loop.
    for (QElapsedTimer wait; bar->maximum() == 0 && (wait.isValid() || (wait.start(), true)) && wait.elapsed() < 10000;)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("scroll bar: 0..%d, page %d (header %d sections, viewport %d px, visible %d)\n", bar->maximum(),
                bar->pageStep(), int(grid->verticalHeader()->count()), grid->viewport()->height(), int(grid->isVisible()));
    timer.restart();
    long long steps = 0;
    for (int value = 0; value < bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        grid->viewport()->repaint();
        ++steps;
    }
    bar->setValue(bar->maximum());
    grid->viewport()->repaint();
    const TCustomerListModel *model = page->ListModel();
    const QString last = model->index(rows - 1, model->ColumnOf(QStringLiteral("MobileNumber"))).data().toString();
    std::printf("scrolled to the last row in %.1f s, %lld steps (last row's number %s)\n",
                double(timer.elapsed()) / 1000.0, steps, qPrintable(last));
    timer.restart();
    for (int value = bar->maximum(); value > 0; value -= bar->pageStep() * 20) {
        bar->setValue(value);
        grid->viewport()->repaint();
    }
    std::printf("back to the top in %.1f s\n", double(timer.elapsed()) / 1000.0);
    std::printf("rows held by the model: %d\n", page->ListModel()->HeldRows());
    std::printf("peak resident memory: %.0f MB (limit 250 MB)\n", MemoryMb("VmHWM:"));
    return MemoryMb("VmHWM:") <= 250 ? 0 : 1;
}
