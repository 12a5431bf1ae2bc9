#include "app/DataPaths.h"
#include "app/LogHandler.h"
#include "app/SingleInstance.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"

#include "app/FileChooser.h"
#include "app/FormMain.h"
#include "app/FormUpdate.h"
#include "app/MessageService.h"
#include "customers/CustomerExportMenu.h"
#include "customers/CustomerPage.h"
#include "customers/FrmCustomer.h"
#include "sending/FrmSendSmsNormal.h"
#include "sending/FrmSendSmsVar.h"
#include "records/RecordsPage.h"
#include "reminders/PromptPage.h"
#include "sending/SendPage.h"
#include "subaccounts/SubAccountCommand.h"
#include "templates/DlgSmsNotes.h"
#include "tools/DlgImportMobileNumber.h"
#include "tools/FrmLuckDraw.h"
#include "tools/ToolPages.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTranslator>

#include <memory>

namespace {

void InstallQtTranslations(QApplication &app)
{
    // Qt's own captions (file dialogs, context menus) in Chinese when the translations are
    // installed; without them Qt falls back to English, which is harmless.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace

int main(int argc, char **argv)
{
    // The one gateway client of the process; it outlives every window.
    TSmsInterface sms;

    // Only one copy per user session. The lock is held until the very end so a restarted copy
    // (after a restore) starts only once this one has let go.
    TSingleInstance instance;
    const bool refused = !instance.TryAcquire();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Telvoro"));
    QApplication::setApplicationName(QStringLiteral("Telvoro"));
    // Ties the window to the installed menu entry (its icon and name on Wayland docks).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.telvoro.Telvoro"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (refused) {
        QMessageBox box(QMessageBox::Information, TSingleInstance::RefusedTitle.toString(),
                        TSingleInstance::RefusedText.toString(), QMessageBox::NoButton);
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
        return 0;
    }
    // Dates are always written and read with the fixed formats of DateText.h; the locale only
    // decides what the widgets show by themselves.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallQtTranslations(app);

    TDataPaths::Init(TDataPaths::DataDirArgument(argc, argv));
    TLogHandler::Init(QString(), QString());
    TLogHandler::Info(QStringLiteral("Telvoro " TELVORO_VERSION_TEXT " started; data folder ") + TDataPaths::DataDir());

    std::unique_ptr<TFormUpdate> formUpdate;
    TDataModule1 dm(
        QString(),
        [&formUpdate](const QString &progress) {
            if (formUpdate)
                formUpdate->SetProgress(progress);
        },
        [&formUpdate](bool started) {
            if (started) {
                formUpdate = std::make_unique<TFormUpdate>();
                formUpdate->show();
                formUpdate->repaint();
            } else {
                formUpdate.reset();
            }
        });
    if (!dm.IsOpen()) {
        MsgErr(QStringLiteral("操作数据库出错>>") + dm.LastError());
        return 1;
    }
    sms.SetPaths(dm.GatewayPaths());
    // File dialogs remember their last folders in the system parameters.
    TFileChooser::SetParams(&dm);
    const auto forgetParams = qScopeGuard([] { TFileChooser::SetParams(nullptr); });

    QApplication::setApplicationDisplayName(
        dm.GetSystemParamStr(QStringLiteral("AppTitle"), QStringLiteral("Telvoro")));

    TFormMain formMain(dm, sms);
    // The template library and the number import live for the whole run and are reused.
    auto *dlgSmsNotes = new TDlgSmsNotes(dm, &formMain);
    auto *dlgImportNumbers = new TDlgImportMobileNumber(&formMain);
    formMain.SetCommand(TFormMain::TCommand::SmsNotes, [dlgSmsNotes] { dlgSmsNotes->Manage(); });
    TFrmSendSmsNormal *sendNormal = InstallSendSmsNormal(formMain, dm, sms);
    TFrmCustomer *customerPage = InstallFrmCustomer(formMain, dm, sendNormal);
    InstallCustomerImportExport(*customerPage, dm);
    InstallFrmPrompt(formMain, dm, sms, [customerPage] { customerPage->btnFieldDefinesClick(); });
    InstallSmsRecords(formMain, dm, sms);
    sendNormal->PickTemplate = [dlgSmsNotes](QString &note) { return dlgSmsNotes->PickNote(note); };
    sendNormal->ImportNumbers = [dlgImportNumbers](QStringList &numbers, const QString &file) {
        return dlgImportNumbers->ImportNumbers(numbers, file);
    };
    TFrmSendSmsVar *sendVar = InstallSendSmsVar(formMain, dm, sms);
    sendVar->PickTemplate = [dlgSmsNotes](QString &note) { return dlgSmsNotes->PickNote(note); };
    TFrmLuckDraw *luckDraw = InstallLuckDraw(formMain);
    luckDraw->ImportNumbers = [dlgImportNumbers](QStringList &numbers) { return dlgImportNumbers->ImportNumbers(numbers); };
    InstallQueryMobileCode(formMain, dm);
    InstallSubAccounts(formMain, dm, sms);
    if (!formMain.Start())
        return 0;
    QObject::connect(&formMain, &TFormMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    formMain.show();
    const int rc = QApplication::exec();

    instance.Release();
    if (formMain.RestartRequested())
        QProcess::startDetached(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
    return rc;
}
