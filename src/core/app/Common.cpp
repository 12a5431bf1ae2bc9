#include "core/app/Common.h"

#include "core/app/Clock.h"
#include "core/app/DataPaths.h"
#include "core/app/DateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

#ifndef TELVORO_VERSION_TEXT
#define TELVORO_VERSION_TEXT "0.0.0.0"
#endif

namespace {

constexpr int kPasswordPadLength = 32;
// Set in the length field of a stored password held as UTF-8 bytes.
constexpr unsigned kUtf8LengthFlag = 0x8000;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

void AppendHexByte(QString &out, unsigned value)
{
    out += QLatin1Char(kHexDigits[(value >> 4) & 0xF]);
    out += QLatin1Char(kHexDigits[value & 0xF]);
}

// Replaces every hex digit d by 15 - d; false when a character is not a hex digit.
bool ComplementHex(QString &text)
{
    for (QChar &c : text) {
        const int d = HexValue(c);
        if (d < 0)
            return false;
        c = QLatin1Char(kHexDigits[15 - d]);
    }
    return true;
}

unsigned XorLowBytes(QStringView text)
{
    unsigned x = 0;
    for (QChar c : text)
        x ^= c.unicode() & 0xFFu;
    return x;
}

enum class TDateOrder
{
    YearMonthDay,
    MonthDayYear,
};

// One way of reading a date: its separator, the order of its parts and how many digits the
// year may have, followed by an optional blank and a time of hours, minutes and seconds.
class TDateReading final
{
public:
    TDateReading(char separator, TDateOrder order, int maxYearDigits)
        : m_order(order)
    {
        const QString sep = QRegularExpression::escape(QString(QLatin1Char(separator)));
        const QString year = QStringLiteral("([0-9]{1,%1})").arg(maxYearDigits);
        const QString part = QStringLiteral("([0-9]{1,2})");
        const QString date = order == TDateOrder::YearMonthDay ? year + sep + part + sep + part
                                                               : part + sep + part + sep + year;
        m_re.setPattern(QLatin1Char('^') + date
                        + QStringLiteral("(?:[ \\t]+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?$"));
        m_re.optimize();
    }

    QDateTime Read(const QString &text) const
    {
        const QRegularExpressionMatch m = m_re.match(text);
        if (!m.hasMatch())
            return {};
        const bool ymd = m_order == TDateOrder::YearMonthDay;
        const int yearGroup = ymd ? 1 : 3;
        const QDate d(CompleteYear(m.captured(yearGroup).toInt(), m.capturedLength(yearGroup)),
                      m.captured(ymd ? 2 : 1).toInt(), m.captured(ymd ? 3 : 2).toInt());
        if (!d.isValid())
            return {};
        QTime t(0, 0);
        if (m.capturedLength(4) > 0) {
            t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            if (!t.isValid())
                return {};
        }
        return QDateTime(d, t);
    }

private:
    // A year of one or two digits falls in the hundred years that begin fifty years ago.
    static int CompleteYear(int year, qsizetype digits)
    {
        if (digits > 2)
            return year;
        const int base = TClock::Today().year() - 50;
        int full = year + base / 100 * 100;
        if (full < base)
            full += 100;
        return full;
    }

    TDateOrder m_order;
    QRegularExpression m_re;
};

} // namespace

QString EncodePassword(const QString &password)
{
    if (password.isEmpty())
        return {};

    // A password of Latin-1 characters keeps the historical form: one byte per character and
    // the length in characters. Any other password is stored as its UTF-8 bytes, with the top
    // bit of the length field set and the length counted in bytes, so that no character is cut
    // to its low 8 bits and the older form still reads as before.
    bool latin1 = true;
    for (QChar c : password)
        latin1 = latin1 && c.unicode() <= 0xFF;
    QByteArray bytes = latin1 ? password.toLatin1() : password.toUtf8();
    const unsigned length = latin1 ? unsigned(password.size()) : unsigned(bytes.size()) | kUtf8LengthFlag;
    if ((length & ~kUtf8LengthFlag) >= kUtf8LengthFlag)
        return {}; // longer than the length field can say

    while (bytes.size() < kPasswordPadLength)
        bytes += char('A' + QRandomGenerator::global()->bounded(26));

    QString body;
    body.reserve(4 + 2 * bytes.size());
    AppendHexByte(body, (length >> 8) & 0xFF);
    AppendHexByte(body, length & 0xFF);
    for (char c : std::as_const(bytes))
        AppendHexByte(body, static_cast<unsigned char>(c));
    ComplementHex(body);

    QString stored;
    stored.reserve(2 + body.size());
    AppendHexByte(stored, XorLowBytes(body));
    return stored + body;
}

