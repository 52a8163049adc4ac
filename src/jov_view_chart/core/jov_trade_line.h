#pragma once

#include "jov_view_chart/core/jov_chart_localizations.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kw {

enum class JovTradeLineType { entry, takeProfit, stopLoss, limitOrder };
enum class JovTradeLineStrokeStyle { solid, dashed, dotted };
// The side of the position an order line belongs to.
enum class JovTradeLineSide { longSide, shortSide };

// The member's name ("takeProfit"): line keys and focus group keys use it.
QString enumName(JovTradeLineType value);
QString enumName(JovTradeLineStrokeStyle value);
// The text form: the enumeration's name, a point and the member's name
// ("JovTradeLineType.takeProfit"), as override keys use it.
QString enumText(JovTradeLineType value);
QString enumText(JovTradeLineStrokeStyle value);


// A horizontal line at an order's or a position's price over the main pane.
// Immutable: a drag makes new lines through copyWith.
struct JovTradeLine {
  double price = 0.0;  // quote units
  JovTradeLineType type = JovTradeLineType::entry;
  // Not drawn: the application matches a line to its order with it. Its
  // text is translated, so nothing reads a side out of it.
  QString label{};
  // Not drawn: groups the lines of one order or position.
  QString groupKey{};
  // Set by whoever builds the line; a stop loss without it takes the side
  // from where its entry lies (an entry at or below the stop: short).
  std::optional<JovTradeLineSide> side{};
  quint32 color = 0xFF38BDF8;  // line and label pill, 0xAARRGGBB
  double strokeWidth = 1.0;    // always 1; the painter's width does not depend on it
  JovTradeLineStrokeStyle strokeStyle = JovTradeLineStrokeStyle::solid;
  bool draggable = false;
  bool visible = true;
  // A limit-order line of a conditional (trigger) order; a plain limit
  // order's pill says "Limit".
  bool trigger = false;
  // Whether the host can close what the line stands for (a position's own
  // TP or SL line it cannot): only then does the pill show a close mark.
  bool closable = true;
  // 0 to 1, multiplies the colour's alpha; readers clamp values outside.
  double opacity = 1.0;

  struct Changes {
    std::optional<double> price{};
    std::optional<bool> visible{};
    std::optional<double> opacity{};
  };
  // The given fields replaced, the others copied, the stroke width 1.
  JovTradeLine copyWith(const Changes& changes) const;

  // The pill's prefix in the chart's texts: "Entry", "TP", "SL", and for
  // an order line "Limit", or the trigger text for a conditional order.
  QString displayLabelPrefixWith(const JovChartLocalizations& texts) const {
    switch (type) {
      case JovTradeLineType::entry:
        return texts.entryPricePrefix;
      case JovTradeLineType::takeProfit:
        return texts.takeProfitPrefix;
      case JovTradeLineType::stopLoss:
        return texts.stopLossPrefix;
      case JovTradeLineType::limitOrder:
        return trigger ? texts.trigger : texts.limitPrefix;
    }
    return texts.trigger;
  }

  bool operator==(const JovTradeLine&) const = default;
};

// A line or its pill was pressed.
struct JovTradeLineTapDetails {
  JovTradeLine line{};
};

// A drag step that moved the price (previous: the line at the step before),
// or the end of a drag (previous: the line as the drag found it).
struct JovTradeLineChangeDetails {
  int index = 0;  // position in the chart view's trade lines
  JovTradeLine previous{};
  JovTradeLine next{};
};

// A line's close mark was pressed.
struct JovTradeLineRemoveDetails {
  int index = 0;
  JovTradeLine line{};
};

}  // namespace kw
