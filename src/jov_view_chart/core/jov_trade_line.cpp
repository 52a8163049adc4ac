#include "jov_view_chart/core/jov_trade_line.h"

#include <array>

namespace kw {
namespace {

constexpr std::array<const char16_t*, 4> kTypeNames{u"entry", u"takeProfit", u"stopLoss", u"limitOrder"};
constexpr std::array<const char16_t*, 3> kStrokeNames{u"solid", u"dashed", u"dotted"};

}  // namespace

QString enumName(JovTradeLineType value) { return QString::fromUtf16(kTypeNames.at(size_t(value))); }
QString enumName(JovTradeLineStrokeStyle value) { return QString::fromUtf16(kStrokeNames.at(size_t(value))); }
QString enumText(JovTradeLineType value) { return QStringLiteral("JovTradeLineType.") + enumName(value); }
QString enumText(JovTradeLineStrokeStyle value) { return QStringLiteral("JovTradeLineStrokeStyle.") + enumName(value); }

JovTradeLine JovTradeLine::copyWith(const Changes& changes) const {
  JovTradeLine next = *this;
  if (changes.price) next.price = *changes.price;
  if (changes.visible) next.visible = *changes.visible;
  if (changes.opacity) next.opacity = *changes.opacity;
  next.strokeWidth = 1.0;
  return next;
}

}  // namespace kw
