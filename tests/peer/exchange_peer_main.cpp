// The loopback exchange imitations as a program of their own, for the real
// terminal started beside it (the X server tests):
//
//   kw_exchange_peer [--binance-key KEY:SECRET[:RIGHTS]]... [--symbols A,B,...]
//                    [--binance-order MARKET:SYMBOL:SIDE:PRICE:QTY]...
//                    [--binance-position SYMBOL:AMOUNT:ENTRY[:MARK:LIQUIDATION:LEVERAGE]]...
//                    [--binance-history SYMBOL:INTERVAL:DAYS]...
//                    [--binance-hold-positions] [--log-requests]
//                    [--market-package FILE [--market-ca FILE]]
//
// It prints the variables that point the terminal at it, one NAME=VALUE a
// line, then a line "ready", and serves until its standard input (a pipe or
// a terminal; /dev/null and files are not watched) closes or it gets
// SIGTERM or SIGINT; it then ends with 0. RIGHTS is a comma list
// of "spot", "futures", "margin", "withdrawals" and "portfolio" (default
// "spot,futures": a key every check passes). --log-requests then prints a
// line for each request ("binance http GET /api/v3/klines symbol=BTCUSDT",
// the symbol only when the request names one), so the reader
// must keep reading. --binance-order puts a GTC limit order of the first
// key in the book before "ready" (MARKET is "spot" or "futures");
// --binance-position gives the first key a futures position (a signed
// amount), which futures market orders then fill against at once, with the
// mark price, liquidation price and leverage the exchange tells of it when
// given. --binance-hold-positions leaves the positions query unanswered
// until the line "release positions" comes on standard input.
// --market-package also serves the maker's extension market (HTTPS on
// 127.0.0.1, MakerMarketVenue), whose downloads hand out that package
// file; --market-ca writes the authority its certificate is signed by (PEM)
// to a file before "ready", for the test environment to trust: the
// terminal itself trusts no such authority. With --log-requests the market
// prints a line for each request too ("maker GET /api/extend/list").
// Binance is the one exchange so far; another one joins as a class beside
// BinanceVenue whose environment() is printed with the others.
#include "peer/binance_venue.h"
#include "peer/maker_market_venue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

int usage(const QString& problem) {
  std::fprintf(stderr,
               "kw_exchange_peer: %s\n"
               "usage: kw_exchange_peer [--binance-key KEY:SECRET[:RIGHTS]]... [--symbols A,B,...] "
               "[--binance-order MARKET:SYMBOL:SIDE:PRICE:QTY]... [--binance-position "
               "SYMBOL:AMOUNT:ENTRY[:MARK:LIQUIDATION:LEVERAGE]]... "
               "[--binance-history SYMBOL:INTERVAL:DAYS]... [--binance-hold-positions] [--log-requests] "
               "[--market-package FILE [--market-ca FILE]]\n",
               qPrintable(problem));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList symbols{QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT"), QStringLiteral("SOLUSDT"),
                      QStringLiteral("XRPUSDT"), QStringLiteral("BNBUSDT"), QStringLiteral("DOGEUSDT")};
  QList<kw::test::PeerKey> keys;
  QStringList orders;
  QStringList positions;
  QStringList histories;
  bool logRequests = false;
  bool holdPositions = false;
  QString marketPackage;
  QString marketCa;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == u"--log-requests") {
      logRequests = true;
    } else if (arg == u"--binance-hold-positions") {
      holdPositions = true;
    } else if (arg == u"--market-package" && i + 1 < args.size()) {
      marketPackage = args[++i];
    } else if (arg == u"--market-ca" && i + 1 < args.size()) {
      marketCa = args[++i];
    } else if (arg == u"--binance-order" && i + 1 < args.size()) {
      orders.append(args[++i]);
    } else if (arg == u"--binance-position" && i + 1 < args.size()) {
      positions.append(args[++i]);
    } else if (arg == u"--binance-history" && i + 1 < args.size()) {
      histories.append(args[++i]);
    } else if ((arg == u"--binance-key" || arg == u"--symbols") && i + 1 < args.size()) {
      const QString value = args[++i];
      if (arg == u"--symbols") {
        symbols = value.toUpper().split(u',', Qt::SkipEmptyParts);
        if (symbols.isEmpty()) return usage(QStringLiteral("--symbols names no symbol"));
        continue;
      }
      const QStringList parts = value.split(u':');
      if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return usage(QStringLiteral("--binance-key takes KEY:SECRET[:RIGHTS]"));
      QStringList unknown;
      const QString rights = parts.size() == 3 ? parts[2] : QStringLiteral("spot,futures");
      kw::test::PeerKey key{parts[0].toUtf8(), parts[1].toUtf8(), kw::test::BinanceVenue::parseRights(rights, &unknown)};
      if (!unknown.isEmpty()) return usage(QStringLiteral("unknown rights: ") + unknown.join(u", "));
      keys.append(key);
    } else {
      return usage(QStringLiteral("unknown argument ") + arg);
    }
  }

  if (::pipe(g_signalPipe) != 0) return usage(QStringLiteral("no pipe for signals"));
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  QSocketNotifier signalled(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalled, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });

  kw::test::BinanceVenue binance(symbols, keys, logRequests);
  for (const QString& history : histories) {
    QString problem;
    if (!binance.setHistory(history, &problem)) return usage(problem);
  }
  for (const QString& order : orders) {
    QString problem;
    if (!binance.placeLimitOrder(order, &problem)) return usage(problem);
  }
  for (const QString& position : positions) {
    QString problem;
    if (!binance.setPosition(position, &problem)) return usage(problem);
  }
  if (holdPositions) binance.holdPositions();
  for (const auto& [name, value] : binance.environment())
    std::printf("%s=%s\n", name.constData(), value.constData());

  std::unique_ptr<kw::test::MakerMarketVenue> market;
  if (!marketCa.isEmpty() && marketPackage.isEmpty()) return usage(QStringLiteral("--market-ca needs --market-package"));
  if (!marketPackage.isEmpty()) {
    QFile package(marketPackage);
    if (!package.open(QIODevice::ReadOnly)) return usage(QStringLiteral("cannot read ") + marketPackage);
    market = std::make_unique<kw::test::MakerMarketVenue>(package.readAll(), logRequests);
    if (!marketCa.isEmpty()) {
      QFile authority(marketCa);
      if (!authority.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
          authority.write(kw::test::MakerMarketVenue::authorityPem()) < 0 || !authority.flush())
        return usage(QStringLiteral("cannot write ") + marketCa);
    }
    for (const auto& [name, value] : market->environment())
      std::printf("%s=%s\n", name.constData(), value.constData());
  }
  std::printf("ready\n");
  std::fflush(stdout);

  // The end of standard input ends the peer; of what is read, only the
  // line "release positions" does something.
  struct stat in {};
  const bool watched = ::fstat(STDIN_FILENO, &in) == 0 && (S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode) || ::isatty(STDIN_FILENO));
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  input.setEnabled(watched);
  QByteArray lines;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &lines, &binance] {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      input.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    lines.append(buffer, got);
    for (qsizetype end = lines.indexOf('\n'); end >= 0; end = lines.indexOf('\n')) {
      if (lines.left(end).trimmed() == "release positions") binance.releasePositions();
      lines.remove(0, end + 1);
    }
  });
  return app.exec();
}
