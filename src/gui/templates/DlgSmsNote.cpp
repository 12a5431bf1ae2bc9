/*
 * Wraps one plain-text box as a modal editor: SetNote fills it before exec, and Note reads it back
 * after OK.
 */
#include "gui/templates/DlgSmsNote.h"

#include "ui_DlgSmsNote.h"

TDlgSmsNote::TDlgSmsNote(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::DlgSmsNote>())
{
    m_ui->setupUi(this);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgSmsNote::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgSmsNote::reject);
}

TDlgSmsNote::~TDlgSmsNote() = default;

QString TDlgSmsNote::Note() const
{
    return m_ui->edtNote->toPlainText();
}

void TDlgSmsNote::SetNote(const QString &note)
{
    m_ui->edtNote->setPlainText(note);
}

void TDlgSmsNote::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every showing, so a reused dialog again opens with its whole text selected.
    m_ui->edtNote->setFocus();
    m_ui->edtNote->selectAll();
}
