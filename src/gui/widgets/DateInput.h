#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class QCheckBox;
class QDateEdit;

/// A date input that can hold no date: a check box that says whether there is one, and a date
/// picker that is enabled only while there is. A new input holds no date, so nothing is stored
/// that the user did not enter; ticking the box offers today's date to start from, and
/// unticking it removes the date again.
///
/// The children are named "chkDate" and "dtDate".
class TDateInput final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDateInput)

public:
    explicit TDateInput(QWidget *parent = nullptr);
    ~TDateInput() override;

    /// Whether the input holds a date.
    bool HasDate() const;
    /// The date; invalid when there is none.
    QDate Date() const;
    /// Sets `date`; an invalid date or the zero date (1899-12-30) means none.
    void SetDate(const QDate &date);

    /// The stored form: "yyyy-MM-dd", or for no date the text it was given (so a stored "" or
    /// "1899-12-30" goes back unchanged) and empty after Clear().
    QString Text() const;
    /// Sets the date read from a stored text: an empty text, the zero date and a text that holds
    /// no date mean none.
    void SetText(const QString &text);
    /// No date.
    void Clear();

    QCheckBox *CheckBox() const { return m_check; }
    QDateEdit *DateEdit() const { return m_edit; }

private:
    void Show(const QDate &date);

    QCheckBox *m_check;
    QDateEdit *m_edit;
    QString m_noneText; // what Text() gives while there is no date
};
