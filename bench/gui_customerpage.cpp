// The work of signing in on a large data folder, and the customer page's group clicks, offscreen
// with the real widgets: the customer page opened with its first group (as at sign-in) until its
// grid is painted, the reminder page filled, then clicks on the big group, the group of one and
// an empty group, each until the grid is painted, and the time until the big group's count
// shows in the record count. Medians of several runs.
//
//   bench_gui_customerpage DIR [runs]
//       DIR: a data folder made by bench/make-customers-db (account "demo"); runs default 5.

#include "gui/customers/CustomerListModel.h"
#include "core/customers/CustomerType.h"
#include "gui/customers/FrmCustomer.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/gateway/SmsInterface.h"
#include "gui/reminders/FrmPrompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

double MedianMs(int runs, const std::function<double()> &run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(run());
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double Ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The page's own control (its dialogs have controls of the same names).
template <class T> T *Own(QWidget &page, const char *name)
{
    for (T *w : page.findChildren<T *>(QString::fromLatin1(name)))
        if (w->window() == page.window())
            return w;
    return nullptr;
}

QTableView *Grid(TFrmCustomer &page)
{
    return Own<QTableView>(page, "DBGridEh1");
}

QTreeWidgetItem *Group(QTreeWidget *tree, const QString &title)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_gui_customerpage DIR [runs]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QElapsedTimer timer;
    timer.start();
    TDataModule1 dm(dir);
    if (!dm.IsOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("data module opened in %.0f ms\n", Ms(timer));
    qint64 customers = 0;
    {
        Statement q(dm.Db(), QStringLiteral("select ID from SysUserInfo where UserName='demo'"));
        if (!q.step()) {
            std::fprintf(stderr, "%s holds no customers of the account \"demo\"\n", qPrintable(dir));
            return 1;
        }
        dm.UserId = int(q.columnInt(0));
        Statement c(dm.Db(), QStringLiteral("select max(ID) from CustomerInfo"));
        customers = c.step() ? c.columnInt(0) : 0;
    }
    const QString emptyTitle = QStringLiteral("空分组");
    if (!TCustomerType::LoadTypes(dm).isEmpty()) {
        bool hasEmpty = false;
        for (const auto &type : TCustomerType::LoadTypes(dm))
            hasEmpty = hasEmpty || type.Title == emptyTitle;
        if (!hasEmpty)
            TCustomerType::AddType(dm, 0, emptyTitle);
    }
    std::printf("about %lld customers stored\n", customers);

    // Sign-in: the customer page lists the first group, the reminder page counts.
    TSmsInterface sms;
    std::unique_ptr<TFrmCustomer> page;
    QTableView *grid = nullptr;
    const double signInCustomers = MedianMs(runs, [&] {
        page.reset();
        QElapsedTimer t;
        t.start();
        page = std::make_unique<TFrmCustomer>(dm);
        page->resize(1200, 900);
        page->show();
        page->InitDatas();
        grid = Grid(*page);
        grid->viewport()->repaint();
        return Ms(t);
    });
    std::unique_ptr<TFrmPrompt> prompt;
    const double signInReminders = MedianMs(runs, [&] {
        prompt.reset();
        QElapsedTimer t;
        t.start();
        prompt = std::make_unique<TFrmPrompt>(dm, sms);
        prompt->resize(900, 700);
        prompt->show();
        prompt->InitDatas();
        prompt->repaint();
        return Ms(t);
    });
    std::printf("sign-in: customer page with its first group painted  %8.1f ms\n", signInCustomers);
    std::printf("sign-in: reminder page filled and painted            %8.1f ms\n", signInReminders);

    auto *tree = Own<QTreeWidget>(*page, "treeCustomerType");
    auto *label = Own<QLabel>(*page, "lblRecordCount");
    QTreeWidgetItem *big = tree->topLevelItem(0);
    QTreeWidgetItem *single = Group(tree, QStringLiteral("单个客户"));
    QTreeWidgetItem *empty = Group(tree, emptyTitle);
    if (!big || !single || !empty) {
        std::fprintf(stderr, "the groups are missing\n");
        return 1;
    }
    double countMs = 0;
    const auto click = [&](QTreeWidgetItem *group, bool waitForCount) {
        // From another group, so that the click opens this one.
        tree->setCurrentItem(group == single ? empty : single);
        QApplication::processEvents();
        tree->scrollToItem(group);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
        grid->viewport()->repaint();
        const double painted = Ms(t);
        if (waitForCount) {
            while (!label->text().startsWith(QStringLiteral("共")) && t.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            countMs = Ms(t);
        }
        return painted;
    };
    std::vector<double> counts;
    const double openBig = MedianMs(runs, [&] {
        const double ms = click(big, true);
        counts.push_back(countMs);
        return ms;
    });
    std::sort(counts.begin(), counts.end());
    std::printf("click the big group, first rows painted              %8.1f ms (%d rows listed)\n", openBig,
                page->ListModel()->rowCount());
    std::printf("  its count shown (%s) after                  %8.1f ms\n", qPrintable(label->text()),
                counts[counts.size() / 2]);
    std::printf("click the group of one, painted                      %8.1f ms\n",
                MedianMs(runs, [&] { return click(single, false); }));
    std::printf("click an empty group, painted                        %8.1f ms\n",
                MedianMs(runs, [&] { return click(empty, false); }));
    return 0;
}
