#include "trading/trade_lines/trade_line_facade.h"

#include "foundation/number_format.h"
#include "trading/trade_lines/trade_line_builder.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <cmath>
#include <set>

namespace kw {

namespace {

// One use case over the order service's snapshots, kept for the process.
const BuildTradeLinesUseCase& buildUseCase() {
  static const BuildTradeLinesUseCase* useCase =
      new BuildTradeLinesUseCase(OrderServiceTradingSnapshotGateway::instance());
  return *useCase;
}

}  // namespace

std::vector<JovTradeLine> TradeLineFacade::buildLines(const TradeLineQuery& query) {
  return buildUseCase().execute(query);
}

namespace {

// One resolver over the order service's lists for the process.
TradeLineTargetResolver& targetResolver() {
  static TradeLineTargetResolver resolver(OrderServiceTradingSnapshotGateway::instance());
  return resolver;
}

}  // namespace

std::optional<TradeLineEntity> TradeLineFacade::resolveOpenOrder(const JovTradeLine& line, const TradeLineQuery& query,
                                                                 TradeLineResolvePurpose purpose) {
  return targetResolver().resolveOpenOrder(line, query, purpose);
}

std::optional<TradeLineResolvedTarget> TradeLineFacade::resolveTpSlTarget(const JovTradeLine& line,
                                                                          const TradeLineQuery& query,
                                                                          TradeLineResolvePurpose purpose) {
  return targetResolver().resolveTpSlTarget(line, query, purpose);
}

bool TradeLineFacade::equalsLines(const std::vector<JovTradeLine>& a, const std::vector<JovTradeLine>& b) {
  return BuildTradeLinesUseCase::equals(a, b);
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
