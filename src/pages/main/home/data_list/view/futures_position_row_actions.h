#pragma once

#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include <QString>

namespace kw::futures_position_actions {

// The ids of the five position commands, as the menu and the keyboard use them.
inline const QString kCloseAll = QStringLiteral("futures.position.close_all");
inline const QString kPartialClose = QStringLiteral("futures.position.partial_close");
inline const QString kTpSl = QStringLiteral("futures.position.tp_sl");
inline const QString kDepthOpen = QStringLiteral("futures.position.depth.open");
inline const QString kChartView = QStringLiteral("futures.position.chart.view");

// The contract family a position's depth window opens in: "USDT" for
// USDT- and USDC-margined contracts, "COIN" for coin-margined ones, read from
// the row's mode (else its product type), else from its symbol.
QString resolveDepthMode(const Value& row);

// "long_position_label" or "short_position_label": the position side when
// the row has one, else its order side, else the sign of its quantity.
QString positionSideLabelKey(const Value& row);

// The panel's controller while it is still the registered one; a request
// of a row action may outlive the page and its controller.
inline HomeDataListController* liveController(HomeDataListController* controller) {
  return tryFind<HomeDataListController>() == controller ? controller : nullptr;
}

}  // namespace kw::futures_position_actions
