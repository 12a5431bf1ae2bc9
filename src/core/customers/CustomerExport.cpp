#include "CustomerExport.h"

#include "customers/CustomerQuery.h"
#include "customers/CustomerStore.h"
#include "customers/CustomerType.h"
#include "customers/FieldDefines.h"
#include "db/DataModule.h"
#include "db/Database.h"
#include "office/XlsxWriter.h"

#include <QSaveFile>

#include <memory>

namespace {

// Customers read from the database per query; keeps memory flat for any size of group.
constexpr int kFetchChunk = 2000;

/// Where the rows go: a text file or a workbook.
class TSink
{
public:
    virtual ~TSink() = default;
    virtual bool Open(const QString &path) = 0;
    virtual bool BeginPart(const QString &sheetName, const QStringList &titles) = 0;
    virtual bool Row(const QStringList &values) = 0;
    virtual bool Finish() = 0;
    QString Error;
};

class TTextSink final : public TSink
{
public:
    bool Open(const QString &path) override
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly)) {
            Error = m_file.errorString();
            return false;
        }
        return m_file.write("\xEF\xBB\xBF") == 3;
    }
    // One title line for the whole file; the groups' lines follow one another.
    bool BeginPart(const QString &, const QStringList &titles) override
    {
        if (m_titled)
            return true;
        m_titled = true;
        return Row(titles);
    }
    bool Row(const QStringList &values) override
    {
        const QByteArray line = values.join(QChar(9)).toUtf8() + "\r\n";
        return m_file.write(line) == line.size();
    }
    bool Finish() override
    {
        if (!m_file.commit()) {
            Error = m_file.errorString();
            return false;
        }
        return true;
    }

private:
    QSaveFile m_file;
    bool m_titled = false;
};

class TXlsxSink final : public TSink
{
public:
    bool Open(const QString &path) override { return m_book.Open(path) || Fail(); }
    bool BeginPart(const QString &sheetName, const QStringList &titles) override
    {
        if (m_book.AddSheet(sheetName).isEmpty())
            return Fail();
        m_row = 0;
        return Row(titles);
    }
    bool Row(const QStringList &values) override
    {
        for (int col = 0; col < values.size(); ++col) {
            if (!m_book.WriteText(m_row, col, values.at(col)))
                return Fail();
        }
        ++m_row;
        return true;
    }
    bool Finish() override { return m_book.Close() || Fail(); }

private:
    bool Fail()
    {
        Error = m_book.LastError();
        return false;
    }

    TXlsxWriter m_book;
    int m_row = 0;
};

} // namespace

TCustomerExport::TCustomerExport(TDataModule1 &dm) : m_dm(dm) {}

QList<TExportColumn> TCustomerExport::StandardColumns(TExportFormat format)
{
    // The letter column comes from this fixed pair, never from outside.
    const QString letter =
        format == TExportFormat::Text ? QStringLiteral("StdTextColumn") : QStringLiteral("StdExcelColumn");
    QList<TExportColumn> columns;
    Statement q(m_dm.Db(), QStringLiteral("select Title,FieldName from FieldDefines where %1<>''"
                                          " and TableName='CustomerInfo' and UserId=? order by %1")
                               .arg(letter));
    q.bind(1, m_dm.UserId);
    while (q.step())
        columns.append({q.columnText(1), q.columnText(0)});
    if (!q.ok()) {
        m_error = q.errorText();
        return {};
    }
    return columns;
}

QList<TExportGroup> TCustomerExport::AllGroups()
{
    QList<TExportGroup> groups;
    for (const TCustomerTypeInfo &type : TCustomerType::LoadTypes(m_dm))
        groups.append({type.ID, type.Title});
    return groups;
}

bool TCustomerExport::ExportGroups(const QList<TExportGroup> &groups, const QList<TExportColumn> &columns,
                                   const QString &path, TExportFormat format, const TProgress &progress)
{
    QList<TCustomerQuery> queries;
    for (const TExportGroup &group : groups)
        queries.append(TCustomerQuery::Group(m_dm.UserId, group.ID));
    QList<TPart> parts;
    for (int i = 0; i < groups.size(); ++i)
        parts.append({groups.at(i).Title, &queries.at(i)});
    return Export(parts, columns, path, format, progress);
}

bool TCustomerExport::ExportQuery(const TCustomerQuery &query, const QList<TExportColumn> &columns, const QString &path,
                                  TExportFormat format, const TProgress &progress)
{
    return Export({{QString(), &query}}, columns, path, format, progress);
}

bool TCustomerExport::Export(const QList<TPart> &parts, const QList<TExportColumn> &columns, const QString &path,
                             TExportFormat format, const TProgress &progress)
{
    m_cancelled = false;
    m_error.clear();
    // Positions of the wanted columns among the store's values.
    QStringList titles;
    QList<qsizetype> positions;
    for (const TExportColumn &column : columns) {
        const qsizetype position = TCustomerStore::Columns().indexOf(column.FieldName);
        if (!IsCustomerFieldName(column.FieldName) || position < 0)
            continue;
        titles << column.Title;
        positions << position;
    }
    TCustomerStore store(m_dm);
    qint64 total = 0;
    for (const TPart &part : parts) {
        const qint64 count = store.Count(*part.Query);
        if (count < 0) {
            m_error = store.LastError();
            return false;
        }
        total += count;
    }

    std::unique_ptr<TSink> sink;
    if (format == TExportFormat::Text)
        sink = std::make_unique<TTextSink>();
    else
        sink = std::make_unique<TXlsxSink>();
    if (!sink->Open(path)) {
        m_error = sink->Error;
        return false;
    }
    qint64 done = 0;
    QList<TCustomerRow> rows;
    QStringList values;
    for (const TPart &part : parts) {
        if (!sink->BeginPart(part.SheetName, titles)) {
            m_error = sink->Error;
            return false;
        }
        qint64 after = 0;
        do {
            // A failed read fails the whole export: a file missing customers must not look
            // complete.
            if (!store.Fetch(*part.Query, after, kFetchChunk, rows)) {
                m_error = store.LastError();
                return false;
            }
            for (const TCustomerRow &row : std::as_const(rows)) {
                after = row.ID;
                values.clear();
                for (const qsizetype position : std::as_const(positions))
                    values << row.Values.value(position);
                if (!sink->Row(values)) {
                    m_error = sink->Error;
                    return false;
                }
            }
            done += rows.size();
            if (progress && !progress(done, total)) {
                m_cancelled = true;
                return false;
            }
        } while (rows.size() == kFetchChunk);
    }
    if (!sink->Finish()) {
        m_error = sink->Error;
        return false;
    }
    return true;
}
