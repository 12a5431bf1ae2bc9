#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class FrmCustomField;
}

/// One custom value in the customer dialog: a caption and either a text box or a date picker
/// at the same place, for the customer column `FieldName`.
class TFrmCustomField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmCustomField)

public:
    explicit TFrmCustomField(const QString &fieldName, QWidget *parent = nullptr);
    ~TFrmCustomField() override;

    QString FieldName() const { return m_fieldName; }
    bool IsDate() const { return m_isDate; }

    /// Sets the caption and shows the date picker (`isdate`) or the text box.
    void SetField(const QString &caption, bool isdate);
    /// Places both inputs `w` + 16 pixels right of the caption's left edge; `w` is the width of
    /// the widest caption among the rows, so the inputs of all rows line up.
    void SetPosition(int w);
    /// The caption's width as laid out.
    int CaptionWidth() const;
    /// The text, or the picked date as "yyyy-MM-dd" (empty, or the text it was given, when the
    /// picker holds no date).
    QString GetValue() const;
    /// Sets the text, or the date read from `value` (no date when `value` holds none).
    void SetValue(const QString &value);
    /// Empties the text and the date.
    void Clear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceInputs();

    QString m_fieldName;
    bool m_isDate = false;
    int m_inputLeft = 0;
    std::unique_ptr<Ui::FrmCustomField> m_ui;
};
