#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/jov_chart_style.h"

#include <QString>
#include <QtGlobal>

#include <utility>

namespace kw {

// "#" and eight upper-case hexadecimal ARGB digits: 0x00000000 is "#00000000".
QString colorText(quint32 argb);

// The user's chart look. A fresh copy is a new value even with equal fields
// (there is deliberately no operator==), so assigning one to the settings
// service's observable always makes chart windows rebuild their style.
struct AppChartSettings {
  ChartStyle chartStyle = ChartStyle::hollowCandles;
  ChartPointerMode pointerMode = ChartPointerMode::crosshair;
  bool showGrid = true;
  bool showCurrentPrice = true;
  bool showTradeLines = false;
  bool showOhlc = true;
  bool showPriceAxis = true;
  PriceAxisAlignment priceAxisAlignment = PriceAxisAlignment::right;
  int pricePrecision = 2;
  bool showTimeAxis = true;
  quint32 baseColor = 0xFFFF5714;
  quint32 backgroundColor = 0x00000000;
  quint32 upColor = 0xFF34CE81;
  quint32 downColor = 0xFFE02D2D;
  quint32 gridColor = 0xFF5F5C5C;
  quint32 axisTextColor = 0x6AFFFFFF;
  quint32 entryTradeLineColor = 0xFF38BDF8;
  quint32 takeProfitTradeLineColor = 0xFF22C55E;
  quint32 stopLossTradeLineColor = 0xFFEF4444;
  quint32 limitOrderTradeLineColor = 0xFFF59E0B;

  // A copy with the fields that edit changes; the others are copied:
  //   settings.copyWith([](AppChartSettings& s) { s.showGrid = false; })
  template <class Edit>
  AppChartSettings copyWith(Edit&& edit) const {
    AppChartSettings next = *this;
    std::forward<Edit>(edit)(next);
    return next;
  }
  AppChartSettings copyWith() const { return *this; }

  // The [chart] table of the settings file: the 20 keys in field order,
  // enumerations as member names, colours as colorText.
  Value toTomlMap() const;
};

}  // namespace kw
