#pragma once

#include <QList>
#include <QStringList>

class QWidget;
struct TSendRequest;

/// What the main window asks of a tab of its sending page. A tab answers the calls it has a use
/// for; the others do nothing (or answer false). What a tab wants of the window (the progress
/// panel, the status bar, the customer-group panel) it announces with its own Qt signals.
class ISendTab
{
public:
    ISendTab() = default;
    virtual ~ISendTab() = default;
    ISendTab(const ISendTab &) = delete;
    ISendTab &operator=(const ISendTab &) = delete;

    /// The tab's widget, shown in the sending page's tab widget.
    virtual QWidget *Widget() = 0;
    /// After a sign-in with another account: empty the texts and recipients and fill the
    /// product box with `products`, selecting the first.
    virtual void ResetForUser(const QStringList & /*products*/) {}
    /// The tab became current; returns whether the customer-group panel should show.
    virtual bool Activated() { return false; }
    /// Adds the customers of these groups (from the group panel) to the tab's recipients.
    virtual void AddCustomerTypesToSend(const QList<qint64> & /*typeIds*/) {}
    /// Shows the selected product's remaining count again (after a balance update).
    virtual void UpdateRemain() {}
    /// Puts stored send `id` back on the tab; false when it cannot.
    virtual bool ResendSms(qint64 /*id*/) { return false; }
    /// A new message to `numbers` (separated by line breaks); false when busy.
    virtual bool SendSms(const QString & /*numbers*/) { return false; }
    /// Starts `request`, a stored send that goes again with its own texts; false when busy.
    virtual bool Resend(const TSendRequest & /*request*/) { return false; }
    /// `text` to `numbers`; false when busy.
    virtual bool Fill(const QString & /*text*/, const QStringList & /*numbers*/) { return false; }
    /// Replaces the recipients with `numbers` (the customer page's selection); false when busy
    /// or when there are none.
    virtual bool AddNumbers(const QStringList & /*numbers*/) { return false; }
};
