#pragma once

#include <QString>

/// File steps of the data module that must never leave a torn or world-readable file behind.
namespace dbfiles {

/// Copies `source` to `target`, which must not exist yet; the copy is readable by its owner
/// only and flushed to disk before this returns. On failure the partial target is removed.
bool CopyPrivate(const QString &source, const QString &target, QString *error);

/// Renames `source` over `target` in one step (an existing target is replaced atomically).
bool ReplaceWith(const QString &source, const QString &target, QString *error);

/// A name beside `path` that no file has yet: `path` + `suffix`, then `path` + `suffix` + "-2", ...
QString FreeName(const QString &path, const QString &suffix);

} // namespace dbfiles
