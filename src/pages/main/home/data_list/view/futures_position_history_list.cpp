#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/service_registry.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_history_list_frame.h"
#include "pages/main/home/data_list/view/futures_history_tables.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "services/order/order_service.h"
#include "trading/presentation/order_display_support.h"

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

QString textOf(const Value& row, const char* key) {
  return value_readers::valueText(row.value(QString::fromLatin1(key)));
}

double numOf(const Value& row, const char* key) {
  return HomeDataListController::asNum(row.value(QString::fromLatin1(key)));
}

// The first of the keys' translations that the text contains, in the
// current language (as typed, not upper-cased).
bool containsTranslated(const QString& text, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString word = tr(QString::fromLatin1(key));
    if (!word.isEmpty() && text.contains(word)) return true;
  }
  return false;
}

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.contains(QLatin1String(word))) return true;
  }
  return false;
}

QRgb signColor(double value) {
  if (value > 0) return futures_colors::kGreen;
  if (value < 0) return futures_colors::kRed;
  return futures_colors::kGrey;
}

// "USDT" or "USDC" from the key, trimmed and upper-cased; "" otherwise.
QString stableCoin(const Value& row, const char* key) {
  const QString coin = textOf(row, key).trimmed().toUpper();
  return coin == QLatin1String("USDT") || coin == QLatin1String("USDC") ? coin : QString();
}

QString withAsset(QString text, const QString& asset) {
  if (!asset.isEmpty()) text += QLatin1Char(' ') + asset;
  return text;
}

constexpr auto column = &FuturesHistoryCells::column;

QWidget* priceCell(const Value& row, const Value& value) {
  if (const std::optional<int> decimals = data_list_figures::precisionOf(row, true).price) {
    return FuturesHistoryCells::text(NumberFormatUtils::formatFigure(HomeDataListController::asNum(value), decimals));
  }
  return FuturesHistoryCells::text(GeneralUtils::formatDecimalText(value, {}, true, false, textOf(row, "symbol")));
}

QWidget* timeCell(const Value&, const Value& value) {
  return FuturesHistoryCells::text(GeneralUtils::formatTimestamp(value));
}

// The closed positions of the logged-in account; read-only.
class FuturesPositionHistoryList : public FuturesHistoryListFrame {
 public:
  explicit FuturesPositionHistoryList(HomeDataListController& controller) : FuturesHistoryListFrame(controller) {
    if (auto* orders = tryFind<OrderService>()) {
      orders->futuresHistoryPositions.changes([this](const ValueList&) { rowsChanged(); }, rebuild().lifetime());
    }
    render();
  }

 protected:
  void render() override {
    if (takeRowsStale()) {
      const ValueList filtered = controller().applyFilters(controller().buildCurrentFuturesPositionHistoryRows());
      rows_ = FuturesPositionHistoryTable::displayRows(filtered);
    }
    showTable(columns_, rows_);
  }

 private:
  const std::vector<AppTableColumn> columns_ = FuturesPositionHistoryTable::columns();
  ValueList rows_;
};

}  // namespace

namespace {

// How a display-row key takes its source value.
enum class Take { text, number, raw };

struct DisplayKey {
  Key key;
  Take take;
};

const std::vector<DisplayKey>& displayKeys() {
  static const std::vector<DisplayKey> keys = [] {
    std::vector<DisplayKey> out;
    const auto add = [&out](Take take, std::initializer_list<const char*> names) {
      for (const char* name : names) out.push_back({Key(name), take});
    };
    add(Take::text, {"platform", "account", "symbol", "baseAsset", "marginCoin", "side", "orderId"});
    add(Take::number, {"price", "qty", "quoteQty", "realizedPnl", "commission"});
    add(Take::text, {"commissionAsset", "positionSide", "time", "statusLabel", "openTime", "closeTime"});
    add(Take::number, {"unrealizedPnl"});
    add(Take::text, {"settleCoin"});
    add(Take::number, {"margin", "notional"});
    add(Take::raw, {"pnlRatio", "profitRate", "pnlRate", "returnRate", "roe", "roeRate", "yieldRate"});
    add(Take::number, {"openAvgPrice", "closePrice", "leverage"});
    return out;
  }();
  return keys;
}

}  // namespace

Value FuturesPositionHistoryTable::buildDisplayRow(const Value& row) {
  const std::vector<DisplayKey>& keys = displayKeys();
  ValueMap out;
  out.reserve(keys.size());
  for (const DisplayKey& k : keys) {
    const Value* value = row.find(k.key);
    switch (k.take) {
      case Take::text:
        out.emplace(k.key.text(), value && !value->isNull() ? *value : Value(QString()));
        break;
      case Take::number:
        out.emplace(k.key.text(), value ? HomeDataListController::asNum(*value) : 0.0);
        break;
      case Take::raw:
        out.emplace(k.key.text(), value ? *value : Value());
        break;
    }
  }
  return Value(std::move(out));
}

ValueList FuturesPositionHistoryTable::displayRows(const ValueList& filtered) {
  ValueList out;
  out.reserve(filtered.size());
  for (const Value& row : filtered) out.push_back(buildDisplayRow(row));
  return out;
}

