#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kw {

// Every text the chart shows, in one language. The two sets below are
// process-wide constants; a chart style names the one it uses. A chart reads
// the texts as fields through a const reference.
class JovChartLocalizations {
 public:
  virtual ~JovChartLocalizations() = default;

  // Chart frame, painter and time axis.
  QString depthTooltip;
  QString quickTradeTooltip;
  QString perpetual;
  QString renderError;
  QString styleNotImplemented;
  QString loadingHistory;
  // Names a local time zone to which the platform gives no name.
  QString localTimeZoneLabel;

  // Candle field labels.
  QString open;
  QString high;
  QString low;
  QString close;
  QString volume;

  // Trade-line label prefixes.
  QString entryPricePrefix;
  QString takeProfitPrefix;
  QString stopLossPrefix;
  QString limitPrefix;
  QString trigger;

  // Quick-trade panel.
  QString buy;
  QString sell;
  QString amountHint;

  // Indicator overlay, settings dialog and colour picker.
  QString show;
  QString hide;
  QString expand;
  QString collapse;
  QString settings;
  QString deleteAction;  // "delete" is a C++ keyword
  QString maximize;
  QString restore;
  QString moveUp;
  QString confirm;
  QString resetDefaults;
  QString closeAction;
  QString indicatorNoConfigurableItems;
  QString selectColor;
  QString color;

  // Line styles of the drawing toolbar.
  QString lineStyleSolid;
  QString lineStyleDashed;
  QString lineStyleDotted;

  // The measure's second line: "@bars bars, @duration".
  QString measureBarsAndDuration;

  // Rows shared by the indicator settings panels.
  QString period;
  QString priceSourceOpen;
  QString priceSourceHigh;
  QString priceSourceLow;
  QString priceSourceClose;
  QString upColor;
  QString downColor;
  QString upBackground;
  QString downBackground;
  QString background;
  QString bandWidth;
  QString multiplier;
  QString fastPeriod;
  QString slowPeriod;
  QString signalPeriod;
  QString dataType;
  QString calculationPeriod;
  QString movingAveragePeriod1;
  QString movingAveragePeriod2;
  QString start;
  QString maximum;
  QString longLabel;
  QString shortLabel;
  QString solid;
  QString hollow;

  // Volume profile settings.
  QString volumeProfileRows;
  QString volumeProfileValueAreaPercent;
  QString volumeProfileShowValueArea;
  QString volumeProfileValueAreaColor;
  QString volumeProfileAreaColor;
  QString volumeProfileMaxWidth;
  QString volumeProfileRowHeight;
  QString volumeProfileOpacity;
  QString volumeProfilePosition;
  QString volumeProfilePositionLeft;
  QString volumeProfilePositionRight;
  QString volumeProfileGraph;
  QString volumeProfileGraphStyle;
  QString volumeProfileGraphBars;
  QString volumeProfileGraphArea;
  QString volumeProfileGraphBarsArea;
  QString volumeProfileDisplayMode;
  QString volumeProfileDisplaySplit;
  QString volumeProfileDisplayDominant;
  QString volumeProfileHeightMode;
  QString volumeProfileHeightFull;
  QString volumeProfileHeightPriceScale;

  // Market profile (TPO) settings.
  QString marketProfileSettings;
  QString marketProfileRows;
  QString marketProfilePeriodSize;
  QString marketProfileCellSize;
  QString marketProfileValueAreaPercent;
  QString marketProfileShowValueArea;
  QString marketProfileValueAreaColor;
  QString marketProfileMaxWidth;
  QString marketProfileOpacity;
  QString marketProfilePosition;
  QString marketProfilePositionLeft;
  QString marketProfilePositionRight;
  QString marketProfileTpoStyle;
  QString marketProfileTpoLetters;
  QString marketProfileTpoBlocks;
  QString marketProfileColorMode;
  QString marketProfileColorSingle;
  QString marketProfileColorByDirection;
  QString marketProfileBlockColor;
  QString marketProfileUpColor;
  QString marketProfileDownColor;
  QString marketProfileHeightMode;
  QString marketProfileHeightFull;
  QString marketProfileHeightPriceScale;

  // Twelve month abbreviations, January first.
  QStringList monthShortNames() const;
  // "3px".
  QString lineWidthValue(int width) const;
  // "4 bars, 4h": the measure's candle count and time span.
  QString measureSpan(qint64 bars, const QString& duration) const;
  // Painted in place of a chart style that has no painting.
  QString chartPlaceholder(const QString& styleName) const;
  // The indicator's shown name; names without one come back unchanged.
  QString indicatorDisplayName(const QString& name) const;
  // The long name under an indicator's title; none for a name not listed
  // (exact, case-sensitive).
  std::optional<QString> indicatorSubtitle(const QString& name) const;

  // The English set, also used wherever a style names none.
  static const JovChartLocalizations& english();

 protected:
  enum class Language { english, chineseSimplified };
  explicit JovChartLocalizations(Language language);

 private:
  Language language_;
};

class JovChartEnLocalizations final : public JovChartLocalizations {
 public:
  JovChartEnLocalizations() : JovChartLocalizations(Language::english) {}
  static std::shared_ptr<const JovChartLocalizations> shared();
};

class JovChartZhCnLocalizations final : public JovChartLocalizations {
 public:
  JovChartZhCnLocalizations() : JovChartLocalizations(Language::chineseSimplified) {}
  static std::shared_ptr<const JovChartLocalizations> shared();
};

}  // namespace kw
