#pragma once

#include "foundation/value.h"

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

}  // namespace kw::futures_position_actions