QString FuturesPositionHistoryTable::resolveFuturesPositionHistoryQtyAsset(const Value& row) {
  const QString base = textOf(row, "baseAsset").trimmed();
  if (!base.isEmpty()) return base.toUpper();
  const QString symbol = textOf(row, "symbol").trimmed().toUpper();
  if (symbol.isEmpty()) return {};
  if (symbol.contains(u'-')) {
    for (const QString& part : symbol.split(u'-')) {
      if (!part.trimmed().isEmpty()) return part.trimmed().toUpper();
    }
  }
  const QString pair = symbol.section(u'/', 0, 0).section(u'_', 0, 0);
  return HomeDataListController::resolveSymbolPrefixSuffix(pair).prefix.trimmed().toUpper();
}

QString FuturesPositionHistoryTable::buildFuturesPositionHistoryQtyText(const Value& row) {
  const double q = std::abs(numOf(row, "qty"));
  if (!(q > 0)) return QStringLiteral("--");
  const std::optional<int> decimals = data_list_figures::precisionOf(row, true).size;
  return withAsset(
      decimals ? NumberFormatUtils::formatFigure(q, decimals) : GeneralUtils::formatDecimalText(Value(q), 6),
      resolveFuturesPositionHistoryQtyAsset(row));
}

QString FuturesPositionHistoryTable::resolveFuturesPositionHistoryPnlAsset(const Value& row) {
  if (QString coin = stableCoin(row, "marginCoin"); !coin.isEmpty()) return coin;
  if (QString coin = stableCoin(row, "settleCoin"); !coin.isEmpty()) return coin;
  const QString symbol = textOf(row, "symbol").trimmed().toUpper();
  if (symbol.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  if (symbol.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  return {};
}

QString FuturesPositionHistoryTable::buildFuturesPositionHistoryPnlText(const Value& row) {
  return withAsset(GeneralUtils::formatDecimalText(row.value(QStringLiteral("unrealizedPnl")), 2),
                   resolveFuturesPositionHistoryPnlAsset(row));
}

QRgb FuturesPositionHistoryTable::pnlColor(const Value& value) { return signColor(HomeDataListController::asNum(value)); }

QString FuturesPositionHistoryTable::returnRateText(const Value& row) {
  const double ratio = FuturesOrderDisplaySupport::resolvePositionHistoryPnlRatio(row);
  return GeneralUtils::formatDecimalText(Value(ratio), 2) + QLatin1Char('%');
}

QRgb FuturesPositionHistoryTable::returnRateColor(const Value& row) {
  return signColor(FuturesOrderDisplaySupport::resolvePositionHistoryPnlRatio(row));
}

QRgb FuturesPositionHistoryTable::resolveFuturesPositionHistoryStatusColor(const QString& status) {
  const QString t = status.trimmed();
  const QString u = t.toUpper();
  if (t.isEmpty()) return futures_colors::kGrey;
  // An open position's word may hold the closed one (Chinese "未平仓" holds
  // "平仓"): it is not closed.
  const bool open = containsTranslated(t, {"not_closed_position_label"});
  if (!open &&
      (containsTranslated(t, {"closed_keyword", "completed_keyword"}) || containsAny(u, {"CLOSED", "CLOSE"}))) {
    return futures_colors::kGreen;
  }
  if (containsTranslated(t, {"failed_keyword", "exception_keyword", "rejected_keyword", "canceled_label",
                             "revoked_label"}) ||
      containsAny(u, {"FAIL", "REJECT", "CANCEL"})) {
    return futures_colors::kRed;
  }
  if (containsTranslated(t, {"not_closed_position_label", "processing_keyword", "in_progress_keyword",
                             "position_keyword"}) ||
      containsAny(u, {"OPEN", "PENDING"})) {
    return futures_colors::kBlue;
  }
  return futures_colors::kGrey;
}

std::vector<AppTableColumn> FuturesPositionHistoryTable::columns() {
  using Cells = FuturesHistoryCells;
  return {
      column("account", "account", 130,
             [](const Value& row, const Value&) { return HomeDataListPage::buildAccountCell(row); }),
      column("currency", "symbol", 120, [](const Value&, const Value& value) { return Cells::symbol(value); }),
      column("direction", "side", 100, [](const Value&, const Value& value) { return Cells::side(value); }),
      column("closed_quantity", "qty", 100,
             [](const Value& row, const Value&) { return Cells::text(buildFuturesPositionHistoryQtyText(row)); }),
      column("open_price", "openAvgPrice", 100, priceCell),
      column("average_close_price", "closePrice", 100, priceCell),
      column("realized_pnl", "unrealizedPnl", 100,
             [](const Value& row, const Value& value) {
               return Cells::text(buildFuturesPositionHistoryPnlText(row), pnlColor(value));
             }),
      column("return_rate", "pnlRatio", 100,
             [](const Value& row, const Value&) { return Cells::text(returnRateText(row), returnRateColor(row)); }),
      column("status", "statusLabel", 100,
             [](const Value&, const Value& value) {
               // A status given as a translation key shows, and is coloured, in the language.
               const QString status = tr(value_readers::valueText(value));
               return Cells::text(status, resolveFuturesPositionHistoryStatusColor(status));
             }),
      column("open_time", "openTime", 150, timeCell),
      column("close_position_time", "closeTime", 150, timeCell),
  };
}

QWidget* HomeDataListPage::buildFuturesPositionHistoryList() { return new FuturesPositionHistoryList(*controller_); }

}  // namespace kw
