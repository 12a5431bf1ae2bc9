// Desktop habits on the sending page, in the real signed-in window: files dropped on the normal
// tab's number box and on the variable tab, Ctrl+Enter in the text boxes, and the tray icon's
// progress and notification of a send while the window is hidden.

#include "gui/DropFile.h"
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"
#include "../templates/TemplateTestHelpers.h"
#include "TextWorkbook.h"

#include "gui/app/FormMain.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/FrmSendSmsVar.h"
#include "gui/sending/SendPage.h"
#include "gui/tools/DlgImportMobileNumber.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

const QString kA = QStringLiteral("13800138000");
const QString kB = QStringLiteral("13900139000");
const QString kC = QStringLiteral("13700137000");

class DesktopHabitsSendingTest : public ::testing::Test
{
protected:
    void StartWindow()
    {
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        // As the program wires it: the number import dialog, opened with a dropped file.
        importNumbers = new TDlgImportMobileNumber(form.get());
        normal = InstallSendSmsNormal(*form, env.dm(), env.sms(), nullptr, importNumbers);
        var = InstallSendSmsVar(*form, env.dm(), env.sms());
        ASSERT_TRUE(StartSignedIn(*form));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Navigate(TFormMain::PageSendSms);
    }

    template <class T> T *W(const char *name) const
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString Write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = env.DataDir() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    TFrmSendSmsNormal *normal = nullptr;
    TFrmSendSmsVar *var = nullptr;
    TDlgImportMobileNumber *importNumbers = nullptr;
};

TEST_F(DesktopHabitsSendingTest, FilesDroppedOnTheNumberBoxGoThroughTheNumberImport)
{
    StartWindow();
    auto *box = W<QPlainTextEdit>("edtNumbersNormal");
    normal->SetNumbers({kA});

    // A text file: the import dialog opens on it, in its text source, and OK adds its numbers.
    const QString text = Write(QStringLiteral("号码.txt"), (kB + u"\r\n" + kA + u"\r\n").toLatin1());
    QString shownFile;
    bool textSource = false;
    WhenModal<TDlgImportMobileNumber>([&](TDlgImportMobileNumber *dlg) {
        shownFile = Find<QLineEdit>(*dlg, "edtFile")->text();
        textSource = Find<QRadioButton>(*dlg, "optText")->isChecked();
        Click(Find<QPushButton>(*dlg, "btnOk"));
    });
    ASSERT_TRUE(DropFile(box, text));
    ASSERT_TRUE(WaitFor([this] { return normal->NumberCount() == 2; }));
    EXPECT_EQ(shownFile, text);
    EXPECT_TRUE(textSource);
    EXPECT_EQ(normal->Numbers(), (QStringList{kA, kB}));

    // A workbook: the Excel source, its columns listed as after the file button.
    const QString book = env.DataDir() + QStringLiteral("/名单.xlsx");
    ASSERT_TRUE(WriteTextWorkbook(book, {{QStringLiteral("手机")}, {kC}}));
    int columns = -1;
    WhenModal<TDlgImportMobileNumber>([&](TDlgImportMobileNumber *dlg) {
        WaitFor([dlg] { return Find<QListWidget>(*dlg, "lstCols")->count() > 0; });
        columns = Find<QListWidget>(*dlg, "lstCols")->count();
        EXPECT_TRUE(Find<QRadioButton>(*dlg, "optExcel")->isChecked());
        Click(Find<QPushButton>(*dlg, "btnOk"));
    });
    ASSERT_TRUE(DropFile(box, book));
    ASSERT_TRUE(WaitFor([this] { return normal->NumberCount() == 3; }));
    EXPECT_EQ(columns, 1);

    // A file without numbers into an empty list says what the file button's import says.
    Click(W<QPushButton>("btnClearNumbersNormal"));
    ASSERT_EQ(normal->NumberCount(), 0);
    const QString empty = Write(QStringLiteral("空.txt"), "no numbers here\r\n");
    WhenModal<TDlgImportMobileNumber>([this](TDlgImportMobileNumber *dlg) {
        Click(Find<QPushButton>(*dlg, "btnOk"));
        WaitFor([this] { return !env.messages.shown.isEmpty(); });
        dlg->reject();
    });
    env.messages.Clear();
    ASSERT_TRUE(DropFile(box, empty));
    ASSERT_TRUE(WaitFor([this] { return !env.messages.shown.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("未识别到手机号码！")});
    EXPECT_EQ(normal->NumberCount(), 0);

    // Other kinds of files are not taken.
    EXPECT_FALSE(DropFile(box, Write(QStringLiteral("a.pdf"), "%PDF")));
}

TEST_F(DesktopHabitsSendingTest, AWorkbookDroppedOnTheVariableTabBecomesItsSource)
{
    StartWindow();
    W<QTabWidget>("pcSendSms")->setCurrentIndex(TFormMain::SendTabVar);
    Click(W<QRadioButton>("optFromCustomerInfoVar"));
    ASSERT_TRUE(var->FromCustomers());
    const QString book = env.DataDir() + QStringLiteral("/变量.xlsx");
    ASSERT_TRUE(WriteTextWorkbook(book, {{QStringLiteral("手机"), QStringLiteral("姓名")},
                                         {kA, QStringLiteral("张三")},
                                         {kB, QStringLiteral("李四")}}));
    ASSERT_TRUE(DropFile(W<QTableView>("DBGridEhVar"), book));
    ASSERT_TRUE(WaitFor([this] { return var->RecipientCount() == 2; }));
    EXPECT_FALSE(var->FromCustomers());
    EXPECT_EQ(W<QLineEdit>("edtExcelFileVar")->text(), book);
    EXPECT_TRUE(var->Variables().contains(QStringLiteral("姓名")));

    // A workbook whose first column holds no numbers: the same warning as after choosing it.
    const QString bad = env.DataDir() + QStringLiteral("/bad.xlsx");
    ASSERT_TRUE(WriteTextWorkbook(bad, {{QStringLiteral("姓名")}, {QStringLiteral("张三")}}));
    env.messages.Clear();
    ASSERT_TRUE(DropFile(var, bad));
    ASSERT_TRUE(WaitFor([this] { return !env.messages.shown.isEmpty(); }));
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("文件的第一列必须为手机号码！")});
    EXPECT_TRUE(W<QLineEdit>("edtExcelFileVar")->text().isEmpty());

    // A text file is no source for this tab.
    EXPECT_FALSE(DropFile(var, env.DataDir() + QStringLiteral("/numbers.txt")));
}

