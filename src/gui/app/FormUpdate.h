#pragma once

#include <QWidget>

class QLabel;

/// The small borderless window shown while an old database file is copied into a new
/// encrypted one. It only displays progress; the copying runs in the data module.
class TFormUpdate final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormUpdate)

public:
    explicit TFormUpdate(QWidget *parent = nullptr);

    /// Sets the progress label ("i/n(j/m)") and paints it at once.
    void SetProgress(const QString &text);
    QString ProgressText() const;

private:
    QLabel *m_message;
    QLabel *m_progress;
};
