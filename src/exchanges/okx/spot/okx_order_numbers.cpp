#include "exchanges/okx/spot/okx_order_numbers.h"

#include "foundation/scheduler.h"
#include "foundation/number_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kw::okx {

QString plainNumberText(double value) {
  if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 9.0e15) {
    return num::formatInt(static_cast<qint64>(value));
  }
  return num::formatDouble(value);
}

int stepDecimals(double step) {
  const QString text = num::formatDouble(step);
  const qsizetype exponent = text.indexOf(QLatin1String("e-"));
  if (exponent >= 0) return text.mid(exponent + 2).toInt();
  const qsizetype point = text.indexOf(u'.');
  return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
}

double floorToStep(double value, double step) {
  if (!(step > 0) || !std::isfinite(value)) return value;
  const double quotient = value / step;
  const double nearest = std::round(quotient);
  const double whole = std::fabs(quotient - nearest) <= 1e-9 * std::max(1.0, std::fabs(quotient))
                           ? nearest
                           : std::floor(quotient);
  return whole * step;
}

QString formatByStep(double value, double step) {
  if (!(step > 0)) return plainNumberText(value);
  const double floored = floorToStep(value, step);
  const int decimals = stepDecimals(step);
  if (decimals < 1) return num::formatInt(static_cast<qint64>(std::round(floored)));
  QString text = num::toStringAsFixed(floored, decimals);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  if (text == u"-0") text = QStringLiteral("0");
  return text;
}

QString normalizeClientId(const QString& id) { return exchange_shared::fitClientId(id, kClOrdIdRule); }

QString makeRequestId(const QString& prefix) {
  static qint64 lastMs = -1;
  static int sameMs = 0;
  const qint64 now = clock().nowMs();
  sameMs = now == lastMs ? sameMs + 1 : 0;
  lastMs = now;
  QString id = prefix + QString::number(now) + QString::number(now % 1000);
  if (sameMs > 0) id += u'n' + QString::number(sameMs);
  return id;
}

std::optional<SymbolParts> splitSymbol(const QString& symbol) {
  const QString text = symbol.trimmed().toUpper();
  for (const char* quote : {"USDT", "USDC", "USD", "BTC", "ETH", "OKB"}) {
    const QString suffix = QString::fromLatin1(quote);
    if (text.size() > suffix.size() && text.endsWith(suffix)) {
      return SymbolParts{text.left(text.size() - suffix.size()), suffix};
    }
  }
  return std::nullopt;
}

std::optional<SymbolParts> splitInstId(const QString& instId) {
  const QStringList parts = instId.split(u'-');
  if (parts.size() < 2) return std::nullopt;
  return SymbolParts{parts[0].toUpper(), parts[1].toUpper()};
}

QString normalizeSpotInstId(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  if (upper.isEmpty() || upper.contains(u'-')) return upper;
  if (const auto parts = splitSymbol(upper)) return parts->base + u'-' + parts->quote;
  return upper;
}

}  // namespace kw::okx
