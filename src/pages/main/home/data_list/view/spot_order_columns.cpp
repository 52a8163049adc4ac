#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/value_readers.h"
#include "kit/style/kit_color.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_history_rows.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/view/spot_order_column_kit.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
#include "trading/presentation/order_display_support.h"

#include <algorithm>

namespace kw {

namespace spot_columns {

namespace {

const QString kBuy = QStringLiteral("BUY");

}  // namespace

QString text(const Value& value) { return value.isNull() ? QString() : value_readers::valueText(value).trimmed(); }

QString text(const Value& row, const QString& key) { return text(row.get(key)); }

QString priceText(double value, const Value& row) {
  if (!(value > 0)) return QStringLiteral("--");
  return data_list_figures::price(value, row, false);
}

AppTableColumn column(const QString& title, const QString& key, double width, AppTableCellBuilder builder,
                      AppTableCellUpdater updater, Qt::Alignment alignment) {
  return {.title = title,
          .key = key,
          .width = width,
          .minWidth = kMinWidth,
          .alignment = alignment,
          .headerAlignment = alignment,
          .cellBuilder = std::move(builder),
          .cellUpdater = std::move(updater),
          .sortable = false};
}

AppTableColumn piecesColumn(const QString& title, const QString& key, double width, PiecesOf pieces) {
  return column(
      title, key, width,
      [pieces](QWidget*, const Value& row, const Value& value) { return new SpotTextCell(pieces(row, value)); },
      [pieces](QWidget* cell, const Value&, const Value& row, const Value& value) {
        auto* line = qobject_cast<SpotTextCell*>(cell);
        if (line) line->setPieces(pieces(row, value));
        return line != nullptr;
      });
}

SpotTextCell::Pieces one(const QString& text, KitColor color) { return {{text, color}}; }

AppTableColumn accountColumn(double width) {
  static const QString kPlatform = QStringLiteral("platform");
  static const QString kAccount = QStringLiteral("account");
  return column(
      kAccount, kAccount, width,
      [](QWidget*, const Value& row, const Value&) {
        return HomeDataListPage::buildAccountCell(row, KitColor(KitColorRole::strongText));
      },
      // The cell is drawn from the platform and the name alone.
      [](QWidget*, const Value& previous, const Value& row, const Value&) {
        return previous.get(kPlatform) == row.get(kPlatform) && previous.get(kAccount) == row.get(kAccount);
      });
}

AppTableColumn sideColumn() {
  return piecesColumn(QStringLiteral("direction"), QStringLiteral("side"), 60, [](const Value&, const Value& value) {
    const QString side = text(value).toUpper();
    return one(side, fixed(side == kBuy ? kBlue : kRed));
  });
}

}  // namespace spot_columns

using namespace spot_columns;

namespace {

KitColor statusColor(SpotOpenOrderStatusColor color) {
  switch (color) {
    case SpotOpenOrderStatusColor::waiting: return fixed(kBlue);
    case SpotOpenOrderStatusColor::filled: return fixed(kGreen);
    case SpotOpenOrderStatusColor::failed: return fixed(kRed);
    case SpotOpenOrderStatusColor::other: break;
  }
  return fixed(kGrey);
}

// A fill's price at its symbol's tick, else with eight decimals; "--" unless
// above 0.
QString tradePriceText(double value, const Value& row) {
  if (!(value > 0)) return QStringLiteral("--");
  const std::optional<int> decimals = data_list_figures::precisionOf(row, false).price;
  return decimals ? NumberFormatUtils::formatFigure(value, decimals) : SpotHistoryRows::decimal8(value);
}

}  // namespace

AppTableColumn HomeDataListPage::buildSpotSharedColumn(const QString& key) {
  const auto pieces = [&key](const char* title, double width, PiecesOf of) {
    return piecesColumn(QString::fromLatin1(title), key, width, std::move(of));
  };
  if (key == QLatin1String("account")) return accountColumn(130);
  if (key == QLatin1String("symbol")) {
    return pieces("trading_pair", 110,
                  [](const Value&, const Value& value) { return one(GeneralUtils::normalizeSymbolPair(value)); });
  }
  if (key == QLatin1String("type")) {
    return pieces("order_type", 120, [](const Value& row, const Value&) {
      const QString label = text(row, QStringLiteral("typeLabel"));
      return one(label.isEmpty() ? QStringLiteral("--") : label);
    });
  }
  if (key == QLatin1String("side")) return sideColumn();
  if (key == QLatin1String("triggerPrice")) {
    return pieces("trigger_price", 100, [](const Value& row, const Value& value) {
      return one(priceText(HomeDataListController::asNum(value), row));
    });
  }
  if (key == QLatin1String("price")) {
    return pieces("order_price", 100, [](const Value& row, const Value& value) {
      const double price = HomeDataListController::asNum(value);
      return one(price > 0 ? priceText(price, row) : kw::tr(QStringLiteral("market_price")));
    });
  }
  if (key == QLatin1String("executedQty")) {
    return pieces("executed_quantity", 100,
                  [](const Value& row, const Value&) { return one(SpotOrderRows::qtyText(row, true)); });
  }
  if (key == QLatin1String("qty")) {
    return pieces("order_quantity", 100, [](const Value& row, const Value&) { return one(SpotOrderRows::qtyText(row)); });
  }
  if (key == QLatin1String("orderValue")) {
    return pieces("turnover", 100,
                  [](const Value& row, const Value&) { return one(SpotOrderRows::orderValueText(row)); });
  }
  if (key == QLatin1String("status")) {
    return pieces("status", 110, [](const Value& row, const Value&) {
      return one(SpotOpenOrderDisplaySupport::resolveStatusText(row),
                 statusColor(SpotOpenOrderDisplaySupport::resolveStatusColor(row)));
    });
  }
  if (key == QLatin1String("time")) {
    return pieces("time", 140,
                  [](const Value&, const Value& value) { return one(SpotOrderRows::orderTimeText(value)); });
  }
  // Not a shared column: the value as it is.
  return piecesColumn(key, key, 100, [](const Value&, const Value& value) { return one(text(value)); });
}

// ---- Order history ---------------------------------------------------------------

std::vector<SpotOrderColumns::Piece> SpotOrderColumns::tpSlPieces(const Value& row) {
  const QString tp = priceText(HomeDataListController::asNum(row.get(QStringLiteral("takeProfitPrice"))), row);
  const QString sl = priceText(HomeDataListController::asNum(row.get(QStringLiteral("stopLossPrice"))), row);
  const QString none = QStringLiteral("--");
  if (tp == none && sl == none) return {{none, kitDarkRgb(KitColorRole::strongText)}};
  return {{tp, kGreen}, {QStringLiteral(" / "), kGrey}, {sl, kRed}};
}

std::vector<AppTableColumn> SpotOrderColumns::historyOrderColumns() {
  std::vector<AppTableColumn> c;
  c.reserve(12);
  for (const char* key : {"account", "symbol", "type", "side", "triggerPrice", "price", "executedQty", "qty",
                          "orderValue"}) {
    c.push_back(HomeDataListPage::buildSpotSharedColumn(QString::fromLatin1(key)));
  }
  c.push_back(piecesColumn(QStringLiteral("take_profit_stop_loss"), QStringLiteral("tpSl"), 170,
                           [](const Value& row, const Value&) {
                             const std::vector<Piece> made = tpSlPieces(row);
                             if (made.size() == 1) return one(made.front().text);
                             SpotTextCell::Pieces out;
                             for (const Piece& p : made) out.push_back({p.text, fixed(p.color)});
                             return out;
                           }));
  c.push_back(HomeDataListPage::buildSpotSharedColumn(QStringLiteral("status")));
  c.push_back(HomeDataListPage::buildSpotSharedColumn(QStringLiteral("time")));
  return c;
}

// ---- Trade history ----------------------------------------------------------------

std::vector<AppTableColumn> SpotOrderColumns::tradeColumns() {
  std::vector<AppTableColumn> c;
  c.reserve(9);
  c.push_back(accountColumn(120));
  c.push_back(HomeDataListPage::textColumn());
  c.push_back(piecesColumn(QStringLiteral("order_type"), QStringLiteral("typeLabel"), 100,
                           [](const Value&, const Value& value) {
                             const QString label = text(value);
                             return one(label.isEmpty() ? QStringLiteral("--") : label);
                           }));
  c.push_back(sideColumn());
  c.push_back(piecesColumn(QStringLiteral("turnover"), QStringLiteral("quoteQty"), 120,
                           [](const Value& row, const Value&) { return one(SpotHistoryRows::tradeQuoteText(row)); }));
  c.push_back(
      piecesColumn(QStringLiteral("price"), QStringLiteral("price"), 100, [](const Value& row, const Value& value) {
        return one(tradePriceText(HomeDataListController::asNum(value), row));
      }));
  c.push_back(piecesColumn(QStringLiteral("executed_quantity"), QStringLiteral("qty"), 120,
                           [](const Value& row, const Value&) { return one(SpotHistoryRows::tradeQtyText(row)); }));
  c.push_back(piecesColumn(QStringLiteral("fee"), QStringLiteral("fee"), 120,
                           [](const Value& row, const Value&) { return one(SpotHistoryRows::tradeFeeText(row)); }));
  c.push_back(piecesColumn(QStringLiteral("time"), QStringLiteral("time"), 150, [](const Value&, const Value& value) {
    return one(GeneralUtils::formatTimestamp(value));
  }));
  return c;
}

// ---- Assets -------------------------------------------------------------------------

std::vector<AppTableColumn> SpotOrderColumns::assetColumns() {
  std::vector<AppTableColumn> c;
  c.reserve(3);
  c.push_back(accountColumn(130));
  c.push_back(piecesColumn(QStringLiteral("asset"), QStringLiteral("asset"), 110, [](const Value&, const Value& value) {
    const QString asset = text(value).toUpper();
    return one(asset.isEmpty() ? QStringLiteral("--") : asset);
  }));
  c.push_back(piecesColumn(QStringLiteral("balance"), QStringLiteral("amount"), 150, [](const Value&, const Value& value) {
    const double amount = HomeDataListController::asNum(value);
    return one(amount > 0 ? GeneralUtils::formatDecimalText(Value(amount)) : QStringLiteral("--"));
  }));
  return c;
}

}  // namespace kw
