// telvoro-gatewaysim: the loopback SMS gateway as a program, for demos and manual checks.

#include "GatewaySim.h"
#include "TelvoroVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef Q_OS_UNIX
#include <pthread.h>
#endif

using namespace Qt::StringLiterals;

namespace
{
// Function-local statics, each created on first use; the printer thread is joined before main
// writes again, so neither stream is written from two threads at once.
QTextStream &Out()
{
    static QTextStream out(stdout);
    return out;
}

QTextStream &Err()
{
    static QTextStream err(stderr);
    return err;
}

// The raw form of a request as it arrived (percent escapes kept), passwords replaced by "***".
QString MaskedForm(const TSimRequest &r)
{
    QStringList pairs;
    for (const QByteArray &pair : r.FormText().split('&')) {
        const QByteArray key = pair.left(pair.indexOf('='));
        const bool secret = key == "pswd" || key == "newPswd" || key == "subPassword";
        pairs << (secret ? QString::fromLatin1(key) + u"=***"_s : QString::fromLatin1(pair));
    }
    return pairs.join(u'&');
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only when the file opened and every byte was written; Truncate replaces any earlier
    // content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // SIGINT and SIGTERM are taken by sigwait below, not by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before QCoreApplication or the server starts any thread, since new threads
    // inherit it; otherwise a server thread could receive the signal instead of sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"telvoro-gatewaysim"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TELVORO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A loopback SMS gateway that speaks the gateway protocol over an in-memory state.\n"
        "Accepted submissions use up product balance; every request is answered from the state.\n\n"
        "--fault takes [N:]KIND, where N is the number of the submission to fail (1 = the first;\n"
        "without N, every request fails) and KIND is one of status=CODE (a gateway status),\n"
        "http=CODE (an HTTP status), delay=MS, close (drop the connection mid-answer),\n"
        "nocomma (a first line without a comma), late=MS (accept the submission, answer after MS:\n"
        "later than the client waits), acceptdrop (accept it, then close without an answer),\n"
        "accepthttp=CODE (accept it, then answer with an HTTP status), acceptempty (accept it, then\n"
        "an empty answer), acceptraw=TEXT (accept it, then answer TEXT), acceptcut (accept it, then\n"
        "send half of the answer and close).\n"
        "N may be * for every submission (other requests are answered normally).\n\n"
        "Memory stays bounded however long it runs: requests are counted and only the last ones kept\n"
        "(--keep-requests), and accepted recipients are counted, not kept; --accepted-log records\n"
        "every accepted submission in a file.\n\n"
        "Example: telvoro-gatewaysim --port 18089 --fault 3:status=109"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hostOpt(u"host"_s, u"Address to listen on (default 127.0.0.1)."_s, u"ADDR"_s,
                                     u"127.0.0.1"_s);
    const QCommandLineOption portOpt(u"port"_s, u"Port to listen on; 0 picks a free one (default 18089)."_s,
                                     u"PORT"_s, u"18089"_s);
    const QCommandLineOption stateOpt(u"state"_s, u"JSON file with the accounts (default: the demo state)."_s,
                                      u"FILE"_s);
    const QCommandLineOption faultOpt(u"fault"_s, u"Make requests fail (repeatable; see above)."_s, u"FAULT"_s);
    const QCommandLineOption printStateOpt(u"print-demo-state"_s,
                                           u"Print the demo state as JSON (a starting point for --state) and exit."_s);
    const QCommandLineOption errmsgsOpt(u"write-errmsgs"_s,
                                        u"Write the sample errmsgs.ini into folder DIR (the client's data folder) "
                                        "and exit."_s,
                                        u"DIR"_s);
    const QCommandLineOption verboseOpt(u"verbose"_s,
                                        u"Print one line per request received: method, path and the form "
                                        "as sent (passwords masked)."_s);
    const QCommandLineOption acceptedOpt(u"accepted-log"_s,
                                         u"Append one line per accepted submission to FILE: account, count, "
                                         "first and last number (tab-separated)."_s,
                                         u"FILE"_s);
    const QCommandLineOption keepOpt(u"keep-requests"_s,
                                     u"Keep the last N requests in memory (default 100); the others are only "
                                     "counted."_s,
                                     u"N"_s, u"100"_s);
    parser.addOptions(
        {hostOpt, portOpt, stateOpt, faultOpt, printStateOpt, errmsgsOpt, verboseOpt, acceptedOpt, keepOpt});
    // process ends the program itself for help, version and unknown options.
    parser.process(app);

    // The two export options exit before the simulator is built or any port is opened.
    if (parser.isSet(printStateOpt)) {
        Out() << TGatewaySim::DemoState();
        return 0;
    }
    if (parser.isSet(errmsgsOpt)) {
        const QString dir = parser.value(errmsgsOpt);
        // The result of mkpath is not checked; a folder that cannot be made shows up as the write
        // failure below.
        QDir().mkpath(dir);
        if (!WriteFile(dir + u"/errmsgs.ini"_s, TGatewaySim::SampleErrMsgs())) {
            Err() << "cannot write " << dir << "/errmsgs.ini\n";
            return 1;
        }
        return 0;
    }

    bool keepOk = false;
    const int keep = parser.value(keepOpt).toInt(&keepOk);
    // Exit code 2 marks bad arguments or a bad state file, and 1 a failure to write or to listen;
    // 0 requests is accepted.
    if (!keepOk || keep < 0) {
        Err() << "bad --keep-requests " << parser.value(keepOpt) << '\n';
        return 2;
    }

    TGatewaySim sim;
    sim.KeepRequests(keep);
    // Nothing in this program reads them back: they are counted, or logged with --accepted-log.
    sim.KeepAcceptedNumbers(false);
    QString error;
    if (parser.isSet(stateOpt) && !sim.LoadStateFile(parser.value(stateOpt), &error)) {
        Err() << "cannot load state " << parser.value(stateOpt) << ": " << error << '\n';
        return 2;
    }
    if (parser.isSet(acceptedOpt))
        sim.SetAcceptedLog(parser.value(acceptedOpt));
    // Faults are applied in the order given: "3:status=109" fails the third submission, "*:close"
    // every submission, and "close" or "0:close" every request.
    for (const QString &faultText : parser.values(faultOpt)) {
        const qsizetype colon = faultText.indexOf(u':');
        bool ok = true;
        // The prefix must be non-empty, so ":close" is not taken as "*" and fails the number check
        // instead.
        const bool every = colon > 0 && faultText.left(colon) == u"*";
        const int n = colon < 0 || every ? 0 : faultText.left(colon).toInt(&ok);
        const auto fault = TSimFault::Parse(colon < 0 ? faultText : faultText.mid(colon + 1));
        if (!fault || !ok || n < 0) {
            Err() << "bad --fault " << faultText << '\n';
            return 2;
        }
        if (every)
            sim.FailEverySubmission(*fault);
        else if (n == 0)
            sim.FailAll(*fault);
        else
            sim.FailSubmission(n, *fault);
    }
    bool portOk = false;
    const int port = parser.value(portOpt).toInt(&portOk);
    // Port 0 passes the check and lets Start pick a free port; UrlPrefix then shows the one
    // chosen.
    if (!portOk || port < 0 || port > 65535) {
        Err() << "bad --port " << parser.value(portOpt) << '\n';
        return 2;
    }
    if (!sim.Start(parser.value(hostOpt), port)) {
        Err() << "cannot listen on " << parser.value(hostOpt) << ':' << port << '\n';
        return 1;
    }

    Out() << "telvoro-gatewaysim listening on " << sim.UrlPrefix() << '\n';
    // Only the first account of the loaded state is announced, with its password, so a demo can
    // sign in at once.
    const QJsonArray accounts = sim.State().value(u"accounts"_s).toArray();
    if (!accounts.isEmpty()) {
        const QJsonObject a = accounts.first().toObject();
        Out() << "demo account: " << a.value(u"account"_s).toString() << "  password: "
              << a.value(u"password"_s).toString() << (a.value(u"agent"_s).toBool() ? "  (agent)" : "") << '\n';
    }
    // Qt::endl flushes, so these lines appear at once even when stdout is a pipe.
    Out() << "stop with Ctrl+C" << Qt::endl;

    // Request lines are printed by polling the record, so the server threads never write to stdout.
    std::atomic<bool> done{false};
    std::thread printer;
    if (parser.isSet(verboseOpt)) {
        printer = std::thread([&sim, &done] {
            qint64 next = 0; // the number of the next request to print
            while (!done) {
                qint64 first = 0;
                // The kept requests come back as a window, with first set to the sequence number
                // of its oldest entry, which is how next - first indexes into it.
                const QList<TSimRequest> reqs = sim.KeptRequests(&first);
                // More arrived since the last look than are kept.
                if (first > next) {
                    // For example, with next 5, first 8 and three requests kept, this prints "(3
                    // requests not shown)" and then requests 8, 9 and 10.
                    Out() << "(" << (first - next) << " requests not shown)" << Qt::endl;
                    next = first;
                }
                for (; next < first + reqs.size(); ++next) {
                    const TSimRequest &r = reqs.at(next - first);
                    Out() << r.method << ' ' << r.path << ' ' << MaskedForm(r) << Qt::endl;
                }
                // done is checked only between polls, so stopping can wait up to one 200 ms sleep
                // for this thread.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
#ifdef Q_OS_UNIX
    int sig = 0;
    // The main thread blocks here until SIGINT or SIGTERM; the signal is taken here and does not
    // reach a default handler.
    sigwait(&stopSignals, &sig);
#else
    // Without POSIX signal waiting: the handlers only raise a flag that this loop watches.
    static std::atomic<bool> stopRequested{false};
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    // The printer is stopped and joined before Stop, so it never polls a stopped simulator; the
    // final counts are read after Stop.
    done = true;
    if (printer.joinable())
        printer.join();
    sim.Stop();
    Out() << "served " << sim.RequestCount() << " requests; accepted " << sim.AcceptedCount() << " submissions with "
          << sim.AcceptedRecipientCount() << " recipients" << Qt::endl;
    return 0;
}
