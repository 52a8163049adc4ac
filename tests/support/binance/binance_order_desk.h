#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The order side of the Binance imitation: one order book per API key and
// market, the exchange's documented checks on what an order carries, and
// its answers in the exchange's own JSON. REST and the WebSocket API both
// end here, so a test counts the orders that exist whatever road they took.
namespace kw::test {

enum class BinanceMarket;

// One order as the exchange holds it. Conditional futures orders ("algo")
// carry their algo id in orderId and their client algo id in clientOrderId.
struct BinanceOrder {
  qint64 orderId = 0;
  qint64 orderListId = -1;
  QString listClientOrderId;  // of the list the order belongs to
  QString clientOrderId, symbol, side, type, timeInForce;
  QString quantity, price, stopPrice, quoteOrderQty;
  QString status = QStringLiteral("NEW");
  QString executedQty;  // filled so far; empty for none
  bool reduceOnly = false;
  bool closePosition = false;  // a conditional order closing the whole position
  bool algo = false;
  qint64 time = 0;
};

// Per-symbol filters the placement checks, when set: decimals beyond the
// step or tick give -1111, a value off the step or tick -1013, a value below
// the minimum notional -1013 (spot) or -4164 (futures). The exchange
// information lists them with the status (placement does not read it).
struct BinanceOrderRules {
  QString stepSize, tickSize, minNotional;
  QString status = QStringLiteral("TRADING");
};

// What one order action answered: the HTTP status and the body, which is
// the result or Binance's {"code","msg"}.
struct BinanceOrderAnswer {
  int status = 200;
  QByteArray body;
  bool ok() const { return status == 200; }
};

using BinanceParams = QHash<QString, QString>;

// Client ids that between them hold every character the exchange allows in
// one (^[\.A-Z\:/a-z0-9_-]{1,36}$), each id within the 36.
QStringList clientIdsOfEveryAllowedCharacter();

class BinanceOrderDesk {
 public:
  // The action named by a REST method and path ("POST", "/api/v3/order") or
  // a WebSocket API method ("order.place"); none when it is not an order
  // action of that market.
  static std::optional<QString> restAction(BinanceMarket market, const QByteArray& method, const QString& path);
  static bool knowsSocketMethod(BinanceMarket market, const QString& method);

  // Runs an action ("order.place", "orderList.place.oto", ...) for the key.
  BinanceOrderAnswer run(BinanceMarket market, const QByteArray& apiKey, const QString& action,
                         const BinanceParams& params, qint64 now);

  void setRules(BinanceMarket market, const QString& symbol, BinanceOrderRules rules);
  // The symbols of the market with rules set, by name.
  QList<std::pair<QString, BinanceOrderRules>> rules(BinanceMarket market) const;
  // Every order of the key and market, in placement order; open ones only when asked.
  QList<BinanceOrder> orders(BinanceMarket market, const QByteArray& apiKey, bool openOnly = false) const;
  // A fill's new status and filled quantity on the book
  // (binance_imitation_user_events.cpp); false for an unknown order.
  bool setStatus(BinanceMarket market, const QByteArray& apiKey, qint64 orderId, const QString& status,
                 const QString& executedQty = {});

 private:
  struct Book {
    QList<BinanceOrder> orders;
  };
  using BookKey = std::pair<int, QByteArray>;

  BinanceOrderAnswer place(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now,
                           bool algo);
  BinanceOrderAnswer placeList(Book& book, const QString& kind, const BinanceParams& params, qint64 now);
  BinanceOrderAnswer cancel(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now,
                            bool algo);
  BinanceOrderAnswer cancelList(Book& book, const BinanceParams& params, qint64 now);
  BinanceOrderAnswer queryList(Book& book, const BinanceParams& params);
  BinanceOrderAnswer query(BinanceMarket market, Book& book, const BinanceParams& params, bool algo);
  BinanceOrderAnswer modify(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now);
  BinanceOrderAnswer cancelReplace(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now);
  // The first documented refusal of an order, or none; withoutQuantity
  // when the order is sized by its quote amount or closes a position, and
  // `replacing` (an order being modified) no duplicate of its own id.
  std::optional<BinanceOrderAnswer> refuse(BinanceMarket market, const Book& book, const BinanceOrder& order,
                                           bool withoutQuantity, const BinanceOrder* replacing = nullptr) const;
  BinanceOrder* find(Book& book, const BinanceParams& params, bool algo, const QString& prefix = {});
  QByteArray orderJson(BinanceMarket market, const BinanceOrder& order) const;

  std::map<BookKey, Book> books_;
  std::map<std::pair<int, QString>, BinanceOrderRules> rules_;
  qint64 nextOrderId_ = 1000;
  qint64 nextListId_ = 1;
};

}  // namespace kw::test
