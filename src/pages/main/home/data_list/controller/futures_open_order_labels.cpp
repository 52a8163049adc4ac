#include "pages/main/home/data_list/controller/futures_open_order_labels.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_fields.h"
#include "trading/presentation/order_display_support.h"

#include <cmath>

namespace kw {

namespace {

using F = FuturesOpenOrderFields;

const Value& field(const Value& row, const char* key) { return F::get(row, key); }

double numOf(const Value& row, const char* key) { return F::num(field(row, key)); }

// Above 0; not-a-number is not.
bool positive(double v) { return v > 0; }

// The quote part of a symbol the quote list does not name.
QString symbolSuffix(const QString& symbol) { return F::splitSymbol(symbol).second; }

bool containsTranslated(const QString& text, const char* key) {
  const QString word = tr(QString::fromLatin1(key));
  return !word.isEmpty() && text.contains(word);
}

}  // namespace

QString FuturesOpenOrderLabels::buildOpenOrderQuoteQtyText(const Value& row, bool isExecuted) {
  const std::optional<double> q = resolveOpenOrderQuoteQty(row, isExecuted);
  if (!q || !positive(*q)) return QStringLiteral("--");
  QString text = GeneralUtils::formatDecimalText(Value(*q), 4);
  const QString asset = resolveOpenOrderQuoteAsset(row);
  if (!asset.isEmpty()) text += QLatin1Char(' ') + asset;
  return text;
}

// Without a price the base quantity has no quote value: the caller shows
// "--" rather than the base amount under the quote asset's name.
std::optional<double> FuturesOpenOrderLabels::resolveOpenOrderQuoteQty(const Value& row, bool isExecuted) {
  const double direct = numOf(row, isExecuted ? "quoteExecutedQty" : "quoteQty");
  if (positive(direct)) return direct;
  double base = numOf(row, isExecuted ? "executedQty" : "baseQty");
  if (base <= 0) base = numOf(row, isExecuted ? "executedQty" : "qty");
  const double price = resolveOpenOrderQuoteReferencePrice(row, isExecuted);
  if (positive(base) && positive(price)) return base * price;
  return std::nullopt;
}

double FuturesOpenOrderLabels::resolveOpenOrderQuoteReferencePrice(const Value& row, bool isExecuted) {
  if (const double price = numOf(row, "price"); positive(price)) return price;
  if (isExecuted) {
    if (const double avg = numOf(row, "avgPrice"); positive(avg)) return avg;
  }
  for (const char* key : {"stopPrice", "takeProfitPrice", "stopLossPrice"}) {
    if (const double v = numOf(row, key); positive(v)) return v;
  }
  return 0;
}

QString FuturesOpenOrderLabels::resolveOpenOrderQuoteAsset(const Value& row) {
  const QString margin = F::trimmed(field(row, "marginCoin"));
  if (!margin.isEmpty()) return margin.toUpper();
  const QString symbol = F::upper(field(row, "symbol"));
  if (symbol.isEmpty()) return {};
  for (const char* quote : {"USDT", "USDC", "USD"}) {
    if (symbol.contains(QLatin1String(quote))) return QString::fromLatin1(quote);
  }
  return symbolSuffix(symbol).trimmed().toUpper();
}

double FuturesOpenOrderLabels::resolveOpenOrderTakeProfitPrice(const Value& row) {
  return FuturesOpenOrderClassifier::extractOrderOwnTpSlPrice(row, true);
}

double FuturesOpenOrderLabels::resolveOpenOrderStopLossPrice(const Value& row) {
  return FuturesOpenOrderClassifier::extractOrderOwnTpSlPrice(row, false);
}

double FuturesOpenOrderLabels::resolveOpenOrderTriggerPrice(const Value& row) {
  for (const char* key : {"stopPrice", "takeProfitPrice", "stopLossPrice"}) {
    if (const double v = numOf(row, key); positive(v)) return v;
  }
  return 0;
}

QString FuturesOpenOrderLabels::resolveUnifiedConditionalOrderTypeLabel(const Value& row) {
  if (FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(row)) {
    return tr(QStringLiteral("market_take_profit_stop_loss_label"));
  }
  const QString type = F::text(field(row, "type")).toUpper();
  const QString plan = F::text(field(row, "planType")).toUpper();
  const QString label = F::trimmed(field(row, "typeLabel"));
  const QString labelUpper = label.toUpper();
  const bool marketWord = type.contains(QLatin1String("MARKET")) || labelUpper.contains(QLatin1String("MARKET")) ||
                          containsTranslated(label, "market_keyword");
  const bool limitWord = type.contains(QLatin1String("LIMIT")) || labelUpper.contains(QLatin1String("LIMIT")) ||
                         containsTranslated(label, "limit_keyword");
  const bool limit = limitWord != marketWord ? limitWord : positive(numOf(row, "price"));
  const QString joined = type + QLatin1Char('|') + plan + QLatin1Char('|') + labelUpper;
  const bool hasTp = positive(numOf(row, "takeProfitPrice")) || joined.contains(QLatin1String("TAKE_PROFIT")) ||
                     joined.contains(QLatin1String("PROFIT")) || containsTranslated(label, "take_profit");
  const bool hasSl = positive(numOf(row, "stopLossPrice")) || joined.contains(QLatin1String("STOP_LOSS")) ||
                     joined.contains(QLatin1String("LOSS")) || joined.contains(QLatin1String("STOP")) ||
                     containsTranslated(label, "stop_loss");
  const char* key = nullptr;
  if (hasTp && hasSl) {
    key = limit ? "limit_take_profit_stop_loss_label" : "market_take_profit_stop_loss_label";
  } else if (hasTp) {
    key = limit ? "limit_take_profit_label_compact" : "market_take_profit_label_compact";
  } else if (hasSl) {
    key = limit ? "limit_stop_loss_label_compact" : "market_stop_loss_label_compact";
  } else {
    key = limit ? "conditional_limit_order_label" : "conditional_market_order_label";
  }
  return tr(QString::fromLatin1(key));
}

QString FuturesOpenOrderLabels::resolveUnifiedTpSlStatusLabel(const Value& row) {
  const QString status = F::upper(field(row, "status"));
  static const QStringList waiting{"NEW",     "OPEN",    "LIVE",      "EFFECTIVE",   "ACTIVE",       "WAITING",
                                   "PENDING", "CREATED", "SUBMITTED", "UNTRIGGERED", "NOT_TRIGGERED"};
  const QString statusLabel = F::trimmed(field(row, "statusLabel"));
  const bool isWaiting = status.isEmpty() || waiting.contains(status) ||
                         containsTranslated(statusLabel, "new_status_label") ||
                         containsTranslated(statusLabel, "pending_fill_label") ||
                         containsTranslated(statusLabel, "unfilled_label") ||
                         containsTranslated(statusLabel, "not_triggered_keyword") ||
                         containsTranslated(statusLabel, "waiting_execution_label") ||
                         containsTranslated(statusLabel, "waiting_keyword") ||
                         statusLabel.toUpper().contains(QLatin1String("UNTRIGGER")) ||
                         statusLabel.toUpper().contains(QLatin1String("NOT_TRIGGER"));
  return tr(isWaiting ? QStringLiteral("waiting_execution_label") : QStringLiteral("triggered_label"));
}

}  // namespace kw
