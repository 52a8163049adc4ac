#include "trading/trade_line_facade.h"

#include "foundation/number_format.h"

#include <cmath>
#include <set>

namespace kw {

std::vector<JovTradeLine> TradeLineFacade::buildLines(const TradeLineQuery&) { return {}; }

bool TradeLineFacade::equalsLines(const std::vector<JovTradeLine>& a, const std::vector<JovTradeLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const JovTradeLine& x = a[i];
    const JovTradeLine& y = b[i];
    if (x.price != y.price || x.type != y.type || x.label != y.label || x.groupKey != y.groupKey ||
        x.color != y.color || x.strokeWidth != y.strokeWidth || x.strokeStyle != y.strokeStyle ||
        x.draggable != y.draggable || x.visible != y.visible || x.side != y.side) {
      return false;
    }
  }
  return true;
}

QString TradeLineFacade::resolveFocusGroupKey(const JovTradeLine& line) {
  const QString group = line.groupKey.trimmed();
  if (!group.isEmpty()) return group;
  return enumName(line.type) + u'|' + line.label.trimmed() + u'|' + num::toStringAsFixed(line.price, 8);
}

std::vector<JovTradeLine> TradeLineFacade::applyFocusOpacity(const std::vector<JovTradeLine>& lines,
                                                             const std::optional<QString>& focusGroupKey) {
  if (lines.empty()) return lines;
  const QString focus = focusGroupKey.value_or(QString()).trimmed();
  std::vector<QString> keys;
  keys.reserve(lines.size());
  std::set<QString> groups;
  for (const JovTradeLine& line : lines) {
    keys.push_back(resolveFocusGroupKey(line));
    groups.insert(keys.back());
  }
  const bool focused = !focus.isEmpty() && groups.size() >= 2 && groups.count(focus) > 0;
  std::vector<JovTradeLine> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const double target = !focused || keys[i] == focus ? 1.0 : kUnfocusedOpacity;
    if (std::abs(lines[i].opacity - target) < 1e-9) {
      out.push_back(lines[i]);
    } else {
      out.push_back(lines[i].copyWith({.opacity = target}));
    }
  }
  return out;
}

}  // namespace kw
