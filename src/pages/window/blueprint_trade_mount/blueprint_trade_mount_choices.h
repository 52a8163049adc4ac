#pragma once
// What the trade-mount window offers: symbols of the open charts, the
// blueprints whose market scope allows a market, and the leverage bounds of
// a futures symbol; and the arguments the window is opened with. Nothing
// here keeps state: every list is computed anew from the registry.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kw {

// One selectable symbol: a normalised symbol and "spot" or "futures".
struct MountSymbolOption {
  QString symbol{};
  QString marketType{};

  // "<symbol>|<market>", the option's identity and its select item's value.
  QString key() const;
  // "BTCUSDT / Futures": the symbol and the translated market label.
  QString displayText() const;

  bool operator==(const MountSymbolOption&) const = default;
};

// None when the normalised symbol is empty.
std::optional<MountSymbolOption> mountSymbolOptionFromChart(const QString& symbol, const QString& type);
// One option per key from (symbol, type) pairs in their order (the first of
// a key wins), sorted by display text.
std::vector<MountSymbolOption> mountSymbolOptionsFromCharts(const std::vector<std::pair<QString, QString>>& charts);
// The charts of the home board in board order, then the chart windows in
// registry order (their "symbol" and "type" arguments); a service that is
// not registered adds none.
std::vector<std::pair<QString, QString>> openMountCharts();
// mountSymbolOptionsFromCharts(openMountCharts()).
std::vector<MountSymbolOption> availableMountSymbolOptions();
// The first option of that symbol and market, else of that symbol, else
// the first option; none without options.
std::optional<MountSymbolOption> resolveInitialSymbolOption(const QString& market,
                                                            const std::vector<MountSymbolOption>& options,
                                                            const QString& symbol);

// "spot", "futures" or both, by the blueprint's market scope.
std::vector<QString> marketOptionsForDocument(const BlueprintDocument& document);
// The blueprints, in their order, whose scope allows the market.
std::vector<BlueprintDocumentPtr> availableBlueprintsForMarket(const std::vector<BlueprintDocumentPtr>& blueprints,
                                                               const QString& market);
// The preferred id when one of `available` has it, else the active
// document's id when one has it, else the first one's id; "" when
// `available` is empty.
QString resolveInitialBlueprintId(const BlueprintDocumentPtr& active,
                                  const std::vector<BlueprintDocumentPtr>& available, const QString& preferred);

// A number rounded (halves away from zero), other values read as trimmed
// integer text; 10 when unreadable; clamped to 1..max.
int normalizeMountLeverage(const Value& raw, int max);
// 1 for spot; for futures the symbol's catalog maximum on the account's
// exchange, else the exchange's, else 125; always within 1..125.
int resolveMountMaxLeverage(const std::optional<Value>& account, const QString& market, const QString& symbol);
// The futures catalog row of that exchange and symbol, tried with each
// mode of resolveMountModeCandidates in order; none without a settings
// service, a platform or a symbol.
std::optional<Value> resolveMountFuturesSymbolMeta(const QString& platform, const QString& symbol);
// "USDT", "USDC", "COIN" as the symbol's quote says, then always none.
std::vector<std::optional<QString>> resolveMountModeCandidates(const QString& symbol);
// Plain decimal text, "0" when that is empty.
QString formatMountNumber(const Value& value);

// The arguments of a trade-mount window, written by its opener and read
// back by its page. Texts are trimmed; an empty one is stored as none.
struct BlueprintTradeMountWindowArguments {
  static constexpr int kTabCount = 4;

  std::optional<BlueprintTradeMount> initialMount{};
  std::optional<QString> blueprintId{};
  std::optional<QString> symbol{};
  std::optional<QString> marketType{};
  std::optional<QString> sourceChartWindowKey{};
  std::optional<QString> sourceChartInterval{};
  std::optional<QString> preconfirmedReplaceMountId{};
  int initialTabIndex = 0;  // 0..3

  // The window's argument map ("initialMount" only when a mount is edited).
  Value toValue() const;
  // Lenient: a missing or mistyped key takes its default; the tab index is
  // read from its text form and clamped to 0..3.
  static BlueprintTradeMountWindowArguments fromValue(const Value& arguments);

  bool operator==(const BlueprintTradeMountWindowArguments&) const = default;
};

// Trimmed; none when empty.
std::optional<QString> trimmedMountText(const QString& text);

}  // namespace kw
