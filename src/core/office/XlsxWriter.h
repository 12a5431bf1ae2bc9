#pragma once

#include <QString>
#include <QStringList>

#include <string>

struct lxw_workbook;
struct lxw_worksheet;

/// Writes an .xlsx workbook of text cells over libxlsxwriter in constant-memory mode: rows go
/// straight to disk, so a million rows cost a few megabytes. The workbook is written to a
/// temporary file beside `path` and renamed over it only when Close() succeeds; an existing
/// file is never left half-written.
///
/// Rows of a sheet must be written in ascending order (cells within a row in any order).
class TXlsxWriter final
{
public:
    TXlsxWriter() = default;
    ~TXlsxWriter(); // discards an unfinished workbook
    Q_DISABLE_COPY_MOVE(TXlsxWriter)

    bool Open(const QString &path);
    /// Adds a sheet and makes it the one written to. The name is made acceptable to the suites
    /// (SheetNameFor); an empty name gives "Sheet" + its number. Returns the name used, empty
    /// on failure.
    QString AddSheet(const QString &name = {});
    /// Writes one text cell of the current sheet. Text longer than a cell can hold (32,767
    /// characters) is cut there. False when no sheet is open or `row` is before the last row
    /// written.
    bool WriteText(int row, int col, const QString &text);
    /// Writes one number cell of the current sheet, under the same rules as WriteText.
    bool WriteNumber(int row, int col, double value);
    /// Finishes the file and moves it into place. False with LastError() when it fails; the
    /// target file is then untouched.
    bool Close();
    /// Drops the workbook without touching the target file.
    void Discard();
    QString LastError() const { return m_error; }

    /// A sheet name the suites accept, unique among `taken` (compared without case): the
    /// characters []:*?/\ become "_", leading and trailing apostrophes go, at most 31
    /// characters, and a clash gets "(2)", "(3)", … appended.
    static QString SheetNameFor(const QString &wanted, const QStringList &taken);

private:
    bool StartCell(int row, int col);

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QString m_path;
    QString m_tempPath;
    QStringList m_names;
    int m_lastRow = 0;
    std::string m_utf8;
    QString m_error;
};
