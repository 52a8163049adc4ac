#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/value.h"
#include "kit/style/kit_palette.h"
#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace kw {

// One indicator a chart window is opened with, as the window arguments
// carry it (they live in memory only).
class ChartIndicatorArgument : public RunObject {
 public:
  explicit ChartIndicatorArgument(ChartIndicator indicator) : indicator_(std::move(indicator)) {}
  QString typeName() const override { return QStringLiteral("ChartIndicator"); }
  const ChartIndicator& indicator() const { return indicator_; }

 private:
  ChartIndicator indicator_;
};

// What a detached chart window is opened with.
struct ChartWindowOpenOptions {
  // The indicators to start with; none: the window's default.
  std::optional<std::vector<ChartIndicator>> initialIndicators{};
  QString interval{};
  std::optional<QString> mode{};
  std::optional<QString> parentWindowId{};
  QString prefix{};
  QString suffix{};
  QString symbol{};
  QString type{};
};

// Opens detached chart windows: every open is a new window with its own
// controller, streams and drawings.
class ChartWindowPage {
 public:
  static constexpr double kMinWidth = 920;
  static constexpr double kMinHeight = 620;
  static constexpr double kPreferredWidth = 1180;
  static constexpr double kPreferredHeight = 760;
  static constexpr quint32 kTitleBarColor = kitDarkRgb(KitColorRole::titleBar);
  // The window arguments' keys.
  static inline const QString kSymbolKey = QStringLiteral("symbol");
  static inline const QString kPrefixKey = QStringLiteral("prefix");
  static inline const QString kSuffixKey = QStringLiteral("suffix");
  static inline const QString kTypeKey = QStringLiteral("type");
  static inline const QString kModeKey = QStringLiteral("mode");
  static inline const QString kIntervalKey = QStringLiteral("interval");
  static inline const QString kInitialIndicatorsKey = QStringLiteral("initialIndicators");

  // Parented to the window that holds context ("main_window" outside any).
  static QCoro::Task<void> openWindowFromContext(const QWidget* context, QString interval,
                                                 std::optional<QString> mode, QString prefix, QString suffix,
                                                 QString symbol, QString type,
                                                 std::optional<std::vector<ChartIndicator>> initialIndicators =
                                                     std::nullopt);
  // Throws kw::Error without a window manager and std::invalid_argument
  // when the symbol, prefix, suffix or type is blank; the window
  // manager's failure reaches the caller unchanged.
  static QCoro::Task<void> openWindow(ChartWindowOpenOptions options);
  // The request openWindow hands to the window manager; throws like it for
  // blank arguments.
  static AppWindowOpenRequest windowRequest(const ChartWindowOpenOptions& options);
  // The window title: prefix, suffix, " · " and the interval's display name.
  static QString windowTitle(const QString& prefix, const QString& suffix, const QString& interval);
  // The indicators of an arguments value: the indicator entries of a list,
  // none when it is no list.
  static std::optional<std::vector<ChartIndicator>> readInitialIndicators(const Value& value);
};

}  // namespace kw
