#pragma once

#include "gui/widgets/Pickers.h"

#include <functional>

/// Stands in for the template library: `answer` plays the user (sets the text, returns OK or
/// cancel); without it the user cancels.
class TFakeTemplatePicker final : public ITemplatePicker
{
public:
    std::function<bool(QString &text)> answer;

    bool PickNote(QString &text) override { return answer && answer(text); }
};

/// Stands in for the number import dialog: `answer` gets the page's numbers and the dropped
/// file and plays the user; without it the user cancels.
class TFakeNumberImporter final : public INumberImporter
{
public:
    std::function<bool(QStringList &numbers, const QString &file)> answer;

    bool ImportNumbers(QStringList &numbers, const QString &file = QString()) override
    {
        return answer && answer(numbers, file);
    }
};
