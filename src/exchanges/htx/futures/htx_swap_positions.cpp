#include "exchanges/htx/futures/htx_swap_positions.h"

#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_rows.h"

#include <QStringList>

#include <algorithm>

namespace kw::htx {

namespace {

QString eight(const Value& value) { return QString::number(htx::toDouble(value), 'f', 8); }

}  // namespace

QString positionsSignature(const ValueList& positions) {
  QStringList parts;
  for (const Value& row : positions) {
    const QString key = resolvePositionKey(row);
    if (key.isEmpty()) continue;
    QString part = key;
    for (const auto& [tag, field] : {std::pair{"|q:", "qty"}, {"|e:", "openAvgPrice"}, {"|cp:", "currentPrice"},
                                     {"|lp:", "closePrice"}, {"|u:", "unrealizedPnl"}, {"|m:", "margin"},
                                     {"|n:", "notional"}, {"|tp:", "takeProfitPrice"}, {"|sl:", "stopLossPrice"}}) {
      part += QLatin1String(tag) + eight(row.get(QLatin1String(field)));
    }
    part += QStringLiteral("|tpa:") + value_readers::valueText(row.get(QStringLiteral("tpAlgoId")));
    part += QStringLiteral("|sla:") + value_readers::valueText(row.get(QStringLiteral("slAlgoId")));
    parts << part;
  }
  std::sort(parts.begin(), parts.end());
  return parts.join(QStringLiteral("||"));
}

bool holdsPosition(const ValueList& positions) {
  return std::any_of(positions.begin(), positions.end(),
                     [](const Value& row) { return htx::toDouble(row.get(QStringLiteral("qty"))) > 0; });
}

QString tpSlRowSide(const Value& row) {
  const bool tp = htx::toDouble(row.get(QStringLiteral("takeProfitPrice"))) > 0;
  const bool sl = htx::toDouble(row.get(QStringLiteral("stopLossPrice"))) > 0;
  if (tp && !sl) return QStringLiteral("tp");
  if (sl && !tp) return QStringLiteral("sl");
  return {};
}

}  // namespace kw::htx
