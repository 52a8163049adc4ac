#include "exchanges/binance/spot/binance_param_patterns.h"

#include <QRegularExpression>

namespace kw::binance {

bool isSymbolParam(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9_.-]{1,20}$"));
  return pattern.match(text).hasMatch();
}

bool isClientIdParam(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[.A-Z:/a-z0-9_-]{1,36}$"));
  return pattern.match(text).hasMatch();
}

bool isNumericIdParam(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,20}$"));
  return pattern.match(text).hasMatch();
}

}  // namespace kw::binance
