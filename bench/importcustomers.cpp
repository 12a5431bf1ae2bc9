// Memory of the customer import dialog: imports a standard workbook of ROWS customers IMPORTS
// times through the real dialog (offscreen), as a user would with the dialog the program keeps
// for its whole run, and prints the resident memory before, the peak during each import and
// the memory after each import. Target: peak <= 250 MB for 200,000 rows, and memory after an
// import back near where it started.
//   bench_importcustomers [ROWS] [IMPORTS]
#include "core/customers/CustomerType.h"
#include "core/customers/DefaultFieldDefines.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/office/XlsxWriter.h"
#include "gui/widgets/MessageService.h"
#include "gui/customers/DlgImportCustomer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// Takes the place of the program's message boxes so the dialog never waits on a user: every
// message is kept in last, each one that is not Info also goes to stderr, and Show returns true
// for every kind.
class TQuietMessages final : public TMessageService
{
public:
    bool Show(Kind kind, const QString &msg) override
    {
        last = msg;
        if (kind != Kind::Info)
            std::fprintf(stderr, "message: %s\n", qPrintable(msg));
        return true;
    }
    // The most recent message, printed when an import does not end, so the reason can be seen.
    QString last;
};

// Resident memory now and its peak, in MB (Linux).
double StatusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon is added here, so a key such as "VmHWM" matches only its own line; a line "VmHWM:
    // 204800 kB" yields 204800 / 1024 = 200 MB.
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak from the current resident memory.
void ResetPeak()
{
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size; if the file
    // cannot be opened, the peak keeps counting from the start of the process.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

bool WriteWorkbook(const QString &path, int rows)
{
    TXlsxWriter w;
    if (!w.Open(path) || w.AddSheet(QStringLiteral("客户资料")).isEmpty())
        return false;
    const QStringList titles = {QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("称呼"),
                                QStringLiteral("工作单位"), QStringLiteral("固定电话"), QStringLiteral("QQ"),
                                QStringLiteral("生日"),     QStringLiteral("地址"),     QStringLiteral("备注")};
    for (int c = 0; c < titles.size(); ++c)
        w.WriteText(0, c, titles.at(c));
    // Row 0 holds the titles, so customers fill rows 1..rows; r = 42 gives the number 13900000042,
    // which stays eleven digits up to r = 99,999,999.
    for (int r = 1; r <= rows; ++r) {
        const QString n = QString::number(r);
        w.WriteText(r, 0, QStringLiteral("139") + n.rightJustified(8, u'0'));
        w.WriteText(r, 1, QStringLiteral("客户") + n);
        w.WriteText(r, 2, QStringLiteral("先生"));
        w.WriteText(r, 3, QStringLiteral("北京星辰科技有限公司"));
        w.WriteText(r, 4, QStringLiteral("010-") + n.rightJustified(8, u'0'));
        w.WriteText(r, 5, n);
        w.WriteText(r, 6, QStringLiteral("1990-05-01"));
        w.WriteText(r, 7, QStringLiteral("北京市朝阳区建国路") + n + QStringLiteral("号"));
        w.WriteText(r, 8, QStringLiteral("老客户"));
    }
    return w.Close();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int imports = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("customers.xlsx"));
    if (!WriteWorkbook(book, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(book));
        return 1;
    }
    TQuietMessages messages;
    TMessageService::Install(&messages);
    TDataModule1 dm(dir.path());
    if (!dm.IsOpen()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(dm.LastError()));
        return 1;
    }
    // The account id is fixed before the custom fields are made, and the customers go into the
    // first loaded customer type.
    dm.UserId = 1;
    CreateCustomFields(dm);
    const qint64 group = TCustomerType::LoadTypes(dm).value(0).ID;

    // One dialog serves every import, as the program keeps one for its whole run, so memory it
    // holds between imports shows in the after figure.
    TDlgImportCustomer dlg(dm);
    std::printf("rows=%d before=%.0fMB\n", rows, StatusMb("VmRSS"));
    for (int i = 1; i <= imports; ++i) {
        // Emptying the table first means each import stores the same rows, and the stored count
        // can be compared between rounds.
        Statement(dm.Db(), QStringLiteral("delete from CustomerInfo")).exec();
        // Without this reset the printed peak would be the highest of all imports so far, not this
        // one's.
        ResetPeak();
        QElapsedTimer timer;
        timer.start();
        dlg.TypeId = group;
        dlg.show();
        dlg.findChild<QRadioButton *>(QStringLiteral("optExcel"))->click();
        dlg.SelectFile(book);
        auto *lines = dlg.findChild<QLabel *>(QStringLiteral("lblLines"));
        auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("btnOK"));
        // The workbook is read before OK is enabled and the line count appears; the wait gives up
        // after 600000 ms, ten minutes.
        if (!QTest::qWaitFor([&] { return !lines->text().isEmpty() && ok->isEnabled(); }, 600000)) {
            std::fprintf(stderr, "the workbook did not open\n");
            return 1;
        }
        ok->click();
        // The dialog hides itself when the import ends; on timeout the last message tells what
        // stopped it.
        if (!QTest::qWaitFor([&] { return !dlg.isVisible(); }, 600000)) {
            std::fprintf(stderr, "the import did not end: %s\n", qPrintable(messages.last));
            return 1;
        }
        const qint64 ms = timer.elapsed();
        // Queued events run after the timing is taken, so they count toward the after memory but
        // not the time.
        QCoreApplication::processEvents();
        std::printf("import %d: %lld ms, peak=%.0fMB after=%.0fMB stored=%lld\n", i, static_cast<long long>(ms),
                    StatusMb("VmHWM"), StatusMb("VmRSS"),
                    static_cast<long long>(
                        [&] {
                            Statement q(dm.Db(), QStringLiteral("select count(*) from CustomerInfo"));
                            return q.step() ? q.columnInt(0) : -1;
                        }()));
        std::fflush(stdout);
    }
    // Uninstalled before messages is destroyed at the end of main.
    TMessageService::Install(nullptr);
    return 0;
}
