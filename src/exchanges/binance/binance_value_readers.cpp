#include "exchanges/binance/binance_value_readers.h"

#include "common/i18n/translation.h"

namespace kw::binance {

namespace {

struct LabelKey {
  const char* code;
  const char* key;
};

constexpr LabelKey kStatusLabels[] = {
    {"NEW", "new_label"},
    {"PARTIALLY_FILLED", "partially_filled_label"},
    {"FILLED", "fully_filled_label"},
    {"CANCELED", "canceled_label"},
    {"EXPIRED", "expired_label"},
    {"REJECTED", "rejected_label"},
    {"PENDING_CANCEL", "canceling_label"},
};

constexpr LabelKey kFuturesTypeLabels[] = {
    {"LIMIT", "limit_entrust_label"},           {"MARKET", "market_entrust_label"},
    {"STOP", "stop_loss_limit_label"},          {"STOP_MARKET", "stop_loss_market_label"},
    {"TAKE_PROFIT", "take_profit_limit_label"}, {"TAKE_PROFIT_MARKET", "take_profit_market_label"},
};

constexpr LabelKey kSpotTypeLabels[] = {
    {"MARKET", "market_label"},
    {"LIMIT", "limit_label"},
    {"STOP_LOSS", "stop_loss_market_label"},
    {"TAKE_PROFIT", "take_profit_market_label"},
    {"STOP_LOSS_LIMIT", "stop_loss_limit_label"},
    {"TAKE_PROFIT_LIMIT", "take_profit_limit_label"},
};

// The translated label of an exchange code, or none when the table lacks it.
template <size_t N>
std::optional<QString> labelOf(const LabelKey (&table)[N], const QString& code) {
  for (const LabelKey& entry : table) {
    if (code == QLatin1String(entry.code)) return tr(QString::fromLatin1(entry.key));
  }
  return std::nullopt;
}

}  // namespace

bool isActiveOrderStatus(const Value& status) {
  const QString s = valueText(status).toUpper();
  return s == QLatin1String("NEW") || s == QLatin1String("PARTIALLY_FILLED") || s == QLatin1String("PENDING_NEW") ||
         s == QLatin1String("PENDING_CANCEL") || s == QLatin1String("PENDING_REPLACE");
}

bool isActiveSpotOrderStatus(const Value& status) {
  const QString s = valueText(status).toUpper();
  return s == QLatin1String("NEW") || s == QLatin1String("PARTIALLY_FILLED") || s == QLatin1String("PENDING_CANCEL") ||
         s == QLatin1String("PENDING_NEW");
}

QString resolveOrderStatusLabel(const Value& status) {
  const QString text = valueText(status);
  return labelOf(kStatusLabels, text.toUpper()).value_or(text);
}

QString resolveFuturesOrderTypeLabel(const QString& type) { return labelOf(kFuturesTypeLabels, type).value_or(type); }

QString resolveSpotOrderTypeLabel(const Value& type) {
  const QString upper = valueText(type).toUpper();
  return labelOf(kSpotTypeLabels, upper).value_or(upper);
}

QString resolveMarginType(const Value& value) {
  if (value.isNull()) return {};
  const QString text = valueText(value);
  const QString lower = text.toLower();
  if (lower.contains(QLatin1String("isolated"))) return QStringLiteral("ISOLATED");
  if (lower.contains(QLatin1String("cross"))) return QStringLiteral("CROSS");
  return text.toUpper();
}

QString marginTypeLabel(const QString& marginType) {
  if (marginType == QLatin1String("ISOLATED")) return tr(QStringLiteral("isolated_margin"));
  if (marginType == QLatin1String("CROSS")) return tr(QStringLiteral("cross_margin"));
  return {};
}

}  // namespace kw::binance
