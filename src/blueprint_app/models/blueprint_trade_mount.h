#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

class BlueprintDocument;

enum class BlueprintTradeMountStatus { stopped, running, paused, error };
enum class BlueprintTradeMountMarketType { spot, futures };
enum class BlueprintTradeMountRuntimeMode { paper, live };

// Stored by member name; text form "<Enum>.<member>" (blueprint_enums.h).
template <>
struct BlueprintEnumInfo<BlueprintTradeMountStatus> {
  static constexpr std::u16string_view typeName = u"BlueprintTradeMountStatus";
  static constexpr std::array<std::u16string_view, 4> names{u"stopped", u"running", u"paused", u"error"};
};
template <>
struct BlueprintEnumInfo<BlueprintTradeMountMarketType> {
  static constexpr std::u16string_view typeName = u"BlueprintTradeMountMarketType";
  static constexpr std::array<std::u16string_view, 2> names{u"spot", u"futures"};
};
template <>
struct BlueprintEnumInfo<BlueprintTradeMountRuntimeMode> {
  static constexpr std::u16string_view typeName = u"BlueprintTradeMountRuntimeMode";
  static constexpr std::array<std::u16string_view, 2> names{u"paper", u"live"};
};

// One blueprint mounted on one account and symbol, run on paper or live.
// The three maps are the record's own top-level copies.
struct BlueprintTradeMount {
  QString id;
  QString accountKey;
  QString accountName;
  QString accountPlatform;
  QString blueprintId;
  QString blueprintName;
  QString blueprintVersion = QStringLiteral("0.1.0");
  QString blueprintHash;
  QString symbol;
  BlueprintTradeMountMarketType marketType = BlueprintTradeMountMarketType::futures;
  BlueprintTradeMountRuntimeMode runtimeMode = BlueprintTradeMountRuntimeMode::paper;
  BlueprintTradeMountStatus status = BlueprintTradeMountStatus::stopped;
  Value parameterValues = Value::map();
  Value riskConfig = Value::map();
  qint64 createdAtMs = 0;
  qint64 updatedAtMs = 0;
  std::optional<qint64> startedAtMs;
  std::optional<qint64> stoppedAtMs;
  QString lastError;
  Value chartVisualScene = Value::map();

  // Never fails: missing or mistyped keys take their defaults.
  static BlueprintTradeMount fromJson(const Value& map);
  // The 20 keys in declaration order; absent times as null.
  Value toJson() const;

  // Not given keeps the old value; the identity fields and the creation
  // time cannot change, and an optional time cannot be cleared.
  struct Changes {
    std::optional<QString> accountKey;
    std::optional<QString> accountPlatform;
    std::optional<QString> blueprintHash;
    std::optional<QString> blueprintName;
    std::optional<QString> blueprintVersion;
    std::optional<Value> chartVisualScene;
    std::optional<QString> lastError;
    std::optional<Value> parameterValues;
    std::optional<Value> riskConfig;
    std::optional<qint64> startedAtMs;
    std::optional<BlueprintTradeMountStatus> status;
    std::optional<qint64> stoppedAtMs;
    std::optional<qint64> updatedAtMs;
  };
  BlueprintTradeMount copyWith(const Changes& changes) const;

  // riskConfig "leverage" (else "lever"), rounded, 10 when unreadable,
  // clamped to 1..125.
  int leverage() const;
  qint64 maxDailyOrders() const;
  double maxOrderValue() const;
  // Only the stored truth value true confirms, live mounts included: a
  // live mount saved without the user's confirmation must not trade.
  bool liveConfirmed() const;

  friend bool operator==(const BlueprintTradeMount&, const BlueprintTradeMount&) = default;
};

BlueprintTradeMountMarketType resolveBlueprintTradeMountMarketType(const std::optional<QString>& text);
QString normalizeBlueprintTradeMountMarketTypeName(const std::optional<QString>& text);
// "spot", "futures" or "all".
QString normalizeBlueprintTradeMountMarketScope(const std::optional<QString>& text);
std::vector<BlueprintTradeMountMarketType> blueprintTradeMountMarketOptionsForDocument(
    const BlueprintDocument& document);
bool blueprintSupportsTradeMountMarket(const BlueprintDocument& document, BlueprintTradeMountMarketType marketType);

namespace trade_mount {
BlueprintTradeMountStatus statusFromName(const std::optional<QString>& text);
BlueprintTradeMountRuntimeMode runtimeModeFromName(const std::optional<QString>& text);
// The order in which mounts are listed and chosen: running 0, paused 1,
// error 2, stopped 3.
int statusRank(BlueprintTradeMountStatus status);
// By status rank, then the newest update first.
bool listedBefore(const BlueprintTradeMount& a, const BlueprintTradeMount& b);
// Upper case without blanks at the ends and without any "-".
QString normalizeSymbol(const std::optional<QString>& text);
// A number truncated toward zero, else its text as a decimal integer; 0.
qint64 toInt(const Value& value);
}  // namespace trade_mount

}  // namespace kw
