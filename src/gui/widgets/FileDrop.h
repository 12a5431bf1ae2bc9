#pragma once

#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

/// The suffixes of the files the import dialogs read: text lists, delimited tables (the
/// customer import also reads CSV) and workbooks.
inline const QStringList kTextFileSuffixes{QStringLiteral("txt")};
inline const QStringList kDelimitedTextSuffixes{QStringLiteral("txt"), QStringLiteral("csv")};
inline const QStringList kWorkbookSuffixes{QStringLiteral("xls"), QStringLiteral("xlsx")};

/// Lets the user drop one local file onto `target` (and its viewport, for a list or text box):
/// a drag that carries exactly one local file whose suffix, in any case, is one of `suffixes`
/// is accepted and `dropped` gets the file's path; any other drag goes on to the widget as
/// before (text dragged into a text box still lands there).
void AcceptFileDrops(QWidget *target, const QStringList &suffixes, std::function<void(const QString &path)> dropped);

/// The single local file a drag carries when its suffix is one of `suffixes`; else empty.
QString DroppedFile(const QMimeData *mime, const QStringList &suffixes);

/// True when `path` names a workbook (.xls, .xlsx), by its suffix.
bool IsWorkbookFile(const QString &path);
