#pragma once

#include <QList>
#include <QString>

#include <utility>

class TDataModule1;

/// Writes the settings `params` (name, value) in one transaction: all of them, or none when a
/// write or the commit fails. False then, with the database's error text in `error`.
bool SaveSystemParams(TDataModule1 &dm, const QList<std::pair<QString, QString>> &params, QString *error = nullptr);
