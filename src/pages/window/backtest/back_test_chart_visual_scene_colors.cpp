#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

namespace kw {

namespace {

bool isHexDigits(QStringView text) {
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

}  // namespace

std::optional<QColor> parseSceneColor(const QString& text) {
  QString digits = text.trimmed().toUpper();
  if (digits.startsWith(QStringLiteral("0X"))) digits.remove(0, 2);
  if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
  if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
  if (digits.size() != 8 || !isHexDigits(digits)) return std::nullopt;
  return QColor::fromRgba(static_cast<QRgb>(digits.toUInt(nullptr, 16)));
}

QString formatMountColorValue(const QColor& color) {
  return QLatin1Char('#') + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace kw