TEST_F(DesktopHabitsSendingTest, CtrlEnterSendsAfterTheSameChecksAndTheTrayFollowsTheSend)
{
    StartWindow();
    auto *note = W<QPlainTextEdit>("edtSmsNoteNormal");
    note->setFocus();

    // Without numbers: the button's check and message, nothing sent.
    note->setPlainText(QStringLiteral("新品到货"));
    note->moveCursor(QTextCursor::End);
    env.messages.Clear();
    Click(W<QPushButton>("btnSendSmsNormal"));
    const QStringList byButton = env.messages.AllTexts();
    ASSERT_FALSE(byButton.isEmpty());
    env.messages.Clear();
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(env.messages.AllTexts(), byButton);
    QTest::keyClick(note, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(env.messages.AllTexts(), byButton + byButton);
    EXPECT_EQ(note->toPlainText(), QStringLiteral("新品到货")) << "Ctrl+Enter breaks no line";
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_EQ(note->toPlainText(), QStringLiteral("新品到货\n")) << "Enter alone still does";

    // With numbers the send starts; sent to the tray while it runs, the window's tray icon
    // carries the progress in its tooltip and the summary as a notification.
    normal->SetNumbers({kA, kB});
    TSimFault slow;
    slow.kind = TSimFault::Kind::Delay;
    slow.value = 700;
    env.gateway()->FailSubmission(1, slow);
    env.messages.Clear();
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(normal->IsSending());
    form->TrayIcon()->show();
    form->hide();
    ASSERT_TRUE(WaitFor([this] { return form->TrayIcon()->toolTip().contains(QStringLiteral("第1/1批")); }));
    ASSERT_TRUE(WaitFor([this] { return !normal->IsSending(); }, 60000));
    const QString summary = QStringLiteral("发送完成！\r\n共提交2条，成功2条，失败0条。");
    EXPECT_EQ(form->TrayMessage(), summary);
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{summary});
    EXPECT_EQ(form->TrayIcon()->toolTip(), QApplication::applicationDisplayName());
    EXPECT_EQ(env.gateway()->SubmissionCount(), 1);

    // A shown window has its summary box; the tray stays quiet.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    normal->SetNumbers({kC});
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsSending() && env.gateway()->SubmissionCount() == 2; }, 60000));
    EXPECT_EQ(form->TrayMessage(), summary);
}

} // namespace
