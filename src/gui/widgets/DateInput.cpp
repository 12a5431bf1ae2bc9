/*
 * A check box and a date picker that Show keeps in step: the box is ticked and the picker enabled
 * exactly when there is a real date, and with no date the picker rests on the zero date. Dates go
 * in through SetDate and SetText and come out through Date and Text. m_noneText keeps the text
 * SetText received when it held no date, so Text can return that text unchanged; SetDate and Clear
 * empty it.
 */
#include "gui/widgets/DateInput.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace {

const QString kNoDate = QStringLiteral("无日期");

} // namespace

TDateInput::TDateInput(QWidget *parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    m_check->setObjectName(QStringLiteral("chkDate"));
    m_check->setToolTip(QStringLiteral("勾选后填写日期，不勾选为无日期"));
    m_edit->setObjectName(QStringLiteral("dtDate"));
    m_edit->setDisplayFormat(kStoredDateFormat.toString());
    m_edit->setCalendarPopup(true);
    // The zero date is the picker's floor and reads as "no date": it is what stands behind a
    // picker that holds none.
    m_edit->setMinimumDate(ZeroDate());
    m_edit->setSpecialValueText(kNoDate);
    setFocusProxy(m_edit);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        // Show sets the box with its signals blocked, so this runs only on a user toggle; the
        // guard skips a toggle that already matches.
        if (on == HasDate())
            return;
        Show(on ? TClock::Today() : QDate());
    });
    Show(QDate());
}

TDateInput::~TDateInput() = default;

void TDateInput::Show(const QDate &date)
{
    // An invalid date and the zero date both count as no date.
    const bool has = date.isValid() && !IsZeroDate(date);
    const QSignalBlocker blocker(m_check);
    m_check->setChecked(has);
    m_edit->setEnabled(has);
    // With no date the picker shows its minimum, which the special value text displays as the
    // no-date wording.
    m_edit->setDate(has ? date : ZeroDate());
}

bool TDateInput::HasDate() const
{
    return m_check->isChecked() && !IsZeroDate(m_edit->date());
}

QDate TDateInput::Date() const
{
    return HasDate() ? m_edit->date() : QDate();
}

void TDateInput::SetDate(const QDate &date)
{
    m_noneText.clear();
    Show(date);
}

QString TDateInput::Text() const
{
    return HasDate() ? DateToText(m_edit->date()) : m_noneText;
}

void TDateInput::SetText(const QString &text)
{
    // A blank text skips parsing; any other text that holds no date also leads to no date through
    // Show.
    const QDate date = text.trimmed().isEmpty() ? QDate() : ParseDateTimeText(text).date();
    Show(date);
    // A text that gave no date is kept as it was, for example "" or the zero date's text, and Text
    // returns it.
    m_noneText = HasDate() ? QString() : text;
}

void TDateInput::Clear()
{
    SetDate(QDate());
}
