/*
 * Decides whether a reply asks to unsubscribe: the configured setting is split into words, then
 * the reply and each word are brought to one normalised form and compared whole.
 */
#include "core/optout/OptoutReply.h"

#include <QRegularExpression>

namespace OptoutReply {

QString WordsParam()
{
    return QStringLiteral("OptoutWords");
}

QString DefaultWords()
{
    return QStringLiteral("T,TD,N,R,退订,退,取消,0000");
}

QStringList ParseWords(const QString &setting)
{
    // ASCII and full-width commas and semicolons, the enumeration comma and any run of whitespace
    // all separate words.
    static const QRegularExpression separators(QStringLiteral("[,，;；、\\s]+"));
    return setting.split(separators, Qt::SkipEmptyParts);
}

QString Normalise(const QString &text)
{
    // NFKC turns "ｔｄ" into "td" and the ideographic blank into a plain one before trimming.
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded().trimmed();
}

bool IsOptoutReply(const QString &reply, const QStringList &words)
{
    const QString normalised = Normalise(reply);
    if (normalised.isEmpty())
        return false;
    for (const QString &word : words) {
        if (Normalise(word) == normalised)
            return true;
    }
    return false;
}

} // namespace OptoutReply
