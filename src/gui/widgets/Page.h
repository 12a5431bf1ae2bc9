#pragma once

class QString;
class QWidget;

/// What the main window asks of a work page. A page answers the calls it has a use for; the
/// others do nothing. What happens on a page (a send asked for, customers changed) the page
/// announces with its own Qt signals.
class IPage
{
public:
    IPage() = default;
    virtual ~IPage() = default;
    IPage(const IPage &) = delete;
    IPage &operator=(const IPage &) = delete;

    /// The page's widget, shown in the main window's page stack.
    virtual QWidget *Widget() = 0;
    /// Reminders, customers: rereads what the page shows (after a sign-in, F5, the day change).
    virtual void InitDatas() {}
    /// Send records, statistics: reloads the page's lists.
    virtual void Load() {}
    /// Send records: shows today's sends.
    virtual void QueryToday() {}
    /// Customers: lists the customers due this month in date field `fieldName`.
    virtual void ShowCustomPrompts(const QString & /*fieldName*/) {}
    /// Customers: puts the keyboard in the search box, its text selected (Ctrl+F anywhere).
    virtual void FocusSearch() {}
};
