/*
 * Tests drive TXlsxWriter through its Open, AddSheet, WriteText and Close or Discard calls, then
 * read the file back with OpenWorkbook to check what actually reached the disk. The fixture gives
 * each test a fresh temporary directory. Entries lists that directory, hidden files included, so a
 * test can assert that Close or Discard leaves no extra file behind. Sheet-name cleanup is checked
 * on its own through the static SheetNameFor, with no file written. On Unix, the mode of a written
 * workbook is compared with the mode of a text file written through QSaveFile.
 */
#include "core/office/XlsxWriter.h"

#include "core/office/OfficeTexts.h"
#include "core/office/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

namespace {

class XlsxWriterTest : public testing::Test
{
protected:
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Hidden files are listed too, so a dot-named file left beside the target would still be
    // counted.
    QStringList Entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // The directory is removed with its contents when the fixture is destroyed, so each test
    // starts with an empty one.
    QTemporaryDir m_dir;
};

// What the customer export writes comes back unchanged through the reader: text that looks
// like a number, a date or a formula stays text; blanks, line breaks, control characters and
// characters outside the basic plane survive.
TEST_F(XlsxWriterTest, TextRoundTripsThroughTheReader)
{
    // Each value probes a different way text gets mangled: digits with leading zeros, a date, a
    // formula, XML-special characters, edge blanks, CR LF and tab, a control character, text
    // shaped like an escape sequence, and a surrogate pair.
    const QString values[] = {
        QStringLiteral("13800138000"),
        QStringLiteral("0123"),
        QStringLiteral("1899-12-30"),
        QStringLiteral("=SUM(A1:A2)"),
        QStringLiteral("O'Brien \"引号\" <&>"),
        QStringLiteral("  前后空格  "),
        QStringLiteral("第一行\r\n第二行\t制表"),
        QStringLiteral("控制\x01字符"),
        QStringLiteral("a_x0041_b"),
        QString::fromUtf8("\xF0\x9F\x98\x80 表情"),
    };
    TXlsxWriter w;
    ASSERT_TRUE(w.Open(Path("out.xlsx")));
    // AddSheet returns the name it actually used; a free name comes back unchanged.
    EXPECT_EQ(w.AddSheet(QStringLiteral("客户资料")), QStringLiteral("客户资料"));
    int row = 0;
    for (const QString &v : values) {
        ASSERT_TRUE(w.WriteText(row, 0, v));
        // Writing column 8 on every row gives the reader a LastCol of 8 to check below.
        ASSERT_TRUE(w.WriteText(row, 8, QString::number(row))); // column I, as the standard layout
        row += 2;                                                 // rows may be skipped
    }
    // Asking again for a taken name yields the "(2)" suffix, the same rule SheetNameFor applies.
    EXPECT_EQ(w.AddSheet(QStringLiteral("客户资料")), QStringLiteral("客户资料(2)"));
    ASSERT_TRUE(w.WriteText(0, 0, QStringLiteral("第二张")));
    ASSERT_TRUE(w.Close()) << w.LastError().toStdString();
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("out.xlsx")}); // no temporary file left

    QString error;
    auto r = OpenWorkbook(Path("out.xlsx"), error);
    ASSERT_TRUE(r) << error.toStdString();
    ASSERT_EQ(r->SheetCount(), 2);
    EXPECT_EQ(r->SheetName(1), QStringLiteral("客户资料(2)"));
    ASSERT_TRUE(r->SelectSheet(0));
    // The ten values sit at rows 0, 2, …, 18, so the last row is 2 × 9 = 18.
    EXPECT_EQ(r->LastRow(), 2 * (std::size(values) - 1));
    EXPECT_EQ(r->LastCol(), 8);
    row = 0;
    for (const QString &v : values) {
        EXPECT_EQ(r->CellText(row, 0), v) << row;
        // Rows that were never written read back as empty text.
        EXPECT_EQ(r->CellText(row + 1, 0), QString());
        row += 2;
    }
    ASSERT_TRUE(r->SelectSheet(1));
    EXPECT_EQ(r->CellText(0, 0), QStringLiteral("第二张"));
}

