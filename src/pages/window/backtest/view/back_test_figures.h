#pragma once

#include "kit/style/kit_palette.h"
#include "kit/style/screen_colors.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

// The texts and colours of the backtest window's figures, kept apart from
// the widgets so that the rules can be checked on plain values.
namespace kw {

// Meaningful colours of the backtest views.
namespace back_test_colors {
inline constexpr QRgb kGreen = kitDarkRgb(KitColorRole::rise);
inline constexpr QRgb kRed = kitDarkRgb(KitColorRole::fall);
inline constexpr QRgb kWhite = kitDarkRgb(KitColorRole::strongText);
inline constexpr QRgb kGrey = kitDarkRgb(KitColorRole::secondaryText);
inline constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
inline constexpr QRgb kBlue = kitDarkRgb(KitColorRole::buySide);
inline constexpr QRgb kBodyText = kitDarkRgb(KitColorRole::bodyText);
inline constexpr QRgb kPanel = kitDarkRgb(KitColorRole::panelBackground);
inline constexpr QRgb kLine = kitDarkRgb(KitColorRole::raised);
inline constexpr QRgb kGround = kBacktestGround;
}  // namespace back_test_colors

// One figure of the toolbar's metric strip.
struct BackTestMetric {
  QString label;  // a translation key
  QString value;
  QRgb color = back_test_colors::kWhite;
  std::optional<double> width{};  // none: measured from label and value
  bool operator==(const BackTestMetric&) const = default;
};

class BackTestFigures {
 public:
  static constexpr double kEpsilon = 1e-7;

  // Green above zero, red below, white for zero and NaN.
  static QRgb signColor(double value);
  // Green for "BUY", red for "SELL", grey for anything else (trimmed, any case).
  static QRgb sideColor(const QString& side);
  // Two decimals, trailing zeros dropped, thousands grouped, then suffix.
  static QString formatNumber(double value, const QString& suffix = {});
  static QString formatPrice(double value);    // four decimals
  static QString formatPercent(double value);  // two decimals and "%"

  // Leverage kept within 1..125 (NaN counts as 1).
  static double clampLeverage(double leverage);
  // The equity a run's profit counts from when no step is shown: the margin
  // over the clamped leverage for futures, the initial capital for spot.
  static double settingsEquityBase(bool futures, double initialCapital, double margin, double leverage);
  // The shown step's own base when there is one (a finished run keeps the
  // base it ran with), else the base of the current settings.
  static double resolveEquityBase(std::optional<double> frameBase, bool futures, double initialCapital, double margin,
                                  double leverage);
  // Net profit over base in percent; 0 unless the base's size is above 1e-7.
  static double resolveRoi(double netPnl, double equityBase);

  // The five toolbar figures, left to right; the first card's width is
  // left to be measured.
  static std::vector<BackTestMetric> toolbarMetrics(const BlueprintBacktestSummary& summary, double equityBase);
  // The first card's width: the wider of the label at 10 px and the value
  // at 11 px, plus 6, within 138..260.
  static double measureMetricWidth(const QString& translatedLabel, const QString& value);
};

}  // namespace kw
