#include "common/services/order/order_rows.h"

#include "common/services/binance/binance_value_readers.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace kw {

namespace {

const std::array<QString, 4> kOrderIdKeys{QStringLiteral("orderId"), QStringLiteral("clientOrderId"),
                                          QStringLiteral("algoId"), QStringLiteral("clientAlgoId")};

}  // namespace

QString OrderRows::text(const Value& value) { return binance::valueText(value); }

QString OrderRows::upperText(const Value& value) { return text(value).trimmed().toUpper(); }

ValueList OrderRows::decorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                    const QString& platform) {
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) {
    Value copy = row.shallowCopy();
    copy.insert(QStringLiteral("platform"), platform);
    copy.insert(QStringLiteral("accountKey"), accountKey);
    copy.insert(QStringLiteral("account"), accountLabel);
    copy.insert(QStringLiteral("accountName"), accountLabel);
    out.push_back(std::move(copy));
  }
  return out;
}

ValueList OrderRows::filterHistoryOrders(const ValueList& rows) {
  ValueList out;
  for (const Value& row : rows) {
    if (text(row.value(QStringLiteral("status"))).toUpper() != QLatin1String("NEW")) out.push_back(row);
  }
  return out;
}

qint64 OrderRows::resolveTimeValue(const Value& row) {
  static const std::array<QString, 8> keys{
      QStringLiteral("openTime"),   QStringLiteral("time"),       QStringLiteral("uTime"),
      QStringLiteral("updateTime"), QStringLiteral("cTime"),      QStringLiteral("createTime"),
      QStringLiteral("createdTime"), QStringLiteral("timestamp")};
  for (const QString& key : keys) {
    const Value value = row.value(key);
    if (!value.isNull()) return binance::parseTimeToInt(value);
  }
  return 0;
}

ValueList OrderRows::sortByTimeDesc(const ValueList& rows) {
  if (rows.size() < 2) return rows;
  std::vector<std::pair<qint64, size_t>> order;
  order.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) order.emplace_back(resolveTimeValue(rows[i]), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  ValueList out;
  out.reserve(rows.size());
  for (const auto& [time, index] : order) out.push_back(rows[index]);
  return out;
}

QString OrderRows::resolveOrderKey(const Value& row) {
  const QString symbol = text(row.value(QStringLiteral("symbol"))).toUpper();
  for (const QString& key : kOrderIdKeys) {
    const QString id = text(row.value(key));
    if (!id.isEmpty()) return symbol + u'|' + id;
  }
  if (upperText(row.value(QStringLiteral("platform"))) == QLatin1String("OKX")) {
    const QString group = resolveOrderGroupKey(row);
    if (!group.isEmpty()) return symbol + QStringLiteral("|group:") + group;
  }
  return symbol;
}

QString OrderRows::resolveOrderGroupKey(const Value& row) {
  const QString groupKey = text(row.value(QStringLiteral("groupKey"))).trimmed();
  if (!groupKey.isEmpty()) return groupKey;
  QString id = text(row.value(QStringLiteral("clientAlgoId"))).trimmed();
  if (id.isEmpty()) id = text(row.value(QStringLiteral("clientOrderId"))).trimmed();
  if (id.isEmpty()) return {};
  if (id.startsWith(QLatin1String("jv_otsl_"))) {
    const qsizetype last = id.lastIndexOf(u'_');
    return last > 0 ? id.left(last) : QString();
  }
  const QString upper = id.toUpper();
  if (upper.contains(QLatin1String("OTOCO")) || upper.contains(QLatin1String("OCO"))) {
    static const QRegularExpression trailingNumber(QStringLiteral("_(\\d+)$"));
    return id.remove(trailingNumber);
  }
  return {};
}

}  // namespace kw