// Discard abandons the new content and leaves the old file byte for byte, with no stray file
// beside it; only a successful Close replaces the target.
TEST_F(XlsxWriterTest, ReplacesAnExistingFileOnlyWhenFinished)
{
    const QString target = Path("客户资料.xlsx");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    TXlsxWriter w;
    ASSERT_TRUE(w.Open(target));
    w.AddSheet();
    ASSERT_TRUE(w.WriteText(0, 0, QStringLiteral("new")));
    w.Discard();
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old content"));
    check.close();
    EXPECT_EQ(Entries().size(), 1);

    // The same writer can be opened again after Discard.
    ASSERT_TRUE(w.Open(target));
    // With no wanted name and no sheets yet, the default name is Sheet1.
    EXPECT_EQ(w.AddSheet(), QStringLiteral("Sheet1"));
    ASSERT_TRUE(w.WriteText(0, 0, QStringLiteral("new")));
    ASSERT_TRUE(w.Close());
    QString error;
    auto r = OpenWorkbook(target, error);
    ASSERT_TRUE(r && r->SelectSheet(0)) << error.toStdString();
    EXPECT_EQ(r->CellText(0, 0), QStringLiteral("new"));
    EXPECT_EQ(Entries().size(), 1);
}

TEST_F(XlsxWriterTest, RefusesWhatItCannotWrite)
{
    TXlsxWriter w;
    // A missing folder fails at Open rather than later at Close, and sets the CannotWrite text.
    EXPECT_FALSE(w.Open(Path("no-such-folder/out.xlsx")));
    EXPECT_EQ(w.LastError(), TOfficeTexts::CannotWrite());
    EXPECT_FALSE(w.WriteText(0, 0, QStringLiteral("x"))); // no workbook, no sheet

    ASSERT_TRUE(w.Open(Path("out.xlsx")));
    EXPECT_FALSE(w.WriteText(0, 0, QStringLiteral("x"))); // no sheet yet
    w.AddSheet();
    ASSERT_TRUE(w.WriteText(5, 1, QStringLiteral("x")));
    ASSERT_TRUE(w.WriteText(5, 0, QStringLiteral("y"))); // same row, any column order
    // Rows may not go backwards: after row 5, row 4 is refused with the RowOrder message.
    EXPECT_FALSE(w.WriteText(4, 0, QStringLiteral("z")));
    EXPECT_EQ(w.LastError(), TOfficeTexts::RowOrder());
    // 1048576 rows and 16384 columns are the sheet limits, so these zero-based indices are each
    // one past the last valid one.
    EXPECT_FALSE(w.WriteText(1048576, 0, QStringLiteral("z")));
    EXPECT_FALSE(w.WriteText(6, 16384, QStringLiteral("z")));

    // A text longer than a cell can hold is cut at the limit, not lost.
    ASSERT_TRUE(w.WriteText(7, 0, QString(40000, QLatin1Char('x'))));
    ASSERT_TRUE(w.Close());
    QString error;
    auto r = OpenWorkbook(Path("out.xlsx"), error);
    ASSERT_TRUE(r && r->SelectSheet(0));
    EXPECT_EQ(r->CellText(5, 0), QStringLiteral("y"));
    // The 40000 characters come back as exactly 32767, the most one cell can hold.
    EXPECT_EQ(r->CellText(7, 0).size(), 32767);
}

// A workbook closed with no sheets still gets one empty sheet, which the reader reports with
// LastRow and FirstCol of -1.
TEST_F(XlsxWriterTest, WorkbookWithoutSheetsStillOpens)
{
    TXlsxWriter w;
    ASSERT_TRUE(w.Open(Path("empty.xlsx")));
    ASSERT_TRUE(w.Close());
    QString error;
    auto r = OpenWorkbook(Path("empty.xlsx"), error);
    ASSERT_TRUE(r) << error.toStdString();
    ASSERT_EQ(r->SheetCount(), 1);
    ASSERT_TRUE(r->SelectSheet(0));
    EXPECT_EQ(r->LastRow(), -1);
    EXPECT_EQ(r->FirstCol(), -1);
}