QString DecodePassword(const QString &stored)
{
    if (stored.size() <= 6)
        return {};
    const int high = HexValue(stored.at(0));
    const int low = HexValue(stored.at(1));
    if (high < 0 || low < 0)
        return {};
    if ((unsigned(high * 16 + low) ^ XorLowBytes(QStringView(stored).mid(2))) != 0)
        return {};

    QString body = stored.mid(2);
    if (!ComplementHex(body))
        return {};
    unsigned field = 0;
    for (int i = 0; i < 4; ++i)
        field = field * 16 + unsigned(HexValue(body.at(i)));
    const bool utf8 = (field & kUtf8LengthFlag) != 0;
    const qsizetype length = qsizetype(field & ~kUtf8LengthFlag);

    QByteArray bytes;
    for (qsizetype i = 4; bytes.size() < length && i + 1 < body.size(); i += 2)
        bytes += char(HexValue(body.at(i)) * 16 + HexValue(body.at(i + 1)));
    if (!utf8)
        return QString::fromLatin1(bytes);
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = decoder.decode(bytes);
    return decoder.hasError() || bytes.size() != length ? QString() : password;
}

QDateTime ParseDateTimeText(const QString &text)
{
    static const TDateReading dashYearMonthDay('-', TDateOrder::YearMonthDay, 4);
    static const TDateReading slashMonthDayYear('/', TDateOrder::MonthDayYear, 4);
    static const TDateReading slashMonthDayShortYear('/', TDateOrder::MonthDayYear, 2);
    static const TDateReading slashYearMonthDay('/', TDateOrder::YearMonthDay, 4);

    const QString s = text.trimmed();
    const TDateReading *readings[] = {
        s.contains(QLatin1Char('-')) ? &dashYearMonthDay : &slashMonthDayYear,
        &slashMonthDayShortYear,
        &slashYearMonthDay,
    };
    for (const TDateReading *reading : readings) {
        const QDateTime value = reading->Read(s);
        if (value.isValid())
            return value;
    }
    return ZeroDateTime();
}

QString GetFileVersionText(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return {};
    return QStringLiteral(TELVORO_VERSION_TEXT);
}

void FilterDigitKey(QChar &key)
{
    const char16_t u = key.unicode();
    if ((u < u'0' || u > u'9') && u != 8)
        key = QChar(0);
}

QString QuoteSqlText(const QString &text)
{
    QString quoted = text;
    return quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString DesktopEntryExecValue(const QStringList &command)
{
    // Quoting rules of the Exec key: each argument is double-quoted, and inside '"', '`', '$'
    // and '\\' take a backslash; '%' would start a field code and is doubled.
    QStringList args;
    for (const QString &word : command) {
        QString arg = QStringLiteral("\"");
        for (QChar c : word) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                arg += QLatin1Char('\\');
            else if (c == u'%')
                arg += QLatin1Char('%');
            arg += c;
        }
        arg += QLatin1Char('"');
        args << arg;
    }
    const QString quoted = args.join(QLatin1Char(' '));

    // The general string escapes of a desktop entry apply on top of the quoting.
    QString value;
    for (QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

QStringList RunOnWindowStartCommand()
{
    QStringList command{QCoreApplication::applicationFilePath()};
    if (TDataPaths::IsOverridden())
        command << QStringLiteral("--data-dir") << TDataPaths::DataDir();
    return command;
}

QString AutostartEntryPath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/telvoro.desktop");
}

bool SetRunOnWindowStart(bool flag)
{
    const QStringList command = RunOnWindowStartCommand();
    const QString program = command.constFirst();
#ifdef Q_OS_WIN
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    const QString name = QFileInfo(program).fileName();
    if (flag) {
        // Quoted so that a folder with blanks cannot be read as a different program.
        QStringList quoted;
        for (const QString &arg : command)
            quoted << QString(QLatin1Char('"') + QDir::toNativeSeparators(arg) + QLatin1Char('"'));
        run.setValue(name, quoted.join(QLatin1Char(' ')));
    } else
        run.remove(name);
    run.sync();
    return run.status() == QSettings::NoError;
#else
    const QString path = AutostartEntryPath();
    if (!flag)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (program.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Telvoro\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(DesktopEntryExecValue(command));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(entry.toUtf8());
    return out.commit();
#endif
}
