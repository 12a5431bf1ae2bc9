/*
 * Connects the reminder page to the main window and turns a row's "today" link into a prepared
 * message on the sending page. PrepareReminderSms first switches to the sending page, then loads
 * the prompt. Without the appellation option it fills the normal tab through SendSms with today's
 * numbers and then restores the prompt's text and product. With the option it switches to the
 * variable tab, recreates the customer table, fills it with today's customers and sets the text
 * last. Every widget lookup tolerates a missing widget by skipping that step.
 */
#include "gui/reminders/PromptPage.h"

#include "gui/app/FormMain.h"
#include "gui/reminders/FrmPrompt.h"

#include "core/db/DataModule.h"
#include "core/reminders/PromptStore.h"
#include "core/sending/VarRecipientsModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

namespace {

// A null tab gives null, so each later lookup and setting step is simply skipped.
template <class T> T *Find(QWidget *tab, const char *name)
{
    return tab ? tab->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// An index that is negative or past the end leaves the product that is already selected.
void SelectProduct(QComboBox *box, int index)
{
    if (box && index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

void Untick(QCheckBox *box)
{
    if (box)
        box->setChecked(false);
}

} // namespace

void PrepareReminderSms(TFormMain &form, TDataModule1 &dm, qint64 id)
{
    TPromptStore store(dm);
    TCustomPrompt prompt;
    const bool found = store.LoadPrompt(id, prompt);
    // The sending page is shown even when the prompt can't be loaded; the user then finds it
    // without any message.
    form.Navigate(TFormMain::PageSendSms);
    if (!found)
        return;
    QTabWidget *tabs = form.SendTabs();
    if (!prompt.InsertAppellation) {
        QStringList numbers;
        // These are the numbers of the customers whose date in this field falls due today.
        store.TodayNumbers(prompt.FieldName, numbers);
        // SendSms starts a fresh message on the normal tab (text, product and options reset).
        form.SendSms(numbers.join(QLatin1Char('\n')));
        QWidget *tab = tabs->widget(TFormMain::SendTabNormal);
        if (tabs->currentWidget() != tab)
            return; // the tab is busy and said so
        if (auto *note = Find<QPlainTextEdit>(tab, "edtSmsNoteNormal"))
            note->setPlainText(prompt.SmsNote);
        SelectProduct(Find<QComboBox>(tab, "cmbSmsProductNormal"), prompt.ProductIndex);
        Untick(Find<QCheckBox>(tab, "chkTimerSendNormal"));
        Untick(Find<QCheckBox>(tab, "chkSmsInvestNormal"));
        return;
    }
    // The variable tab is needed because the appellation mark is filled in per customer from the
    // customer records.
    tabs->setCurrentIndex(TFormMain::SendTabVar);
    QWidget *tab = tabs->widget(TFormMain::SendTabVar);
    // Choosing the customer source recreates the tab's customer table with its three fields.
    if (auto *source = Find<QAbstractButton>(tab, "optFromCustomerInfoVar"))
        source->click();
    SelectProduct(Find<QComboBox>(tab, "cmbSmsProductVar"), prompt.ProductIndex);
    Untick(Find<QCheckBox>(tab, "chkTimerSendVar"));
    Untick(Find<QCheckBox>(tab, "chkSmsInvestVar"));
    // The wait cursor covers both filling the store and reloading the table, and is restored right
    // after.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Today's customers are written through the store first; the table's model must then be
    // reloaded to show them.
    store.FillTodayCustomers(prompt.FieldName);
    if (auto *grid = Find<QTableView>(tab, "DBGridEhVar")) {
        if (auto *model = qobject_cast<TVarRecipientsModel *>(grid->model()))
            model->Reload();
    }
    QApplication::restoreOverrideCursor();
    // Set last, so the tab's counters see the new recipients.
    if (auto *note = Find<QPlainTextEdit>(tab, "edtSmsNoteVar"))
        note->setPlainText(prompt.SmsNote);
}

TFrmPrompt *InstallFrmPrompt(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms,
                             std::function<void()> editFieldDefines)
{
    auto *page = new TFrmPrompt(dm, sms);
    // Plain pointers are captured so the lambda below can reach the window and the data module
    // whenever a row's link is clicked.
    TFormMain *window = &form;
    TDataModule1 *data = &dm;
    QObject::connect(page, &TFrmPrompt::TodaySmsClicked, window, &TFormMain::ShowTodayRecords);
    QObject::connect(page, &TFrmPrompt::FieldNameClicked, window, &TFormMain::ShowCustomerPrompts);
    QObject::connect(page, &TFrmPrompt::SendReminderClicked, window,
                     [window, data](qint64 id) { PrepareReminderSms(*window, *data, id); });
    // With an empty function, the "more fields" link stays unconnected and does nothing.
    if (editFieldDefines) {
        QObject::connect(page, &TFrmPrompt::EnableMoreFieldsClicked, page, [page, editFieldDefines] {
            editFieldDefines();
            // The rows are rebuilt afterwards, because the field definitions may have changed
            // which date fields are in use.
            page->CreateCustomPrompts();
        });
    }
    form.InstallPage(TFormMain::PagePrompt, *page);
    return page;
}
