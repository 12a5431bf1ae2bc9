#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DlgSmsNote;
}

/// Edits the text of one template ("短信用语内容"). Opens with the whole text selected, so
/// typing replaces it.
class TDlgSmsNote final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSmsNote)

public:
    explicit TDlgSmsNote(QWidget *parent = nullptr);
    ~TDlgSmsNote() override;

    QString Note() const;
    void SetNote(const QString &note);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::DlgSmsNote> m_ui;
};
