#pragma once

#include "support/binance/binance_imitation.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <utility>
#include <vector>

namespace kw::test {

// An API key the peer accepts and what the exchange says of it. Rights are
// the key-restriction flags: "spot", "futures", "margin", "withdrawals",
// "portfolio" (a portfolio-margin account).
struct PeerKey {
  QByteArray apiKey, secret;
  QStringList rights;
};

// Binance for a terminal started beside it: the loopback imitation with
// candles for every interval of each symbol (spot and USDT-margined, a wave
// ending at the current candle), 24-hour tickers, a small book, each
// symbol's order rules (listed by the exchange information), the keys
// given with their rights and a USDT balance, and a line on standard output
// for each request when asked, and for each order the desk takes on either
// road (REST or the WebSocket API): "binance order futures LIMIT BUY at
// 59000" with its list's client id when it belongs to one and its price
// when it has one (and a list's leg its trigger: "... stop 70000"),
// "binance order futures LIMIT BUY moved 58900.0" when an open order's price
// changes in place, and "... cancelled" when it ends so (a list's leg with
// " list=ID" after it).
class BinanceVenue {
 public:
  BinanceVenue(const QStringList& symbols, const QList<PeerKey>& keys, bool logRequests);

  // The variables the terminal reads to reach it, each a whole address
  // (http:// and ws:// on 127.0.0.1), one for every address it opens; the
  // host-wide KWELT_ENDPOINT_BINANCE_HOST is not among them, so a refusing
  // one set beside them catches any address added later.
  std::vector<std::pair<QByteArray, QByteArray>> environment() const;

  // Places a GTC limit order of the first key in the book, as if the
  // terminal had placed it: "futures:BTCUSDT:BUY:59000:0.01" (market,
  // symbol, side, price, quantity). False, with the reason, for a spec
  // that is not one, or an order the book refuses.
  bool placeLimitOrder(const QString& spec, QString* problem);

  // Sets a futures position of the first key: "BTCUSDT:0.01:60000" (symbol,
  // signed amount, entry price), optionally with the mark price, the
  // liquidation price and the leverage the exchange answers for it:
  // "BTCUSDT:0.01:60000:60250:54321:10" (else the symbol's price level, no
  // liquidation price and the exchange's default leverage). Market orders of
  // the symbol fill at once and move it.
  bool setPosition(const QString& spec, QString* problem);

  // While held, GET /fapi/v3/positionRisk gets no answer; released, the
  // requests held are dropped (the client's network layer sends each once
  // more) and every one from then on is answered.
  void holdPositions();
  void releasePositions();

  // Gives a symbol's series of one interval a history reaching DAYS back,
  // in both markets: "BTCUSDT:1m:35" (symbol, interval, days; at most
  // 60,000 rows), its newest candles the same as before. False, with the
  // reason, for a spec that is not one or an unlisted symbol.
  bool setHistory(const QString& spec, QString* problem);

  // "spot,futures" and the like into the known rights; the unknown ones
  // are named in `unknown`.
  static QStringList parseRights(const QString& text, QStringList* unknown);

 private:
  void addMarketData(const QStringList& symbols, qint64 nowMs);
  void addKey(const PeerKey& key, qint64 nowMs);

  void reportNewOrders();
  void fillFuturesMarketOrders();

  BinanceImitation imitation_;
  QStringList symbols_;
  QList<QByteArray> apiKeys_;
  QSet<QString> reported_;  // market and order id
  QHash<QString, QString> reportedPrices_;  // market and order id: the price last reported
  QSet<QString> reportedCancels_;           // market and order id
  QTimer orderWatch_;
  QHash<QByteArray, QList<QJsonObject>> positions_;  // set by setPosition, by key
};

}  // namespace kw::test
