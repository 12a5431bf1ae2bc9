#pragma once

#include "gui/widgets/Page.h"
#include "gui/widgets/SendTab.h"

#include <QLabel>
#include <QStringList>

/// A work page for window tests: a label that counts what the window asks of it.
class TCountingPage final : public QLabel, public IPage
{
public:
    explicit TCountingPage(const QString &text = QString()) : QLabel(text) {}

    QWidget *Widget() override { return this; }
    void InitDatas() override { ++initDatas; }
    void Load() override { ++load; }
    void QueryToday() override { ++queryToday; }
    void ShowCustomPrompts(const QString &fieldName) override { prompts.append(fieldName); }
    void FocusSearch() override { ++focusSearch; }

    int initDatas = 0;
    int focusSearch = 0;
    int load = 0;
    int queryToday = 0;
    QStringList prompts;
};

/// A sending tab for window tests: a label that records the product lists of the resets after
/// a sign-in (joined with '|').
class TCountingSendTab final : public QLabel, public ISendTab
{
public:
    explicit TCountingSendTab(const QString &text = QString()) : QLabel(text) {}

    QWidget *Widget() override { return this; }
    void ResetForUser(const QStringList &products) override { resets.append(products.join(u'|')); }

    QStringList resets;
};
