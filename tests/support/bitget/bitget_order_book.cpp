#include "support/bitget/bitget_order_book.h"

#include <algorithm>

namespace kw::test {

namespace {

bool isOpen(const BitgetOrder& order) {
  return order.state == u"live" || order.state == u"partially_filled" || order.state == u"new";
}

}  // namespace

BitgetOrder* BitgetOrderBook::place(const QByteArray& apiKey, BitgetOrderKind kind, QJsonObject fields,
                                    qint64 nowMs) {
  const QString clientOid = fields.value(QStringLiteral("clientOid")).toString();
  if (!clientOid.isEmpty() && find(apiKey, kind, {}, clientOid)) return nullptr;
  BitgetOrder order;
  order.orderId = QString::number(nextId_++);
  order.clientOid = clientOid;
  order.kind = kind;
  order.fields = std::move(fields);
  order.createdMs = order.updatedMs = nowMs;
  QList<BitgetOrder>& book = books_[{apiKey, kind}];
  book.append(std::move(order));
  return &book.last();
}

BitgetOrder* BitgetOrderBook::find(const QByteArray& apiKey, BitgetOrderKind kind, const QString& orderId,
                                   const QString& clientOid) {
  const auto book = books_.find({apiKey, kind});
  if (book == books_.end() || (orderId.isEmpty() && clientOid.isEmpty())) return nullptr;
  for (BitgetOrder& order : book->second) {
    if (orderId.isEmpty() ? order.clientOid == clientOid : order.orderId == orderId) return &order;
  }
  return nullptr;
}

QList<BitgetOrder> BitgetOrderBook::orders(const QByteArray& apiKey, BitgetOrderKind kind) const {
  const auto book = books_.find({apiKey, kind});
  return book == books_.end() ? QList<BitgetOrder>() : book->second;
}

int BitgetOrderBook::count(const QByteArray& apiKey, BitgetOrderKind kind) const {
  return int(orders(apiKey, kind).size());
}

int BitgetOrderBook::openCount(const QByteArray& apiKey, BitgetOrderKind kind) const {
  const QList<BitgetOrder> all = orders(apiKey, kind);
  return int(std::count_if(all.begin(), all.end(), isOpen));
}

void BitgetOrderBook::route(const QByteArray& method, const QString& path, Route route) {
  routes_[{method.toUpper(), path}] = std::move(route);
}

std::optional<HttpAnswer> BitgetOrderBook::answer(const QByteArray& apiKey, const RecordedRequest& request) {
  const auto route = routes_.find({request.method.toUpper(), request.path});
  if (route == routes_.end()) return std::nullopt;
  HttpAnswer handled = route->second(apiKey, request);
  const auto after = after_.find(request.path);
  if (after == after_.end() || after->second.times <= 0) return handled;
  --after->second.times;
  if (!after->second.answer) return handled.held();
  return *after->second.answer;
}

void BitgetOrderBook::failAfterHandling(const QString& path, HttpAnswer answer, int times) {
  after_[path] = After{std::move(answer), times};
}

void BitgetOrderBook::holdAfterHandling(const QString& path, int times) { after_[path] = After{std::nullopt, times}; }

}  // namespace kw::test
