#pragma once

#include "core/sending/SendSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class ITemplatePicker;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class TSmsInterface;

/// The controls of one sending tab that the send options work on; the tab owns them all.
struct TSendOptionControls
{
    QPlainTextEdit *Note = nullptr;          ///< the message text
    QAbstractButton *InsertButton = nullptr; ///< template insertion (its caption heads the not-available box)
    QComboBox *Product = nullptr;
    QLabel *ProductRemain = nullptr;
    QCheckBox *Timer = nullptr;
    QDateEdit *TimerDate = nullptr;
    QTimeEdit *TimerTime = nullptr;
    QCheckBox *Survey = nullptr;
    QLineEdit *Keywords = nullptr;
};

/// The part of a sending tab around the message itself: the product box and its remaining
/// count, the timed-send pickers, the survey box and its reply keywords, and the template
/// insertion. Both sending tabs drive their own controls through one of these, so the rules
/// (a timed send is never in the past, keywords only with the survey box) are written once.
class TSendOptions final
{
public:
    TSendOptions(TSmsInterface &sms, const TSendOptionControls &controls);

    QComboBox *Product() const { return m_c.Product; }
    QPlainTextEdit *Note() const { return m_c.Note; }

    /// Shows the remaining count of the selected product ("短信余量N条").
    void UpdateRemain() const;
    /// Fills the product box with `products`, selects the first and shows its count.
    void ResetProducts(const QStringList &products);
    /// Selects the first product (when there is one).
    void SelectFirstProduct();
    /// On ticking the timer box: a time already past moves to ten minutes from now.
    void TimerToggled();
    /// On the survey box: the keywords can be typed only while it is ticked and are emptied
    /// when it is cleared.
    void SurveyToggled();
    /// Unticks the timer and survey boxes.
    void Clear();
    /// Puts the template that `templates` picks into the text; without a template library,
    /// says so.
    void InsertTemplate(ITemplatePicker *templates);

    /// Puts the text, product, timer time, survey flag and keywords into `request`.
    void Fill(TSendRequest &request) const;
    /// Focuses the control of `field` (after a refusal).
    void Focus(TSendField field) const;

    /// "Now" to the second, as the pickers show it: a time equal to now is valid.
    static QDateTime NowToSecond();
    /// True for a key that types a printable character other than a digit (the number and
    /// keyword fields take digits only); editing and shortcut keys pass.
    static bool IsPrintableNonDigit(const QKeyEvent *key);

private:
    QDateTime TimerDateTime() const;
    void SetTimerPickers(const QDateTime &when);

    TSmsInterface &m_sms;
    TSendOptionControls m_c;
};
