#pragma once

#include "support/loopback_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

// The Bitget imitation's orders: one book per API key, futures and spot
// orders and plan orders apart, each found by orderId or clientOid. A
// clientOid is one order's per key and kind: placing a second order with it
// is refused (the routes answer Bitget's duplicate code), so a test counts
// what exists after any fault.
//
//   BitgetOrderBook& book = bitget.orders();
//   EXPECT_EQ(book.count("key", BitgetOrderKind::Futures), 1);
//   const BitgetOrder* placed = book.find("key", BitgetOrderKind::Futures, {}, "kw1_2");
//
// Routes: the imitation hands each verified signed request to the route of
// its method and path, with the request's key. Faults after handling: the
// request is handled (an order placed, cancelled, changed) and its answer
// then replaced, so "placed, answer lost" and "not placed" are two faults.
namespace kw::test {

enum class BitgetOrderKind { Futures, FuturesPlan, Spot, SpotPlan };

struct BitgetOrder {
  QString orderId;
  QString clientOid;
  BitgetOrderKind kind = BitgetOrderKind::Futures;
  // The placement's body as received, then what later requests changed.
  QJsonObject fields;
  // Bitget's words: "live", "partially_filled", "filled", "canceled" for
  // orders; "live", "executed", "cancelled" for plan orders.
  QString state = QStringLiteral("live");
  QString filled = QStringLiteral("0");
  qint64 createdMs = 0;
  qint64 updatedMs = 0;
};

class BitgetOrderBook {
 public:
  using Route = std::function<HttpAnswer(const QByteArray& apiKey, const RecordedRequest& request)>;

  // The new order, or none when the key holds one of this kind with the
  // same non-empty clientOid already. Ids count up from 1000000000001.
  BitgetOrder* place(const QByteArray& apiKey, BitgetOrderKind kind, QJsonObject fields, qint64 nowMs);
  // By orderId when it is not empty, else by clientOid; none when neither
  // matches an order of this kind.
  BitgetOrder* find(const QByteArray& apiKey, BitgetOrderKind kind, const QString& orderId,
                    const QString& clientOid);
  QList<BitgetOrder> orders(const QByteArray& apiKey, BitgetOrderKind kind) const;
  int count(const QByteArray& apiKey, BitgetOrderKind kind) const;
  // Orders of this kind in the state "live" or "partially_filled".
  int openCount(const QByteArray& apiKey, BitgetOrderKind kind) const;

  void route(const QByteArray& method, const QString& path, Route route);
  // The route's answer, none when no route serves the method and path.
  std::optional<HttpAnswer> answer(const QByteArray& apiKey, const RecordedRequest& request);

  // The next `times` requests to path are handled, then answered with
  // `answer` (HttpAnswer::dropped(), malformed(), of(503), ...).
  void failAfterHandling(const QString& path, HttpAnswer answer, int times = 1);
  // The next `times` requests to path are handled and their own answers
  // held until the test releases them (LoopbackHttpServer::releaseHeld).
  void holdAfterHandling(const QString& path, int times = 1);

 private:
  struct After {
    std::optional<HttpAnswer> answer;  // none: hold the real one
    int times = 0;
  };
  std::map<std::pair<QByteArray, BitgetOrderKind>, QList<BitgetOrder>> books_;
  std::map<std::pair<QByteArray, QString>, Route> routes_;
  std::map<QString, After> after_;
  qint64 nextId_ = 1'000'000'000'001;
};

}  // namespace kw::test
