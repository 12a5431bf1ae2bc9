// System parameters: named text values in SystemParams, shared by every account on the computer.

#include "core/db/DataModule.h"

#include <QRegularExpression>

namespace {
// A parameter's text as a decimal integer; `defval` for an empty text or any other text.
int IntOr(const QString &text, int defval)
{
    if (text.isEmpty())
        return defval;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defval;
}
} // namespace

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
    return IntOr(GetSystemParam(paramname, QString()), defval);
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

QString TDataModule1::CachedParam(const QString &paramname, const QString &defval) const
{
    const auto it = m_cachedParams.constFind(paramname);
    return it == m_cachedParams.constEnd() ? defval : *it;
}

int TDataModule1::CachedParamInt(const QString &paramname, int defval) const
{
    return IntOr(CachedParam(paramname, QString()), defval);
}

void TDataModule1::LoadCachedParams()
{
    // Every row as it is now; a row with an empty or null value reads as the empty text.
    m_cachedParams.clear();
    if (IsOpen()) {
        Statement q(*m_db, QStringLiteral("select ParamName,ParamValue from SystemParams"));
        while (q.step()) {
            const QString value = q.columnText(1);
            m_cachedParams.insert(q.columnText(0), value.isNull() ? QStringLiteral("") : value);
        }
    }
    m_companyPhone = CachedParam(QStringLiteral("CompanyPhone"), QString());
    m_companyWebSite = CachedParam(QStringLiteral("CompanyWebSite"), QString());
    m_companyCopyRight = CachedParam(QStringLiteral("CompanyCopyRight"), QString());

    // The text becomes one entry per line; a final line break adds no empty entry.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString qqs = CachedParam(QStringLiteral("ServiceQQs"), QString());
    m_serviceQQs = qqs.isEmpty() ? QStringList() : qqs.split(lineBreak);
    if (!m_serviceQQs.isEmpty() && m_serviceQQs.constLast().isEmpty())
        m_serviceQQs.removeLast();
}
