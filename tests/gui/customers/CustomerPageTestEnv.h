#pragma once

// The customer page on a real database for the window tests: two local users (1 and 2) with
// their default definitions and first group, user 1 signed in, a fake input box, and a dialog
// runner that answers the page's modal dialogs headless.

#include "gui/GuiTestEnv.h"

#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "core/customers/DefaultFieldDefines.h"
#include "gui/customers/CustomerListModel.h"
#include "gui/customers/FrmCustomer.h"
#include "gui/widgets/DialogRunner.h"
#include "gui/widgets/InputBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

/// Answers the input box from `answers` (a cancel when none is left) and notes the prompts.
class TFakeInputBox final : public TInputBox
{
public:
    TFakeInputBox() { Install(this); }
    ~TFakeInputBox() override { Install(nullptr); }

    bool GetText(QWidget *, const QString &, const QString &prompt, QString &value) override
    {
        prompts << prompt;
        proposed << value;
        if (answers.isEmpty())
            return false;
        value = answers.takeFirst();
        return true;
    }

    QStringList answers;
    QStringList prompts;
    QStringList proposed;
};

/// Runs the page's modal dialogs without a modal loop: shows the dialog, lets `answer` work it
/// (no answer: the user cancels) and rejects it when it is still open; counts the dialogs run.
class THeadlessDialogs final : public IDialogRunner
{
public:
    std::function<void(QDialog &)> answer;
    int run = 0;

    int Run(QDialog &dlg) override
    {
        ++run;
        if (!answer)
            return int(QDialog::Rejected);
        dlg.show();
        answer(dlg);
        if (dlg.isVisible())
            dlg.reject();
        return dlg.result();
    }
};

class CustomerPageTest : public ::testing::Test
{
protected:
    using Kind = TMessageService::Kind;

    void SetUp() override
    {
        env.dm().UserId = 2;
        CreateCustomFields(env.dm());
        otherRoot = TCustomerType::LoadTypes(env.dm()).value(0).ID;
        env.dm().UserId = 1;
        CreateCustomFields(env.dm());
        root = TCustomerType::LoadTypes(env.dm()).value(0).ID;
    }

    /// Creates the page (after the test set up its data) and initialises it for user 1.
    void OpenPage()
    {
        page = std::make_unique<TFrmCustomer>(env.dm(), &dialogs);
        QObject::connect(page.get(), &TFrmCustomer::CustomerChanged, page.get(), [this] { ++changes; });
        page->resize(1000, 600);
        page->show();
        page->InitDatas();
        WaitForCount();
    }

    /// Lets the list's count arrive from its worker (a list of more than one chunk is counted
    /// there while the grid shows its first rows).
    void WaitForCount() const
    {
        QElapsedTimer waited;
        waited.start();
        while (page->ListModel()->Total() < 0 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_GE(page->ListModel()->Total(), 0) << "the count never came";
    }

    /// A customer of the signed-in user, written directly; its id.
    qint64 Customer(qint64 typeId, const QString &number, const QString &name = QString(),
                    const TCustomerStore::TFieldValues &more = {})
    {
        TCustomerStore store(env.dm());
        TCustomerStore::TFieldValues fields{{QStringLiteral("MobileNumber"), number}, {QStringLiteral("Name"), name}};
        fields.append(more);
        qint64 id = 0;
        EXPECT_EQ(store.SaveCustomer(id, typeId, fields), TCustomerStore::TSaveResult::Saved);
        return id;
    }

    /// The page's own control `name` (its dialogs reuse some control names).
    template <class T> T *W(const char *name) const
    {
        for (T *w : page->findChildren<T *>(QString::fromLatin1(name))) {
            bool inDialog = false;
            for (const QObject *o = w; o && o != page.get(); o = o->parent())
                inDialog = inDialog || qobject_cast<const QDialog *>(o);
            if (!inDialog)
                return w;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    void Trigger(const char *action) { W<QAction>(action)->trigger(); }
    void Press(const char *button) { W<QAbstractButton>(button)->click(); }
    QTreeWidget *Tree() const { return W<QTreeWidget>("treeCustomerType"); }
    QTableView *Grid() const { return W<QTableView>("DBGridEh1"); }
    /// The record count the page shows, once its list is counted.
    QString Count() const
    {
        WaitForCount();
        return W<QLabel>("lblRecordCount")->text();
    }

    /// The grid's cell texts of column `field`, row by row.
    QStringList Cells(const QString &field) const
    {
        const TCustomerListModel *model = page->ListModel();
        QStringList cells;
        const int column = model->ColumnOf(field);
        for (int r = 0; r < model->rowCount(); ++r)
            cells << model->index(r, column).data().toString();
        return cells;
    }

    /// Selects exactly the grid rows `rows`.
    void SelectRows(const QList<int> &rows)
    {
        QItemSelectionModel *selection = Grid()->selectionModel();
        selection->clearSelection();
        for (const int r : rows)
            selection->select(page->ListModel()->index(r, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            selection->setCurrentIndex(page->ListModel()->index(rows.constFirst(), 2), QItemSelectionModel::NoUpdate);
    }

    void SelectGroup(qint64 id)
    {
        QTreeWidgetItemIterator it(Tree());
        for (; *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toLongLong() == id) {
                Tree()->setCurrentItem(*it);
                WaitForCount();
                return;
            }
        }
        ADD_FAILURE() << "no node for group " << id;
    }

    QStringList Column(const QString &sql)
    {
        QStringList values;
        Statement q(env.dm().Db(), sql);
        while (q.step())
            values << q.columnText(0);
        EXPECT_TRUE(q.ok()) << q.errorText().toStdString();
        return values;
    }

    /// Saves `w` as `name`.png when TELVORO_SCREENSHOT_DIR is set.
    static void Screenshot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    TGuiTestEnv env;
    TFakeInputBox input;
    THeadlessDialogs dialogs;
    std::unique_ptr<TFrmCustomer> page;
    std::function<void(QDialog &)> &runDialog = dialogs.answer;
    int &dialogsRun = dialogs.run;
    int changes = 0;
    qint64 root = 0;
    qint64 otherRoot = 0;
};
