#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/service_registry.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/futures_open_order_labels.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_history_list_frame.h"
#include "pages/main/home/data_list/view/futures_history_tables.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "services/order/order_service.h"
#include "trading/presentation/order_display_support.h"

#include <algorithm>

namespace kw {

namespace {

enum SubTab { kMarketLimit = 0, kTpSl = 1, kConditional = 2 };

QString textOf(const Value& row, const QString& key) { return value_readers::valueText(row.value(key)); }

constexpr auto column = &FuturesHistoryCells::column;

QWidget* plain(const QString& text) { return FuturesHistoryCells::text(text); }

QWidget* priceCell(const Value& row, const Value& value) {
  return plain(data_list_figures::price(HomeDataListController::asNum(value), row, true));
}

QWidget* triggerCell(const Value& row, const Value& value) {
  return plain(FuturesOrderHistoryTable::triggerText(value, row));
}

// The order history of the logged-in account: the sub-tab strip beside the
// table of the selected sub-tab's rows.
class FuturesOrderHistoryList : public FuturesHistoryListFrame {
 public:
  explicit FuturesOrderHistoryList(HomeDataListController& controller) : FuturesHistoryListFrame(controller) {
    Lifetime& lifetime = rebuild().lifetime();
    controller.historyOrderTypeTabIndex().changes([this](int) { rowsChanged(); }, lifetime);
    if (auto* orders = tryFind<OrderService>()) {
      orders->futuresHistoryOrders.changes([this](const ValueList&) { rowsChanged(); }, lifetime);
    }
    render();
  }

 protected:
  void render() override {
    const int selected = FuturesOrderHistoryTable::clampSubTab(controller().historyOrderTypeTabIndex().current());
    showStrip(selected, controller().openOrderTypeTabs(), [this](int index) {
      controller().historyOrderTypeTabIndex().set(index);
    });
    if (takeRowsStale()) {
      const ValueList filtered = controller().applyFilters(controller().buildCurrentFuturesOrderHistoryRows());
      columns_ = FuturesOrderHistoryTable::columns(selected);
      rows_ = FuturesOrderHistoryTable::displayRows(filtered, selected);
    }
    showTable(columns_, rows_);
  }

 private:
  std::vector<AppTableColumn> columns_;
  ValueList rows_;
};

}  // namespace

int FuturesOrderHistoryTable::clampSubTab(int index) { return std::clamp(index, 0, 2); }

QString FuturesOrderHistoryTable::triggerText(const Value& value, const Value& row) {
  const double number = HomeDataListController::asNum(value);
  return number == 0 ? QStringLiteral("--") : data_list_figures::price(number, row, true);
}

QString FuturesOrderHistoryTable::averagePriceText(const Value& value, const Value& row) {
  if (value.isString() && value.stringRef() == QLatin1String("--")) return QStringLiteral("--");
  const double number = value.isNumber() ? value.toDouble() : value_readers::toDouble(value).value_or(0.0);
  return data_list_figures::price(number, row, true);
}

QString FuturesOrderHistoryTable::statusText(const Value& row) {
  // Labels come as translation keys or as the exchange's own words.
  const QString label = tr(textOf(row, QStringLiteral("statusLabel")));
  if (label.isEmpty()) return {};
  return FuturesOrderDisplaySupport::resolveHistoryStatusText(row, label);
}

QRgb FuturesOrderHistoryTable::statusColor(const Value& row) {
  return textOf(row, QStringLiteral("status")) == QLatin1String("FILLED") ? futures_colors::kGreen
                                                                         : futures_colors::kGrey;
}

std::vector<AppTableColumn> FuturesOrderHistoryTable::columns(int subTab) {
  const int tab = clampSubTab(subTab);
  std::vector<AppTableColumn> out;
  out.reserve(12);
  out.push_back(column("account", "account", 130,
                       [](const Value& row, const Value&) { return HomeDataListPage::buildAccountCell(row); }));
  out.push_back(column("currency", "symbol", 120,
                       [](const Value&, const Value& value) { return FuturesHistoryCells::symbol(value); }));
  out.push_back(column("type", "type", 100, [](const Value& row, const Value&) {
    return plain(tr(textOf(row, QStringLiteral("typeLabel"))));
  }));
  out.push_back(column("direction", "side", 60,
                       [](const Value&, const Value& value) { return FuturesHistoryCells::side(value); }));
  if (tab == kMarketLimit) {
    out.push_back(column("average_price", "avgPrice", 100,
                         [](const Value& row, const Value& value) { return plain(averagePriceText(value, row)); }));
  }
  if (tab != kTpSl) out.push_back(column("price", "price", 100, priceCell));
  out.push_back(column("executed_quantity", "executedQty", 100, [](const Value& row, const Value&) {
    return plain(FuturesOpenOrderLabels::buildOpenOrderQuoteQtyText(row, true));
  }));
  out.push_back(column("quantity", "qty", 100, [](const Value& row, const Value&) {
    return plain(FuturesOpenOrderLabels::buildOpenOrderQuoteQtyText(row, false));
  }));
  out.push_back(column("trigger_condition", "stopPrice", 100, triggerCell));
  if (tab != kMarketLimit) {
    out.push_back(column("take_profit", "takeProfitPrice", 100, triggerCell));
    out.push_back(column("stop_loss", "stopLossPrice", 100, triggerCell));
  }
  out.push_back(column("status", "status", 80, [](const Value& row, const Value&) {
    return FuturesHistoryCells::text(statusText(row), statusColor(row));
  }));
  out.push_back(column("time", "time", 150,
                       [](const Value&, const Value& value) { return plain(GeneralUtils::formatTimestamp(value)); }));
  return out;
}

ValueList FuturesOrderHistoryTable::displayRows(const ValueList& filtered, int subTab) {
  const ValueList rows = HomeDataListController::filterFuturesOpenOrdersByType(filtered, clampSubTab(subTab));
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) out.push_back(FuturesOrderDisplaySupport::normalizeHistoryOrderDisplayRow(row));
  return out;
}

QWidget* HomeDataListPage::buildFuturesLimitHistoryList() { return new FuturesOrderHistoryList(*controller_); }

}  // namespace kw
