#include "support/okx/okx_order_book.h"

#include <QJsonArray>
#include <QStringList>

namespace kw::test {

namespace {

// The attached legs after an amend's arguments: each changes the entry it
// names (attachAlgoId or attachAlgoClOrdId, else the first), its
// "new..." fields under their plain names, as OKX then lists the order.
QJsonArray amendedLegs(QJsonArray legs, const QJsonArray& args) {
  for (const QJsonValue& value : args) {
    const QJsonObject arg = value.toObject();
    qsizetype at = legs.isEmpty() ? -1 : 0;
    for (qsizetype k = 0; k < legs.size(); ++k) {
      const QJsonObject leg = legs.at(k).toObject();
      for (const char* id : {"attachAlgoId", "attachAlgoClOrdId"}) {
        const QString named = arg.value(QLatin1String(id)).toString();
        if (!named.isEmpty() && leg.value(QLatin1String(id)).toString() == named) at = k;
      }
    }
    QJsonObject leg = at < 0 ? QJsonObject() : legs.at(at).toObject();
    for (auto it = arg.begin(); it != arg.end(); ++it) {
      const QString field = it.key();
      leg.insert(field.startsWith(u"new") && field.size() > 3 ? field.at(3).toLower() + field.mid(4) : field, it.value());
    }
    if (at < 0) {
      legs.append(leg);
    } else {
      legs[at] = leg;
    }
  }
  return legs;
}


const char* idField(OkxOrderBook::Kind kind) { return kind == OkxOrderBook::Kind::algo ? "algoId" : "ordId"; }
const char* clientField(OkxOrderBook::Kind kind) {
  return kind == OkxOrderBook::Kind::algo ? "algoClOrdId" : "clOrdId";
}

QString text(const QJsonObject& order, const char* field) { return order.value(QLatin1String(field)).toString(); }

}  // namespace

QList<QJsonObject>* OkxOrderBook::list(const QByteArray& apiKey, Kind kind) {
  Book& book = books_[apiKey];
  return kind == Kind::algo ? &book.algos : &book.orders;
}

const QList<QJsonObject>* OkxOrderBook::list(const QByteArray& apiKey, Kind kind) const {
  const auto found = books_.find(apiKey);
  if (found == books_.end()) return nullptr;
  return kind == Kind::algo ? &found->second.algos : &found->second.orders;
}

qsizetype OkxOrderBook::indexOf(const QList<QJsonObject>& orders, Kind kind, const QString& id,
                                const QString& clientId, const QString& instId) const {
  for (qsizetype i = 0; i < orders.size(); ++i) {
    const QJsonObject& order = orders[i];
    if (!instId.isEmpty() && text(order, "instId") != instId) continue;
    if (!id.isEmpty() ? text(order, idField(kind)) == id
                      : !clientId.isEmpty() && text(order, clientField(kind)) == clientId)
      return i;
  }
  return -1;
}

OkxBookAnswer OkxOrderBook::place(const QByteArray& apiKey, QJsonObject args, Kind kind, qint64 nowMs) {
  QList<QJsonObject>& orders = *list(apiKey, kind);
  const QString clientId = text(args, clientField(kind));
  if (!clientId.isEmpty() && indexOf(orders, kind, {}, clientId, {}) >= 0)
    return {std::nullopt, QStringLiteral("51016"), QStringLiteral("Duplicated clOrdId")};
  args.insert(QLatin1String(idField(kind)), QString::number(nextId_++));
  args.insert(QStringLiteral("state"), QStringLiteral("live"));
  args.insert(QStringLiteral("accFillSz"), QStringLiteral("0"));
  args.insert(QStringLiteral("cTime"), QString::number(nowMs));
  args.insert(QStringLiteral("uTime"), QString::number(nowMs));
  orders.append(args);
  return {args};
}

std::optional<QJsonObject> OkxOrderBook::find(const QByteArray& apiKey, Kind kind, const QString& id,
                                              const QString& clientId, const QString& instId) const {
  const QList<QJsonObject>* orders = list(apiKey, kind);
  if (!orders) return std::nullopt;
  const qsizetype i = indexOf(*orders, kind, id, clientId, instId);
  if (i < 0) return std::nullopt;
  return (*orders)[i];
}

OkxBookAnswer OkxOrderBook::cancel(const QByteArray& apiKey, Kind kind, const QString& id, const QString& clientId,
                                   const QString& instId) {
  QList<QJsonObject>& orders = *list(apiKey, kind);
  const qsizetype i = indexOf(orders, kind, id, clientId, instId);
  if (i < 0)
    return {std::nullopt, QStringLiteral("51400"),
            QStringLiteral("Order cancellation failed as the order has been filled, canceled or does not exist")};
  const QString state = text(orders[i], "state");
  if (state == u"canceled")
    return {std::nullopt, QStringLiteral("51401"), QStringLiteral("Order has been canceled")};
  if (state == u"filled" || state == u"effective")
    return {std::nullopt, QStringLiteral("51402"), QStringLiteral("Order has been completed")};
  orders[i].insert(QStringLiteral("state"), QStringLiteral("canceled"));
  return {orders[i]};
}

OkxBookAnswer OkxOrderBook::amend(const QByteArray& apiKey, Kind kind, const QString& id, const QString& clientId,
                                  const QJsonObject& changes, qint64 nowMs) {
  QList<QJsonObject>& orders = *list(apiKey, kind);
  const qsizetype i = indexOf(orders, kind, id, clientId, {});
  const QString state = i < 0 ? QString() : text(orders[i], "state");
  if (state != u"live" && state != u"partially_filled")
    return {std::nullopt, QStringLiteral("51503"),
            QStringLiteral("Order modification failed as the order has been filled, canceled or does not exist")};
  static const QStringList kNames{"instId", "ordId", "clOrdId", "algoId", "algoClOrdId", "reqId", "cxlOnFail"};
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    QString field = it.key();
    if (kNames.contains(field)) continue;
    if (field == u"attachAlgoOrds") {
      orders[i].insert(field, amendedLegs(orders[i].value(field).toArray(), it.value().toArray()));
      continue;
    }
    if (field.startsWith(u"new") && field.size() > 3) field = field.at(3).toLower() + field.mid(4);
    orders[i].insert(field, it.value());
  }
  orders[i].insert(QStringLiteral("uTime"), QString::number(nowMs));
  return {orders[i]};
}

