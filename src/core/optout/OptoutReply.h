#pragma once

#include <QString>
#include <QStringList>

/// Recognises the replies that ask for no more messages ("TD", "退订", ...).
namespace OptoutReply {

/// The system parameter holding the words, and its default.
QString WordsParam();
QString DefaultWords();

/// The words of the setting: separated by commas (also "，"), semicolons or blanks; empty
/// entries dropped. An empty setting gives no words, so nothing is recognised.
QStringList ParseWords(const QString &setting);

/// The form replies and words are compared in: full-width letters, digits and blanks made
/// ordinary (compatibility normalisation), case folded, blanks at both ends removed.
QString Normalise(const QString &text);

/// True when the whole reply, so normalised, is one of `words` ("退订吧" is not "退订").
bool IsOptoutReply(const QString &reply, const QStringList &words);

} // namespace OptoutReply
