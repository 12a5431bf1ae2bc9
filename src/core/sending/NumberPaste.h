#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>

/// `text` without its leading and trailing blanks and control characters (up to U+0020).
/// Full-width spaces stay: a Chinese text may begin with them on purpose.
QString TrimSmsText(const QString &text);

/// Merges pasted text into a number list and returns the new list: the `current` entries first,
/// then, for every line of `pasted` (split at CR and LF, each line trimmed as TrimSmsText does):
/// a line of exactly eleven characters is taken when it is a mobile number; a longer line gives
/// every number found in it (TMobileNoFilter::Filter); a shorter line gives nothing. Each number
/// enters the list once, the entries of `current` included.
///
/// Runs on any thread. `cancel` is polled between lines; when it is set the function stops and
/// returns an empty list with `*cancelled` true. `done` receives the number of characters of
/// `pasted` handled so far.
QStringList MergePastedNumbers(const QStringList &current, QStringView pasted,
                               const std::atomic<bool> *cancel = nullptr, std::atomic<qint64> *done = nullptr,
                               bool *cancelled = nullptr);
