#include "SendCommands.h"

#include "CliOutput.h"

#include "app/Clock.h"
#include "app/DateText.h"
#include "app/SignIn.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"
#include "sending/NumberPaste.h"
#include "sending/SendBatches.h"
#include "sending/VarWorkbook.h"
#include "util/MobileNoFilter.h"
#include "util/TarnTextReader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

int Refuse(const QString &text, int status = 1)
{
    Err() << text << Qt::endl;
    return status;
}

/// Every number of the file and of the comma list, each once, in the order met.
bool CollectNumbers(const TCliSendOptions &o, QStringList &numbers, QString &error)
{
    TMobileNoSet taken;
    if (!o.NumbersFile.isEmpty()) {
        TTarnTextReader reader(o.NumbersFile);
        if (!reader.Open()) {
            error = QStringLiteral("无法打开文件！") + QLatin1Char(' ') + o.NumbersFile;
            return false;
        }
        bool isend = false;
        while (!isend)
            TMobileNoFilter::Filter(reader.ReadLine(isend), numbers, taken);
    }
    if (!o.To.isEmpty())
        TMobileNoFilter::Filter(o.To, numbers, taken);
    return true;
}

} // namespace

int RunSendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliSendOptions &o)
{
    QDateTime timer;
    if (!o.At.isEmpty()) {
        timer = DateTimeFromText(o.At);
        if (!timer.isValid())
            return Refuse(QStringLiteral("--at needs a time as \"yyyy-MM-dd HH:mm:ss\""), 2);
    }

    // The page's checks, in the page's order.
    QStringList numbers;
    TVarWorkbookLoad load;
    if (o.Variable) {
        load = LoadVarWorkbook(dm, o.Workbook);
        if (load.Result != TVarWorkbookLoad::Status::Ok)
            return Refuse(load.Message());
        if (load.Rows == 0)
            return Refuse(QStringLiteral("请设置接收短信的手机号码！"));
    } else {
        QString error;
        if (!CollectNumbers(o, numbers, error))
            return Refuse(error);
        if (numbers.isEmpty())
            return Refuse(QStringLiteral("请设置接收短信的手机号码！"));
    }
    const QString text = TrimSmsText(o.Text);
    if (text.isEmpty())
        return Refuse(QStringLiteral("请输入短信内容！"));
    if (o.Product < 0 || o.Product >= sms.Products().size())
        return Refuse(QStringLiteral("请选择产品！"));
    if (timer.isValid() && timer < TClock::Now())
        return Refuse(QStringLiteral("设置的定时发送时间无效！"));
    if (o.Survey && o.SurveyKeywords.trimmed().isEmpty())
        return Refuse(QStringLiteral("请设置调查短信回复关键字！"));

    // Sign the account in locally, so the send shows in its history.
    const QString dbError = SignInLocalUserKeepingChoice(dm, o.Account, o.Password);
    if (!dbError.isEmpty())
        return Refuse(QStringLiteral("操作数据库出错>>") + dbError);

    const QString balance = sms.QueryBalance();
    if (!balance.isEmpty())
        return Refuse(QStringLiteral("无法获取短信余量>>") + balance);

    TSendJob job;
    job.IsVar = o.Variable;
    int changed = 0;
    if (o.Variable) {
        job.Units = dm.CalVarSmsCostCount(text, QStringLiteral("tmpCustomerExcel"), load.Variables, job.Batches,
                                          job.ToCount, &changed);
        job.BatchSize = dm.SmsSendNumberCountVar();
        job.Msg = TDataModule1::MakeVarSmsSendNote(text, load.Variables);
    } else {
        job.Units = dm.CalNormalSmsCostCount(text, numbers, job.Batches, job.ToCount);
        job.BatchSize = dm.SmsSendNumberCountNormal();
        job.Msg = text;
    }
    if (sms.GetSmsRemainCount(o.Product) < job.Units)
        return Refuse(QStringLiteral("短信余量不足！"));
    if (changed > 0)
        Err() << QStringLiteral("有%1个变量值含有逗号或分号，已改为全角的“，”和“；”。").arg(changed) << Qt::endl;

    const QString sendType = o.Survey ? QStringLiteral("3") : (o.Variable ? QStringLiteral("2") : QStringLiteral("1"));
    const QString timerText = timer.isValid() ? DateTimeToText(timer) : QString();
    job.RecordId = dm.SaveSmsRecord(sendType, text, job.Units, o.SurveyKeywords, timerText);
    if (job.RecordId == 0)
        return Refuse(QStringLiteral("保存短信记录失败！"));
    job.SendTime = timer.isValid() ? timer.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
    const int product = o.Product;
    job.ProductIndex = [product] { return product; };

    TSendBatches engine(dm, sms);
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&engine, &TSendBatches::Progress, &engine, [](int index, int count, int sent) {
        if (index < count)
            Err() << QStringLiteral("正在发送第%1/%2批，已成功%3条").arg(index + 1).arg(count).arg(sent) << Qt::endl;
    });
    QObject::connect(&engine, &TSendBatches::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    if (!engine.Start(std::move(job)))
        return Refuse(TSendBatches::BusyText());
    loop.exec();

    if (!result.Error.isEmpty())
        Err() << QStringLiteral("发送短信失败>>") << result.Error << Qt::endl;
    if (!result.DetailsSaved)
        Err() << QStringLiteral("保存短信详细记录失败！") << Qt::endl;
    sms.QueryBalance();
    if (o.Json) {
        Out() << QJsonDocument(QJsonObject{{QStringLiteral("record"), double(result.RecordId)},
                                           {QStringLiteral("submitted"), result.Units},
                                           {QStringLiteral("success"), result.Sent},
                                           {QStringLiteral("failed"), result.Units - result.Sent},
                                           {QStringLiteral("error"), result.Error}})
                     .toJson(QJsonDocument::Indented);
    } else {
        Out() << QStringLiteral("发送完成！共提交%1条，成功%2条，失败%3条。")
                     .arg(result.Units)
                     .arg(result.Sent)
                     .arg(result.Units - result.Sent)
              << Qt::endl;
    }
    Out().flush();
    return result.Error.isEmpty() && result.DetailsSaved ? 0 : 1;
}
