#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The orders the OKX imitation holds, one book per API key, shared by every
// road an order takes (REST and the trade socket ops): placing, amending,
// cancelling and looking up by order id or client id, so a test counts what
// exists after a fault.
//
//   OkxOrderBook book;
//   const auto placed = book.place("key", args);   // args as OKX receives them
//   EXPECT_EQ(book.count("key"), 1);
//   book.setState("key", placed.order->value("ordId").toString(), "filled");
//
// An order is its OKX fields (those it was placed with, then "ordId" or
// "algoId", "state", "cTime", "uTime", "accFillSz"). Ordinary orders carry
// "clOrdId", algo orders "algoClOrdId"; a client id may stand once per key
// and kind (51016 otherwise). Refusals carry OKX's sCode and sMsg.
namespace kw::test {

// What one book operation answered: the order as it now stands, or OKX's
// refusal.
struct OkxBookAnswer {
  std::optional<QJsonObject> order{};
  QString sCode = QStringLiteral("0");
  QString sMsg{};
  bool ok() const { return order.has_value(); }
};

class OkxOrderBook {
 public:
  enum class Kind { order, algo };

  // A new live order (algo: state "live", id "algoId") at the time given.
  OkxBookAnswer place(const QByteArray& apiKey, QJsonObject args, Kind kind, qint64 nowMs);
  // The order by id, else by client id (instId must match when given).
  std::optional<QJsonObject> find(const QByteArray& apiKey, Kind kind, const QString& id,
                                  const QString& clientId, const QString& instId = {}) const;
  // Cancels a live order: 51400 when none, 51401 when already canceled,
  // 51402 when filled.
  OkxBookAnswer cancel(const QByteArray& apiKey, Kind kind, const QString& id, const QString& clientId,
                       const QString& instId = {});
  // Sets the fields of a live order ("newPx" as "px", "newSz" as "sz", the
  // algo "newTpTriggerPx" ... as their plain names, the "attachAlgoOrds"
  // arguments on the legs they name the same way, any other as given):
  // 51503 when the order is not live.
  OkxBookAnswer amend(const QByteArray& apiKey, Kind kind, const QString& id, const QString& clientId,
                      const QJsonObject& changes, qint64 nowMs);
  // A test moves an order on: "filled", "canceled", "partially_filled",
  // "effective" (algo).
  void setState(const QByteArray& apiKey, Kind kind, const QString& id, const QString& state);

  QList<QJsonObject> orders(const QByteArray& apiKey, Kind kind = Kind::order) const;
  int count(const QByteArray& apiKey, Kind kind = Kind::order) const;
  // The orders still working ("live" or "partially_filled").
  QList<QJsonObject> live(const QByteArray& apiKey, Kind kind = Kind::order) const;
  // The orders of every key and kind.
  int total() const;

 private:
  struct Book {
    QList<QJsonObject> orders;
    QList<QJsonObject> algos;
  };
  QList<QJsonObject>* list(const QByteArray& apiKey, Kind kind);
  const QList<QJsonObject>* list(const QByteArray& apiKey, Kind kind) const;
  qsizetype indexOf(const QList<QJsonObject>& orders, Kind kind, const QString& id, const QString& clientId,
                    const QString& instId) const;

  std::map<QByteArray, Book> books_;
  qint64 nextId_ = 680'000'000'000'000'001;
};

}  // namespace kw::test
