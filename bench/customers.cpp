// The customer page's and the reminder page's statements on a large database, without the
// indexes (as a file made before they existed) and with them: opening a group of one customer
// and the big group (its first chunk; the count of the big group, which runs on a worker
// connection while the grid shows its rows), a one-row import into the big group (its
// de-duplication included), the reminder page's figures, and the details of one send. Prints
// the query plans of the same statements.
//
//   bench_customers [COUNT] [runs]      (default 400000 customers, 5 runs; median of the runs)

#include "CustomerData.h"

#include "core/customers/CustomerImport.h"
#include "core/customers/CustomerQuery.h"
#include "core/customers/CustomerStore.h"
#include "core/db/RecordRows.h"
#include "core/reminders/PromptStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const char *const kIndexes[] = {"Idx_CustomerType", "Idx_CustomerTypeMobile", "Idx_SmsRecordDetailsOwnState",
                                "Idx_CustomerDay_Birthday"};

double MedianMs(int runs, const std::function<void()> &run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Plan(Database &db, const char *what, const QString &sql)
{
    Statement q(db, QStringLiteral("explain query plan ") + sql);
    std::printf("  %s\n", what);
    while (q.step())
        std::printf("    %s\n", qPrintable(q.columnText(3)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long long count = argc > 1 ? std::atoll(argv[1]) : 400000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm = std::make_unique<TDataModule1>(dir.path());
    const TBenchCustomers made = MakeBenchCustomers(*dm, QStringLiteral("bench"), count);
    if (!made.Error.isEmpty()) {
        std::fprintf(stderr, "cannot write the customers: %s\n", qPrintable(made.Error));
        return 1;
    }
    {
        // One send of 20,000 recipients among 50 sends, for the details page.
        Database &db = dm->Db();
        Transaction tx(db);
        Statement q(db, QStringLiteral("insert into SmsRecordDetails (RecordId,MobileNumber) values(?,?)"));
        for (int i = 0; i < 1000000; ++i) {
            q.bind(1, i % 50 + 1);
            q.bind(2, QString::number(13000000000LL + i));
            q.exec();
        }
        tx.commit();
    }
    const int userId = dm->UserId;
    std::printf("%lld customers in one group, 1 in another; 1,000,000 send details in 50 sends\n", count);

    for (const bool indexed : {false, true}) {
        if (indexed) {
            // A restart creates the missing indexes, as for a user's existing file.
            QElapsedTimer timer;
            timer.start();
            dm = std::make_unique<TDataModule1>(dir.path());
            dm->UserId = userId;
            std::printf("\n== with the indexes (created at the next start in %.0f ms)\n", double(timer.elapsed()));
        } else {
            for (const char *index : kIndexes)
                dm->Db().exec(QStringLiteral("drop index if exists ") + QLatin1String(index));
            std::printf("\n== without the indexes\n");
        }
        TCustomerStore store(*dm);
        // The grid reads a group's first chunk; only a group longer than a chunk is counted,
        // on a worker connection while the rows are shown.
        const auto open = [&](qint64 typeId) {
            const TCustomerQuery query = TCustomerQuery::Group(userId, typeId);
            QList<TCustomerRow> rows;
            store.Fetch(query, 0, 256, rows);
        };
        std::printf("open the one-customer group    %8.1f ms\n", MedianMs(runs, [&] { open(made.Single); }));
        std::printf("open the big group (first 256) %8.1f ms\n", MedianMs(runs, [&] { open(made.Big); }));
        std::printf("count the big group (worker)   %8.1f ms\n", MedianMs(runs, [&] {
                        store.Count(TCustomerQuery::Group(userId, made.Big));
                    }));
        std::printf("reminder page figures          %8.1f ms\n", MedianMs(runs, [&] {
                        TPromptStore prompts(*dm);
                        for (const qint64 id : prompts.PromptFieldIds()) {
                            TCustomPrompt prompt;
                            prompts.LoadPrompt(id, prompt);
                        }
                    }));
        std::printf("one-row import into big group  %8.1f ms\n", MedianMs(runs, [&] {
                        TImportedRows rows;
                        rows.Rows << QStringList{QStringLiteral("13000000001"), QStringLiteral("重复")};
                        rows.Total = 1;
                        TCustomerImportWriter writer(*dm, made.Big,
                                                     {{QStringLiteral("MobileNumber"), 0, false},
                                                      {QStringLiteral("Name"), 1, false}},
                                                     rows);
                        writer.Run();
                    }));
        std::printf("details of one send            %8.1f ms\n", MedianMs(runs, [&] {
                        TRecordRows rows;
                        RecordRowsOf(dm->Db(), 7, QString(), QStringLiteral("State"), rows);
                        Statement q(dm->Db(), QStringLiteral("select MobileNumber from SmsRecordDetails where ") +
                                                  rows.condition + QStringLiteral(" order by ID"));
                        BindValues(q, rows.values);
                        while (q.step()) {
                        }
                    }));
        std::printf("query plans\n");
        Database &db = dm->Db();
        Plan(db, "a group's chunk",
             QStringLiteral("select * from CustomerInfo where (UserId=1 and TypeId=2) and ID>0 order by ID limit 256"));
        Plan(db, "a group's count", QStringLiteral("select count(ID) from CustomerInfo where UserId=1 and TypeId=2"));
        Plan(db, "the import's de-duplication",
             QStringLiteral("delete from CustomerInfo where ID>=400000 and UserId=1 and TypeId=1 and exists "
                            "(select 1 from CustomerInfo o where o.TypeId=1 and o.UserId=1 and "
                            "o.MobileNumber is CustomerInfo.MobileNumber and o.ID<CustomerInfo.ID)"));
        Plan(db, "the customer dialog's number check",
             QStringLiteral("select ID from CustomerInfo where TypeId=1 and MobileNumber='13000000001' and ID<>0"));
        const QString birthday = QStringLiteral("Birthday");
        Plan(db, "a reminder count (today)",
             QStringLiteral("select count(*) from CustomerInfo where UserId=1 and ") + DayKey(birthday) +
                 QStringLiteral("='12-14' and ") + DateIsSetCondition(birthday));
        Plan(db, "a reminder count (month)",
             QStringLiteral("select count(*) from CustomerInfo where UserId=1 and ") + DayKey(birthday) +
                 QStringLiteral(" between '12-01' and '12-31' and ") + DateIsSetCondition(birthday));
        Plan(db, "today's list",
             QStringLiteral("select ID,MobileNumber from CustomerInfo where UserId=1 and ") + DayKey(birthday) +
                 QStringLiteral("='12-14' and ") + DateIsSetCondition(birthday) + QStringLiteral(" order by ID"));
        // As the records page reads a send kept per row (a batched one is read by its id range).
        Plan(db, "a send's details",
             QStringLiteral("select MobileNumber from SmsRecordDetails where RecordId=7 and State IS NOT 4 order by ID"));
    }
    return 0;
}
