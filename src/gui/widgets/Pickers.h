#pragma once

#include <QString>
#include <QStringList>

/// The template library in pick mode, as the pages that insert a template see it.
class ITemplatePicker
{
public:
    ITemplatePicker() = default;
    virtual ~ITemplatePicker() = default;
    ITemplatePicker(const ITemplatePicker &) = delete;
    ITemplatePicker &operator=(const ITemplatePicker &) = delete;

    /// Lets the user choose a template: true (and `text` set to it) when one was chosen.
    virtual bool PickNote(QString &text) = 0;
};

/// The number import dialog, as the pages that take a list of numbers see it.
class INumberImporter
{
public:
    INumberImporter() = default;
    virtual ~INumberImporter() = default;
    INumberImporter(const INumberImporter &) = delete;
    INumberImporter &operator=(const INumberImporter &) = delete;

    /// Starts with `numbers` and, when `file` is not empty (a file dropped on a number box),
    /// with that file chosen; true (and `numbers` set to the new list) when it ended with OK.
    virtual bool ImportNumbers(QStringList &numbers, const QString &file = QString()) = 0;
};
