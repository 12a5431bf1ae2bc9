#pragma once

// Helpers for the tests of the template library and the import dialogs: a fake input box, a
// way to act on a modal dialog that exec() is showing, and the finders the tests share.

#include "gui/widgets/InputBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

/// Stands in for the input box while it lives: answers from `answers` (a cancel when none is
/// left) and notes each prompt and proposed value.
class TFakeInputBox final : public TInputBox
{
public:
    TFakeInputBox() { Install(this); }
    ~TFakeInputBox() override { Install(nullptr); }

    bool GetText(QWidget *, const QString &title, const QString &prompt, QString &value) override
    {
        titles << title;
        prompts << prompt;
        proposed << value;
        if (answers.isEmpty())
            return false;
        value = answers.takeFirst();
        return true;
    }

    QStringList answers;
    QStringList titles;
    QStringList prompts;
    QStringList proposed;
};

/// Runs `act` on the next modal dialog of type T as soon as exec() shows it (exec() blocks the
/// test's own code). Gives up after ten seconds.
template <typename T> void WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act] {
        T *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dlg == nullptr && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (dlg != nullptr)
            act(dlg);
    });
    timer->start();
}

template <typename T> T *Find(const QWidget &parent, const char *name)
{
    T *w = parent.findChild<T *>(QString::fromLatin1(name));
    if (w == nullptr)
        qFatal("no child %s", name);
    return w;
}

/// The labels of a column check list, and the column indexes of its ticked items.
inline QStringList Labels(const QListWidget *list)
{
    QStringList labels;
    for (int i = 0; i < list->count(); ++i)
        labels << list->item(i)->text();
    return labels;
}

inline QList<int> Ticked(const QListWidget *list)
{
    QList<int> cols;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            cols << list->item(i)->data(Qt::UserRole).toInt();
    }
    return cols;
}