TEST(XlsxWriterSheetNames, AreMadeAcceptable)
{
    // Forty characters exceed the 31-character sheet-name limit, the length the cut cases below
    // expect.
    const QString longName(40, QChar(0x5BA2)); // 40 × "客"
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString wanted;
        QStringList taken;
        QString used;
    } cases[] = {
        {QStringLiteral("VIP客户"), {}, QStringLiteral("VIP客户")},
        {QStringLiteral("a[b]:c*d?e/f\\g"), {}, QStringLiteral("a_b__c_d_e_f_g")},
        {QStringLiteral("'引号'"), {}, QStringLiteral("引号")},
        {QString(), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("Sheet3")},
        {QStringLiteral("'"), {}, QStringLiteral("Sheet1")},
        {longName, {}, longName.left(31)},
        {QStringLiteral("sheet1"), {QStringLiteral("Sheet1")}, QStringLiteral("sheet1(2)")},
        {QStringLiteral("分组"), {QStringLiteral("分组"), QStringLiteral("分组(2)")}, QStringLiteral("分组(3)")},
        {longName, {longName.left(31)}, longName.left(28) + QStringLiteral("(2)")},
        {QStringLiteral("History"), {}, QStringLiteral("History(2)")},
        {QString(30, QLatin1Char('a')) + emoji, {}, QString(30, QLatin1Char('a'))}, // no half character
    };
    for (const auto &c : cases)
        EXPECT_EQ(TXlsxWriter::SheetNameFor(c.wanted, c.taken), c.used) << c.wanted.toStdString();
}

#ifdef Q_OS_UNIX
// A workbook export gets the mode the user's other files get, the one a text export (written
// through QSaveFile) gets: 0666 less the umask for a new file, the old mode for a replaced one.
TEST_F(XlsxWriterTest, WorkbookGetsTheModeOfTheUsersOtherFiles)
{
    // Chains every writer step, so one bool covers the whole sequence.
    const auto writeBook = [](const QString &path) {
        TXlsxWriter w;
        return w.Open(path) && !w.AddSheet().isEmpty() && w.WriteText(0, 0, QStringLiteral("x")) && w.Close();
    };
    const auto writeText = [](const QString &path) {
        QSaveFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write("x") == 1 && out.commit();
    };
    const auto mode = [](const QString &path) {
        struct stat st{};
        // Keeps only the permission bits; 0 means stat failed.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    // The umask is changed only around the writes and restored before any ASSERT can leave the
    // test early.
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t previous = ::umask(mask);
        const QString book = Path("new.xlsx");
        const QString text = Path("new.txt");
        QFile::remove(book);
        QFile::remove(text);
        const bool written = writeBook(book) && writeText(text);
        ::umask(previous);
        ASSERT_TRUE(written);
        // For umask 027, 0666 & ~027 = 0640; for 077 it is 0600.
        EXPECT_EQ(mode(book), 0666u & ~mask) << "umask " << mask;
        EXPECT_EQ(mode(book), mode(text)) << "umask " << mask;
    }

    const QString replaced = Path("replaced.xlsx");
    ASSERT_TRUE(writeBook(replaced));
    // The replaced file is given 0640 by hand, so keeping it cannot be mistaken for the umask
    // result.
    ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), 0640), 0);
    ASSERT_TRUE(writeBook(replaced));
    EXPECT_EQ(mode(replaced), 0640u);
    // new.xlsx, new.txt and replaced.xlsx are the only three files, so no temporary file is left
    // over.
    EXPECT_EQ(Entries().size(), 3) << Entries().join(u' ').toStdString();
}
#endif

} // namespace
