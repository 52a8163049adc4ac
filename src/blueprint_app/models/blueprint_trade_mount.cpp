/*
 * Reads trade mount records from loosely typed JSON values, writes them back, and answers
 * questions about their risk settings and markets. Reading goes through small helpers that turn a
 * value into text, an integer or a map and fall back to a default instead of reporting an error.
 * The enum readers do the same with trimmed, lower-cased names. The risk getters read riskConfig
 * anew on each call, so a changed map takes effect at once.
 */
#include "blueprint_app/models/blueprint_trade_mount.h"

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_sem_ver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {

namespace {

// Absent and null read as nothing; a text as it is; any other value in its
// text form.
std::optional<QString> optionalText(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (value.isString()) return value.stringRef();
  return textForm(value);
}

QString text(const Value& value) { return optionalText(value).value_or(QString()); }

// The copy is shallow: the top level becomes the record's own, while nested values are not
// deep-copied here. A value that is not a map gives an empty map.
Value mapCopy(const Value& value) { return value.isMap() ? value.shallowCopy() : Value::map(); }

// Keeps "no time" apart from zero: null stays absent, but a present text that is no integer, such
// as "abc", gives 0.
std::optional<qint64> optionalInt(const Value& value) {
  if (value.isNull()) return std::nullopt;
  return trade_mount::toInt(value);
}

Value optionalIntValue(const std::optional<qint64>& value) { return value ? Value(*value) : Value(); }

// Converting an out-of-range double to an integer is undefined in C++, so both ends are caught
// before the cast. NaN passes both comparisons, so callers must sort it out first.
qint64 saturatedInt(double real) {
  constexpr double lowest = static_cast<double>(std::numeric_limits<qint64>::min());
  // The largest qint64, 2^63 - 1, has no exact double and rounds up to 2^63, so the test below
  // needs >= and not >.
  constexpr double highest = static_cast<double>(std::numeric_limits<qint64>::max());
  if (real <= lowest) return std::numeric_limits<qint64>::min();
  if (real >= highest) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(real);
}

// The whole trimmed text must be a decimal integer in range: " 42 " gives 42, while "12.5", an
// empty text and null give nothing.
std::optional<qint64> parseInteger(const Value& value) {
  bool ok = false;
  const qint64 parsed = text(value).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

}  // namespace

namespace trade_mount {

// Reads " Running " as running; an absent or unknown name gives stopped, so unreadable data never
// shows a mount as running.
BlueprintTradeMountStatus statusFromName(const std::optional<QString>& text) {
  const QString wanted = text.value_or(QString()).trimmed().toLower();
  for (const BlueprintTradeMountStatus member : blueprintEnumMembers<BlueprintTradeMountStatus>()) {
    if (name(member) == wanted) return member;
  }
  return BlueprintTradeMountStatus::stopped;
}

// Only "live", in any case and with blanks around it, selects live; every other text and an absent
// one mean paper.
BlueprintTradeMountRuntimeMode runtimeModeFromName(const std::optional<QString>& text) {
  return text.value_or(QString()).trimmed().toLower() == u"live" ? BlueprintTradeMountRuntimeMode::live
                                                                 : BlueprintTradeMountRuntimeMode::paper;
}

// For example " btc-usdt " becomes "BTCUSDT"; other separators such as "/" stay in.
QString normalizeSymbol(const std::optional<QString>& text) {
  if (!text) return {};
  return text->trimmed().toUpper().remove(u'-');
}

int statusRank(BlueprintTradeMountStatus status) {
  switch (status) {
    case BlueprintTradeMountStatus::running:
      return 0;
    case BlueprintTradeMountStatus::paused:
      return 1;
    case BlueprintTradeMountStatus::error:
      return 2;
    case BlueprintTradeMountStatus::stopped:
      // Leaves the switch for the shared return, which also covers a number outside the enum.
      break;
  }
  return 3;
}

// Two mounts with equal rank and equal time come before neither, which keeps this a strict order
// that std::sort accepts.
bool listedBefore(const BlueprintTradeMount& a, const BlueprintTradeMount& b) {
  const int ra = statusRank(a.status);
  const int rb = statusRank(b.status);
  if (ra != rb) return ra < rb;
  return a.updatedAtMs > b.updatedAtMs;
}

qint64 toInt(const Value& value) {
  // Integers return directly, since a trip through double would lose digits above 2^53.
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double real = value.toDouble();
    return std::isnan(real) ? 0 : saturatedInt(real);
  }
  // Text is read more strictly than a number: the number 12.9 gives 12, but the text "12.9" is no
  // integer and gives 0.
  return parseInteger(value).value_or(0);
}

}  // namespace trade_mount

// The symbol and the enum names are normalized here, so a record written back can differ from the
// text it was read from: "btc-usdt" returns as "BTCUSDT".
BlueprintTradeMount BlueprintTradeMount::fromJson(const Value& map) {
  const auto field = [&map](const char* key) { return map.value(QString::fromLatin1(key)); };
  BlueprintTradeMount m;
  m.id = text(field("id"));
  m.accountKey = text(field("accountKey")).trimmed();
  m.accountName = text(field("accountName")).trimmed();
  m.accountPlatform = text(field("accountPlatform")).trimmed();
  m.blueprintId = text(field("blueprintId"));
  m.blueprintName = text(field("blueprintName"));
  m.blueprintVersion = BlueprintSemVer::normalize(field("blueprintVersion"));
  m.blueprintHash = text(field("blueprintHash"));
  m.symbol = trade_mount::normalizeSymbol(optionalText(field("symbol")));
  m.marketType = resolveBlueprintTradeMountMarketType(optionalText(field("marketType")));
  m.runtimeMode = trade_mount::runtimeModeFromName(optionalText(field("runtimeMode")));
  m.status = trade_mount::statusFromName(optionalText(field("status")));
  m.parameterValues = mapCopy(field("parameterValues"));
  m.riskConfig = mapCopy(field("riskConfig"));
  m.createdAtMs = trade_mount::toInt(field("createdAtMs"));
  m.updatedAtMs = trade_mount::toInt(field("updatedAtMs"));
  // These two use optionalInt, so a missing start or stop time stays absent, where the creation
  // and update times above become 0.
  m.startedAtMs = optionalInt(field("startedAtMs"));
  m.stoppedAtMs = optionalInt(field("stoppedAtMs"));
  m.lastError = text(field("lastError"));
  m.chartVisualScene = mapCopy(field("chartVisualScene"));
  return m;
}

// The keys must match the ones fromJson looks up, because a key misspelled on one side would
// quietly read back as its default.
Value BlueprintTradeMount::toJson() const {
  ValueMap out;
  out.reserve(20);
  const auto put = [&out](const char* key, Value value) { out.insert({QString::fromLatin1(key), std::move(value)}); };
  put("id", id);
  put("accountKey", accountKey);
  put("accountName", accountName);
  put("accountPlatform", accountPlatform);
  put("blueprintId", blueprintId);
  put("blueprintName", blueprintName);
  put("blueprintVersion", blueprintVersion);
  put("blueprintHash", blueprintHash);
  put("symbol", symbol);
  put("marketType", name(marketType));
  put("runtimeMode", name(runtimeMode));
  put("status", name(status));
  put("parameterValues", mapCopy(parameterValues));
  put("riskConfig", mapCopy(riskConfig));
  put("createdAtMs", createdAtMs);
  put("updatedAtMs", updatedAtMs);
  put("startedAtMs", optionalIntValue(startedAtMs));
  put("stoppedAtMs", optionalIntValue(stoppedAtMs));
  put("lastError", lastError);
  put("chartVisualScene", mapCopy(chartVisualScene));
  return Value(std::move(out));
}

// Starts from a full copy and overwrites just the members given, so a member without an entry in
// Changes is carried over. updatedAtMs is not advanced here; the caller has to pass it.
BlueprintTradeMount BlueprintTradeMount::copyWith(const Changes& c) const {
  BlueprintTradeMount m = *this;
  if (c.accountKey) m.accountKey = *c.accountKey;
  if (c.accountPlatform) m.accountPlatform = *c.accountPlatform;
  if (c.blueprintHash) m.blueprintHash = *c.blueprintHash;
  if (c.blueprintName) m.blueprintName = *c.blueprintName;
  if (c.blueprintVersion) m.blueprintVersion = *c.blueprintVersion;
  // Copied even when no new map is given, so the new record gets its own top level. A given value
  // that is not a map empties the field.
  m.chartVisualScene = mapCopy(c.chartVisualScene.value_or(chartVisualScene));
  if (c.lastError) m.lastError = *c.lastError;
  m.parameterValues = mapCopy(c.parameterValues.value_or(parameterValues));
  m.riskConfig = mapCopy(c.riskConfig.value_or(riskConfig));
  if (c.startedAtMs) m.startedAtMs = c.startedAtMs;
  if (c.status) m.status = *c.status;
  if (c.stoppedAtMs) m.stoppedAtMs = c.stoppedAtMs;
  if (c.updatedAtMs) m.updatedAtMs = *c.updatedAtMs;
  return m;
}

// The number 2.5 gives 3, the text "20" gives 20, 0 gives 1 and 500 gives 125. The text "2.5" is
// no integer, so it gives 10.
int BlueprintTradeMount::leverage() const {
  Value raw = riskConfig.value(QStringLiteral("leverage"));
  // The second key counts only when the first is absent or null; an unreadable "leverage" leads to
  // 10 without a look at "lever".
  if (raw.isNull()) raw = riskConfig.value(QStringLiteral("lever"));
  qint64 wanted = 10;
  if (raw.isNumber()) {
    const double real = raw.isInt() ? static_cast<double>(raw.toInt()) : raw.toDouble();
    if (!std::isnan(real)) wanted = saturatedInt(std::round(real));  // std::round: halves away from zero
  } else if (const std::optional<qint64> parsed = parseInteger(raw)) {
    wanted = *parsed;
  }
  // Clamping while still 64 bits wide makes the narrowing to int lossless.
  return static_cast<int>(std::clamp<qint64>(wanted, 1, 125));
}

// An absent or unreadable limit comes back as 0, so callers can't tell it from a stored 0.
qint64 BlueprintTradeMount::maxDailyOrders() const {
  return trade_mount::toInt(riskConfig.value(QStringLiteral("maxDailyOrders")));
}

// Unlike the order count, text may hold a fraction here: "12.5" gives 12.5. Absent or unreadable
// gives 0.0, and a negative number is returned as it is.
double BlueprintTradeMount::maxOrderValue() const {
  const Value raw = riskConfig.value(QStringLiteral("maxOrderValue"));
  if (raw.isInt()) return static_cast<double>(raw.toInt());
  if (raw.isNumber()) return raw.toDouble();
  bool ok = false;
  const double parsed = text(raw).trimmed().toDouble(&ok);
  return ok ? parsed : 0.0;
}

bool BlueprintTradeMount::liveConfirmed() const {
  const Value confirmed = riskConfig.value(QStringLiteral("liveConfirmed"));
  // The type test comes first so that the text "true" or the number 1 does not count as
  // confirmation.
  return confirmed.isBool() && confirmed.toBool();
}

// Has no third outcome: absent, empty or unknown text all mean futures.
BlueprintTradeMountMarketType resolveBlueprintTradeMountMarketType(const std::optional<QString>& text) {
  return text && text->trimmed().toLower() == u"spot" ? BlueprintTradeMountMarketType::spot
                                                      : BlueprintTradeMountMarketType::futures;
}

QString normalizeBlueprintTradeMountMarketTypeName(const std::optional<QString>& text) {
  return name(resolveBlueprintTradeMountMarketType(text));
}

// Unknown text widens to "all" here, whereas resolveBlueprintTradeMountMarketType would turn it
// into futures.
QString normalizeBlueprintTradeMountMarketScope(const std::optional<QString>& text) {
  const QString scope = text.value_or(QString()).trimmed().toLower();
  if (scope == u"spot") return QStringLiteral("spot");
  if (scope == u"futures" || scope == u"future" || scope == u"contract") return QStringLiteral("futures");
  return QStringLiteral("all");
}

std::vector<BlueprintTradeMountMarketType> blueprintTradeMountMarketOptionsForDocument(
    const BlueprintDocument& document) {
  Value scope = document.metadata().value(QStringLiteral("projectMarketScope"));
  // The fallback key is read only when the first is absent or null. An empty text in
  // "projectMarketScope" already decides, and gives both markets.
  if (scope.isNull()) scope = document.metadata().value(QStringLiteral("marketScope"));
  const QString normalized = normalizeBlueprintTradeMountMarketScope(optionalText(scope));
  if (normalized == u"spot") return {BlueprintTradeMountMarketType::spot};
  if (normalized == u"futures") return {BlueprintTradeMountMarketType::futures};
  return {BlueprintTradeMountMarketType::spot, BlueprintTradeMountMarketType::futures};
}

// A document with scope "contract" supports futures but not spot; one without a scope supports
// both.
bool blueprintSupportsTradeMountMarket(const BlueprintDocument& document, BlueprintTradeMountMarketType marketType) {
  const auto options = blueprintTradeMountMarketOptionsForDocument(document);
  return std::find(options.begin(), options.end(), marketType) != options.end();
}

}  // namespace kw
