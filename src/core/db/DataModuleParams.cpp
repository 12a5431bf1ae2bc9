// System parameters: named text values in SystemParams, shared by every account on the computer.

#include "core/db/DataModule.h"

#include <QRegularExpression>

QString TDataModule1::ReadParam(Database &db, const QString &paramname, const QString &defval)
{
    Statement q(db, QStringLiteral("select ParamValue from SystemParams where ParamName=?"));
    if (!q.bind(1, paramname) || !q.step())
        return defval;
    // A row with an empty or null value reads as the empty text, not as the default.
    const QString value = q.columnText(0);
    return value.isNull() ? QStringLiteral("") : value;
}

bool TDataModule1::WriteParam(Database &db, const QString &paramname, const QString &paramval)
{
    Statement find(db, QStringLiteral("select 1 from SystemParams where ParamName=?"));
    if (!find.bind(1, paramname))
        return false;
    const bool exists = find.step();
    if (!find.ok())
        return false;
    Statement write(db, exists ? QStringLiteral("update SystemParams set ParamValue=? where ParamName=?")
                               : QStringLiteral("insert into SystemParams (ParamValue,ParamName) values(?,?)"));
    return write.bind(1, paramval) && write.bind(2, paramname) && write.exec();
}

QString TDataModule1::GetSystemParam(const QString &paramname, const QString &defval)
{
    return ReadParam(*m_db, paramname, defval);
}

QString TDataModule1::GetSystemParamStr(const QString &paramname, const QString &defval)
{
    return GetSystemParam(paramname, defval);
}

int TDataModule1::GetSystemParamInt(const QString &paramname, int defval)
{
    const QString text = GetSystemParam(paramname, QString());
    if (text.isEmpty())
        return defval;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defval;
}

void TDataModule1::SetSystemParam(const QString &paramname, const QString &paramval)
{
    WriteParam(*m_db, paramname, paramval);
}

QString TDataModule1::GetServerIp()
{
    return GetSystemParam(QStringLiteral("ServerIp"), QString());
}

void TDataModule1::SetServerIp(const QString &value)
{
    SetSystemParam(QStringLiteral("ServerIp"), value);
}

QString TDataModule1::GetUrlPath()
{
    return GetSystemParam(QStringLiteral("HttpProtocol"), QString()) + GetServerIp() + QStringLiteral("/");
}

void TDataModule1::LoadCachedParams()
{
    // The two batch-send paths' parameters are named without the "S" of "SMS".
    const TGatewayPaths defaults;
    m_paths.Func_BatchSendSMSNormal = GetSystemParam(QStringLiteral("Func_BatchSendSMNormal"), defaults.Func_BatchSendSMSNormal);
    m_paths.Func_BatchSendSMSVar = GetSystemParam(QStringLiteral("Func_BatchSendSMVar"), defaults.Func_BatchSendSMSVar);
    m_paths.Func_QueryBalance = GetSystemParam(QStringLiteral("Func_QueryBalance"), defaults.Func_QueryBalance);
    m_paths.Func_ChangePswd = GetSystemParam(QStringLiteral("Func_ChangePswd"), defaults.Func_ChangePswd);
    m_paths.Func_QueryReport = GetSystemParam(QStringLiteral("Func_QueryReport"), defaults.Func_QueryReport);
    m_paths.Func_QueryReply = GetSystemParam(QStringLiteral("Func_QueryReply"), defaults.Func_QueryReply);
    m_paths.Func_AgentUserManage = GetSystemParam(QStringLiteral("Func_AgentUserManage"), defaults.Func_AgentUserManage);
    m_paths.Func_AgentRecharge = GetSystemParam(QStringLiteral("Func_AgentRecharge"), defaults.Func_AgentRecharge);
    m_paths.Func_QueryAgentReport =
        GetSystemParam(QStringLiteral("Func_QueryAgentReport"), defaults.Func_QueryAgentReport);
    m_companyPhone = GetSystemParam(QStringLiteral("CompanyPhone"), QString());
    m_companyWebSite = GetSystemParam(QStringLiteral("CompanyWebSite"), QString());
    m_companyCopyRight = GetSystemParam(QStringLiteral("CompanyCopyRight"), QString());

    // The text becomes one entry per line; a final line break adds no empty entry.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString qqs = GetSystemParam(QStringLiteral("ServiceQQs"), QString());
    m_serviceQQs = qqs.isEmpty() ? QStringList() : qqs.split(lineBreak);
    if (!m_serviceQQs.isEmpty() && m_serviceQQs.constLast().isEmpty())
        m_serviceQQs.removeLast();

    m_smsOneWordCount = GetSystemParamInt(QStringLiteral("SmsOneWordCount"), 70);
    m_smsMultiWordCount = GetSystemParamInt(QStringLiteral("SmsMultiWordCount"), 67);
    m_smsSendNumberCountNormal = GetSystemParamInt(QStringLiteral("SmsSendNumberCountNormal"), 50000);
    m_smsSendNumberCountVar = GetSystemParamInt(QStringLiteral("SmsSendNumberCountVar"), 1000);
}