void OkxOrderBook::setState(const QByteArray& apiKey, Kind kind, const QString& id, const QString& state) {
  QList<QJsonObject>& orders = *list(apiKey, kind);
  const qsizetype i = indexOf(orders, kind, id, {}, {});
  if (i < 0) return;
  orders[i].insert(QStringLiteral("state"), state);
  if (state == u"filled") orders[i].insert(QStringLiteral("accFillSz"), orders[i].value(QStringLiteral("sz")));
}

QList<QJsonObject> OkxOrderBook::orders(const QByteArray& apiKey, Kind kind) const {
  const QList<QJsonObject>* found = list(apiKey, kind);
  return found ? *found : QList<QJsonObject>();
}

int OkxOrderBook::count(const QByteArray& apiKey, Kind kind) const { return int(orders(apiKey, kind).size()); }

QList<QJsonObject> OkxOrderBook::live(const QByteArray& apiKey, Kind kind) const {
  QList<QJsonObject> out;
  for (const QJsonObject& order : orders(apiKey, kind)) {
    const QString state = text(order, "state");
    if (state == u"live" || state == u"partially_filled") out.append(order);
  }
  return out;
}

int OkxOrderBook::total() const {
  int n = 0;
  for (const auto& [key, book] : books_) n += int(book.orders.size() + book.algos.size());
  return n;
}

}  // namespace kw::test
