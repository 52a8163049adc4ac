#include "jov_view_chart/core/jov_chart_localizations.h"

namespace kw {
namespace {

using L = JovChartLocalizations;

// One row a text: the field, then its English and its simplified Chinese form.
struct TextRow {
  QString L::*field;
  const char16_t* english;
  const char16_t* chinese;
};

const TextRow kTexts[] = {
    {&L::depthTooltip, u"Depth", u"交易深度"},
    {&L::quickTradeTooltip, u"Quick trade", u"一键交易"},
    {&L::perpetual, u"Perp", u"永续"},
    {&L::renderError, u"Render Error", u"渲染错误"},
    {&L::styleNotImplemented, u"Style Not Implemented", u"图表样式未实现"},
    {&L::loadingHistory, u"Loading history...", u"正在加载历史 K 线..."},
    {&L::localTimeZoneLabel, u"Local", u"本地"},
    {&L::open, u"O", u"开"},
    {&L::high, u"H", u"高"},
    {&L::low, u"L", u"低"},
    {&L::close, u"C", u"收"},
    {&L::volume, u"Volume", u"成交量"},
    {&L::entryPricePrefix, u"Entry", u"开仓价"},
    {&L::takeProfitPrefix, u"TP", u"止盈"},
    {&L::stopLossPrefix, u"SL", u"止损"},
    {&L::limitPrefix, u"Limit", u"限价"},
    {&L::trigger, u"Trigger", u"触发价"},
    {&L::buy, u"Buy", u"买入"},
    {&L::sell, u"Sell", u"卖出"},
    {&L::amountHint, u"0.0", u"0.0"},
    {&L::show, u"Show", u"显示"},
    {&L::hide, u"Hide", u"隐藏"},
    {&L::expand, u"Expand", u"展开"},
    {&L::collapse, u"Collapse", u"收起"},
    {&L::settings, u"Settings", u"设置"},
    {&L::deleteAction, u"Delete", u"删除"},
    {&L::maximize, u"Maximize", u"最大化"},
    {&L::restore, u"Restore", u"还原"},
    {&L::moveUp, u"Move up", u"上移"},
    {&L::confirm, u"Confirm", u"确认"},
    {&L::resetDefaults, u"Reset", u"恢复默认"},
    {&L::closeAction, u"Close", u"关闭"},
    {&L::indicatorNoConfigurableItems, u"This indicator has no configurable options", u"该指标暂无可配置项"},
    {&L::selectColor, u"Select color", u"选择颜色"},
    {&L::color, u"Color", u"颜色"},
    {&L::lineStyleSolid, u"Line", u"实线"},
    {&L::lineStyleDashed, u"Dashed line", u"虚线"},
    {&L::lineStyleDotted, u"Dotted line", u"点线"},
    {&L::measureBarsAndDuration, u"@bars bars, @duration", u"@bars 根 K 线，@duration"},
    {&L::period, u"Period", u"周期"},
    {&L::priceSourceOpen, u"Open", u"开盘价"},
    {&L::priceSourceHigh, u"High", u"最高价"},
    {&L::priceSourceLow, u"Low", u"最低价"},
    {&L::priceSourceClose, u"Close", u"收盘价"},
    {&L::upColor, u"Up Color", u"上升颜色"},
    {&L::downColor, u"Down Color", u"下降颜色"},
    {&L::upBackground, u"Up Background", u"上升背景"},
    {&L::downBackground, u"Down Background", u"下降背景"},
    {&L::background, u"Background", u"背景"},
    {&L::bandWidth, u"Band Width", u"带宽"},
    {&L::multiplier, u"Multiplier", u"倍数"},
    {&L::fastPeriod, u"Fast Period", u"快线周期"},
    {&L::slowPeriod, u"Slow Period", u"慢线周期"},
    {&L::signalPeriod, u"Signal Period", u"信号周期"},
    {&L::dataType, u"Data Type", u"数据类型"},
    {&L::calculationPeriod, u"Calculation Period", u"计算周期"},
    {&L::movingAveragePeriod1, u"Moving Avg Period 1", u"移动平均周期1"},
    {&L::movingAveragePeriod2, u"Moving Avg Period 2", u"移动平均周期2"},
    {&L::start, u"Start", u"开始"},
    {&L::maximum, u"Max", u"最大"},
    {&L::longLabel, u"Long", u"多头"},
    {&L::shortLabel, u"Short", u"空头"},
    {&L::solid, u"Solid", u"实心"},
    {&L::hollow, u"Hollow", u"空心"},
    {&L::volumeProfileRows, u"Rows", u"行数"},
    {&L::volumeProfileValueAreaPercent, u"Value Area", u"价值区域"},
    {&L::volumeProfileShowValueArea, u"Show Value Area", u"显示价值区域"},
    {&L::volumeProfileValueAreaColor, u"Value Area Color", u"价值区域颜色"},
    {&L::volumeProfileAreaColor, u"Area Color", u"面积颜色"},
    {&L::volumeProfileMaxWidth, u"Max Width", u"最大宽度"},
    {&L::volumeProfileRowHeight, u"Row Height", u"柱体高度"},
    {&L::volumeProfileOpacity, u"Opacity", u"透明度"},
    {&L::volumeProfilePosition, u"Position", u"位置"},
    {&L::volumeProfilePositionLeft, u"Left", u"左侧"},
    {&L::volumeProfilePositionRight, u"Right", u"右侧"},
    {&L::volumeProfileGraph, u"Graph", u"图形"},
    {&L::volumeProfileGraphStyle, u"Graph Type", u"图形类型"},
    {&L::volumeProfileGraphBars, u"Bars", u"柱体"},
    {&L::volumeProfileGraphArea, u"Area", u"面积"},
    {&L::volumeProfileGraphBarsArea, u"Bars + Area", u"柱体 + 面积"},
    {&L::volumeProfileDisplayMode, u"Display", u"显示方式"},
    {&L::volumeProfileDisplaySplit, u"Split Up/Down", u"多空拆分"},
    {&L::volumeProfileDisplayDominant, u"Dominant Side", u"主导方向"},
    {&L::volumeProfileHeightMode, u"Height Range", u"高度范围"},
    {&L::volumeProfileHeightFull, u"Full Chart", u"占满图表"},
    {&L::volumeProfileHeightPriceScale, u"Price Scale", u"价格轴对齐"},
    {&L::marketProfileSettings, u"TPO Profile", u"TPO轮廓"},
    {&L::marketProfileRows, u"Price Rows", u"价格行数"},
    {&L::marketProfilePeriodSize, u"Candles / TPO", u"每字符K线数"},
    {&L::marketProfileCellSize, u"Cell Size", u"单元大小"},
    {&L::marketProfileValueAreaPercent, u"TPO Value Area", u"TPO价值区域"},
    {&L::marketProfileShowValueArea, u"Show TPO Value Area", u"显示TPO价值区域"},
    {&L::marketProfileValueAreaColor, u"TPO Value Area Color", u"TPO价值区域颜色"},
    {&L::marketProfileMaxWidth, u"TPO Max Width", u"TPO最大宽度"},
    {&L::marketProfileOpacity, u"TPO Opacity", u"TPO透明度"},
    {&L::marketProfilePosition, u"TPO Position", u"TPO位置"},
    {&L::marketProfilePositionLeft, u"Left", u"左侧"},
    {&L::marketProfilePositionRight, u"Right", u"右侧"},
    {&L::marketProfileTpoStyle, u"TPO Style", u"TPO样式"},
    {&L::marketProfileTpoLetters, u"Letters", u"字母"},
    {&L::marketProfileTpoBlocks, u"Blocks", u"小方块"},
    {&L::marketProfileColorMode, u"Block Colors", u"方块颜色"},
    {&L::marketProfileColorSingle, u"Single Color", u"单色"},
    {&L::marketProfileColorByDirection, u"Up/Down", u"按涨跌"},
    {&L::marketProfileBlockColor, u"Block Color", u"方块颜色"},
    {&L::marketProfileUpColor, u"Up Block Color", u"上涨方块颜色"},
    {&L::marketProfileDownColor, u"Down Block Color", u"下跌方块颜色"},
    {&L::marketProfileHeightMode, u"TPO Height", u"TPO高度范围"},
    {&L::marketProfileHeightFull, u"Full Profile", u"完整轮廓"},
    {&L::marketProfileHeightPriceScale, u"Price Scale", u"价格轴对齐"},
};

struct NameRow {
  const char16_t* name;
  const char16_t* english;
  const char16_t* chinese;
};

const NameRow kDisplayNames[] = {
    {u"Volume", u"Volume", u"成交量"},
    {u"Volume Profile", u"Volume Profile", u"成交量分布"},
    {u"Market Profile", u"Market Profile", u"市场轮廓"},
    {u"DonChian", u"Donchian", u"Donchian"},
    {u"SuperTrend", u"SuperTrend", u"SuperTrend"},
};

const NameRow kSubtitles[] = {
    {u"MA", u"Moving Average", u"移动平均"},
    {u"EMA", u"Exponential Moving Average", u"指数移动平均"},
    {u"WMA", u"Weighted Moving Average", u"加权移动平均"},
    {u"BOLL", u"Bollinger Bands", u"布林带"},
    {u"MACD", u"Moving Average Convergence Divergence", u"平滑异同移动平均"},
    {u"RSI", u"Relative Strength Index", u"相对强弱指数"},
    {u"MFI", u"Money Flow Index", u"资金流量指数"},
    {u"KDJ", u"Stochastic KDJ", u"随机指标 KDJ"},
    {u"ATR", u"Average True Range", u"平均真实波幅"},
    {u"CCI", u"Commodity Channel Index", u"顺势指标"},
    {u"DonChian", u"Donchian Channel", u"唐奇安通道"},
    {u"SAR", u"Parabolic SAR", u"抛物线 SAR"},
    {u"SuperTrend", u"SuperTrend", u"超级趋势"},
    {u"OBV", u"On Balance Volume", u"能量潮"},
    {u"VWAP", u"Volume Weighted Average Price", u"成交量加权平均价"},
    {u"Volume Profile", u"Visible Range Volume Profile", u"可见区间成交量分布"},
    {u"Market Profile", u"Time Price Opportunity Profile", u"市场轮廓 TPO"},
};

template <size_t N>
const NameRow* findRow(const NameRow (&rows)[N], const QString& name) {
  for (const NameRow& row : rows) {
    if (name == QStringView(row.name)) return &row;
  }
  return nullptr;
}

}  // namespace

JovChartLocalizations::JovChartLocalizations(Language language) : language_(language) {
  const bool chinese = language == Language::chineseSimplified;
  for (const TextRow& row : kTexts) this->*row.field = QString::fromUtf16(chinese ? row.chinese : row.english);
}

QStringList JovChartLocalizations::monthShortNames() const {
  if (language_ == Language::english) {
    return {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
            QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
            QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
  }
  QStringList names;
  for (int month = 1; month <= 12; ++month) names << QString::number(month) + u'月';
  return names;
}

QString JovChartLocalizations::lineWidthValue(int width) const { return QString::number(width) + QStringLiteral("px"); }

QString JovChartLocalizations::measureSpan(qint64 bars, const QString& duration) const {
  QString text = measureBarsAndDuration;
  return text.replace(QStringLiteral("@bars"), QString::number(bars)).replace(QStringLiteral("@duration"), duration);
}

QString JovChartLocalizations::chartPlaceholder(const QString& styleName) const {
  if (language_ == Language::chineseSimplified)
    return QStringLiteral("图表样式: ") + styleName + QStringLiteral("\n(需实现具体的绘制逻辑)");
  return QStringLiteral("Chart style: ") + styleName + QStringLiteral("\n(Concrete painting logic is required)");
}

QString JovChartLocalizations::indicatorDisplayName(const QString& name) const {
  const NameRow* row = findRow(kDisplayNames, name);
  if (!row) return name;
  return QString::fromUtf16(language_ == Language::chineseSimplified ? row->chinese : row->english);
}

std::optional<QString> JovChartLocalizations::indicatorSubtitle(const QString& name) const {
  const NameRow* row = findRow(kSubtitles, name);
  if (!row) return std::nullopt;
  return QString::fromUtf16(language_ == Language::chineseSimplified ? row->chinese : row->english);
}

const JovChartLocalizations& JovChartLocalizations::english() { return *JovChartEnLocalizations::shared(); }

std::shared_ptr<const JovChartLocalizations> JovChartEnLocalizations::shared() {
  static const std::shared_ptr<const JovChartLocalizations> texts = std::make_shared<JovChartEnLocalizations>();
  return texts;
}

std::shared_ptr<const JovChartLocalizations> JovChartZhCnLocalizations::shared() {
  static const std::shared_ptr<const JovChartLocalizations> texts = std::make_shared<JovChartZhCnLocalizations>();
  return texts;
}

}  // namespace kw
