#include "pages/blueprint/index/project/blueprint_metadata.h"

#include "foundation/errors.h"
#include "foundation/number_format.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kw::blueprint_metadata {

namespace {

const QString kRuntimeMode = QStringLiteral("runtimeMode");
const QString kAuthor = QStringLiteral("author");
const QString kDescription = QStringLiteral("description");
const QString kProjectMarketScope = QStringLiteral("projectMarketScope");
const QString kMarketScope = QStringLiteral("marketScope");
const QString kVisibility = QStringLiteral("visibility");
const QString kPackageType = QStringLiteral("packageType");
const QString kSourceAvailable = QStringLiteral("sourceAvailable");
const QString kProtectedMessage = QStringLiteral("protectedMessage");
const QString kRuntimeBundle = QStringLiteral("runtimeBundle");
const QString kCustomParameters = QStringLiteral("customParameters");
const QString kParameterSchema = QStringLiteral("parameterSchema");
const QString kPermissions = QStringLiteral("permissions");
const QString kExecution = QStringLiteral("execution");
const QString kAccountKey = QStringLiteral("accountKey");
const QString kMarketType = QStringLiteral("marketType");
const QString kType = QStringLiteral("type");
const QString kContractMode = QStringLiteral("contractMode");
const QString kMode = QStringLiteral("mode");
const QString kInterval = QStringLiteral("interval");
const QString kInitialCapital = QStringLiteral("initialCapital");
const QString kMargin = QStringLiteral("margin");
const QString kLeverage = QStringLiteral("leverage");
const QString kFeeBps = QStringLiteral("feeBps");
const QString kMakerFeeBps = QStringLiteral("makerFeeBps");
const QString kTakerFeeBps = QStringLiteral("takerFeeBps");

constexpr double kMinAmount = 10;
constexpr double kMaxAmount = 1'000'000'000;
constexpr double kDefaultFeeBps = 2;

// The first of the values that is present (not null).
Value firstPresent(std::initializer_list<Value> values) {
  for (const Value& v : values) {
    if (!v.isNull()) return v;
  }
  return {};
}

// A NaN would survive the clamp and poison every amount computed from it.
double clampOr(double value, double low, double high, double fallback) {
  if (std::isnan(value)) return std::clamp(fallback, low, high);
  return std::clamp(value, low, high);
}

}  // namespace

QString textOf(const Value& value) { return value.isNull() ? QString() : textForm(value); }

double toDouble(const Value& value, double fallback) {
  if (value.isNumber()) return value.toDouble(fallback);
  if (value.isString()) return num::tryParseDouble(value.stringRef().trimmed()).value_or(fallback);
  return fallback;
}

qint64 toInt(const Value& value, qint64 fallback) {
  if (value.isInt()) return value.toInt(fallback);
  if (value.isReal()) {
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return fallback;
    return static_cast<qint64>(d);
  }
  if (value.isString()) return num::tryParseInt(value.stringRef().trimmed()).value_or(fallback);
  return fallback;
}

double normalizeFeeBps(const Value& value, double fallback) {
  return clampOr(toDouble(value, fallback), 0, 500, fallback);
}

double normalizeLeverage(const Value& value) { return clampOr(toDouble(value, 10), 1, 125, 10); }

double normalizeMargin(const Value& value, double fallback) {
  return clampOr(toDouble(value, fallback), kMinAmount, kMaxAmount, fallback);
}

double normalizeInitialCapital(const Value& value) {
  return clampOr(toDouble(value, 10000), kMinAmount, kMaxAmount, 10000);
}

QString normalizeInterval(const QString& text, const QString& intervalSetting) {
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  const QString setting = intervalSetting.trimmed();
  return setting.isEmpty() ? QStringLiteral("15m") : setting;
}

QString normalizeContractMode(const QString& text, const QString& fallback) {
  const QString mode = text.trimmed().toUpper();
  if (mode == QLatin1String("USDT") || mode == QLatin1String("COIN")) return mode;
  return fallback.trimmed().toUpper();
}

QString normalizeMarketType(const QString& text) {
  const QString type = text.trimmed().toLower();
  if (type == QLatin1String("futures") || type == QLatin1String("future") || type == QLatin1String("contract")) {
    return QStringLiteral("futures");
  }
  return QStringLiteral("spot");
}

QString normalizeAccountKey(const QString& text, const QString& fallback) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? fallback.trimmed() : trimmed;
}

QString normalizeBlueprintVisibility(const QString& text) {
  return text.trimmed().toLower() == QLatin1String("protected") ? QStringLiteral("protected")
                                                                : QStringLiteral("public");
}

QString normalizeProjectMarketScope(const QString& text) {
  const QString scope = text.trimmed().toLower();
  if (scope == QLatin1String("spot")) return QStringLiteral("spot");
  if (scope == QLatin1String("futures") || scope == QLatin1String("future") || scope == QLatin1String("contract")) {
    return QStringLiteral("futures");
  }
  return QStringLiteral("all");
}

bool isProtectedMetadata(const Value& metadata) {
  const Value sourceAvailable = metadata.value(kSourceAvailable);
  if (sourceAvailable.isBool() && !sourceAvailable.toBool()) return true;
  if (textOf(metadata.value(kPackageType)) == QLatin1String("runtime")) return true;
  return metadata.value(kRuntimeBundle).isMap();
}

Value executionMetadata(const Value& metadata) {
  const Value execution = metadata.value(kExecution);
  return execution.isMap() ? execution.shallowCopy() : Value::map();
}

QString projectCustomParameterId(const QString& nodeId, const QString& paramKey) {
  return nodeId + QStringLiteral("::") + paramKey;
}

std::optional<Value> normalizeProjectCustomParameterMap(const Value& map) {
  const Value mappingValue = map.value(QStringLiteral("mapping"));
  const Value& mapping = mappingValue.isMap() ? mappingValue : map;
  const auto pick = [&](const QString& key) { return textOf(firstPresent({map.value(key), mapping.value(key)})).trimmed(); };
  const QString nodeId = pick(QStringLiteral("nodeId"));
  const QString paramKey = pick(QStringLiteral("paramKey"));
  if (nodeId.isEmpty() || paramKey.isEmpty()) return std::nullopt;
  const QString nodeSchemaId = pick(QStringLiteral("nodeSchemaId"));
  const QString nodeName = pick(QStringLiteral("nodeName"));

  const Value value = (map.contains(QStringLiteral("value")) ? map.value(QStringLiteral("value"))
                                                             : map.value(QStringLiteral("defaultValue")))
                          .deepCopy();
  Value options = Value::list();
  const Value givenOptions = map.value(QStringLiteral("options"));
  if (!givenOptions.isNull()) {
    if (!givenOptions.isList()) throw Error(QStringLiteral("custom parameter \"options\" is not a list"));
    for (const Value& option : givenOptions.asList()) options.append(textForm(option));
  }

  Value out = Value::map();
  out.insert(QStringLiteral("id"), projectCustomParameterId(nodeId, paramKey));
  out.insert(QStringLiteral("label"), textOf(map.value(QStringLiteral("label"))));
  out.insert(QStringLiteral("type"), textOf(map.value(QStringLiteral("type"))));
  out.insert(QStringLiteral("value"), value);
  out.insert(QStringLiteral("defaultValue"), value.deepCopy());
  out.insert(QStringLiteral("description"), textOf(map.value(QStringLiteral("description"))));
  out.insert(QStringLiteral("options"), options);
  if (value.isNumber()) {
    for (const QString& key : {QStringLiteral("min"), QStringLiteral("max")}) {
      if (map.contains(key)) out.insert(key, map.value(key).deepCopy());
    }
  }
  out.insert(QStringLiteral("mapping"), Value::object({{QStringLiteral("nodeId"), nodeId},
                                                       {QStringLiteral("nodeSchemaId"), nodeSchemaId},
                                                       {QStringLiteral("nodeName"), nodeName},
                                                       {QStringLiteral("paramKey"), paramKey}}));
  out.insert(QStringLiteral("nodeId"), nodeId);
  out.insert(QStringLiteral("nodeSchemaId"), nodeSchemaId);
  out.insert(QStringLiteral("nodeName"), nodeName);
  out.insert(QStringLiteral("paramKey"), paramKey);
  return out;
}

Value projectCustomParameterMapsFromMetadata(const Value& metadata) {
  // An empty list of the newer key counts as absent: older files keep their
  // parameters under "parameterSchema" beside an empty "customParameters".
  Value list = metadata.value(kCustomParameters);
  if (list.isNull() || (list.isList() && list.asList().empty())) list = metadata.value(kParameterSchema);
  Value out = Value::list();
  if (!list.isList()) return out;
  QSet<QString> seen;
  for (const Value& item : list.asList()) {
    if (!item.isMap()) continue;
    std::optional<Value> parameter = normalizeProjectCustomParameterMap(item);
    if (!parameter) continue;
    const QString id = parameter->value(QStringLiteral("id")).toString();
    if (seen.contains(id)) continue;
    seen.insert(id);
    out.append(std::move(*parameter));
  }
  return out;
}

Value normalizeMetadata(const Value& metadata, const Defaults& defaults) {
  const Value input = metadata.isMap() ? metadata : Value::map();
  const Value givenExecution = input.value(kExecution);
  if (!givenExecution.isNull() && !givenExecution.isMap()) {
    throw Error(QStringLiteral("blueprint metadata \"execution\" is not an object"));
  }
  Value out = input.deepCopy();

  const QString runtimeMode = textOf(input.value(kRuntimeMode));
  out.insert(kRuntimeMode, runtimeMode == QLatin1String("backtest") || runtimeMode == QLatin1String("paper") ||
                                   runtimeMode == QLatin1String("live")
                               ? runtimeMode
                               : QStringLiteral("paper"));
  out.insert(kAuthor, textOf(input.value(kAuthor)));
  out.insert(kDescription, textOf(input.value(kDescription)));
  out.insert(kProjectMarketScope, normalizeProjectMarketScope(
                                      textOf(firstPresent({input.value(kProjectMarketScope), input.value(kMarketScope)}))));

  const bool isProtected = isProtectedMetadata(input);
  out.insert(kVisibility, isProtected ? QStringLiteral("protected")
                                      : normalizeBlueprintVisibility(textOf(input.value(kVisibility))));
  out.insert(kPackageType, isProtected ? QStringLiteral("runtime") : QStringLiteral("source"));
  out.insert(kSourceAvailable, !isProtected);
  const QString message = textOf(input.value(kProtectedMessage)).trimmed();
  out.insert(kProtectedMessage, message.isEmpty() ? QStringLiteral("该蓝图受版权保护无法完整查看") : message);

  const Value parameters = projectCustomParameterMapsFromMetadata(input);
  out.insert(kCustomParameters, parameters);
  out.insert(kParameterSchema, parameters.deepCopy());
  out.remove(kPermissions);

  const Value execution = executionMetadata(input);
  const QString accountKey =
      normalizeAccountKey(textOf(firstPresent({input.value(kAccountKey), execution.value(kAccountKey)})),
                          defaults.accountKey);
  const QString marketType = normalizeMarketType(
      textOf(firstPresent({input.value(kMarketType), execution.value(kMarketType), input.value(kType)})));
  const QString contractMode =
      normalizeContractMode(textOf(firstPresent({input.value(kContractMode), input.value(kMode),
                                                 execution.value(kContractMode), execution.value(kMode)})),
                            marketType == QLatin1String("futures") ? QStringLiteral("USDT") : QString());
  const QString interval = normalizeInterval(
      textOf(firstPresent({input.value(kInterval), execution.value(kInterval)})), defaults.intervalSetting);
  const double initialCapital =
      normalizeInitialCapital(firstPresent({input.value(kInitialCapital), execution.value(kInitialCapital)}));
  const double margin =
      normalizeMargin(firstPresent({input.value(kMargin), execution.value(kMargin)}), initialCapital);
  const double leverage = normalizeLeverage(firstPresent({input.value(kLeverage), execution.value(kLeverage)}));
  const Value makerFee = execution.value(kMakerFeeBps);
  const Value takerFee = execution.value(kTakerFeeBps);
  const Value fee = execution.value(kFeeBps);
  const double makerFeeBps = normalizeFeeBps(firstPresent({makerFee, fee}), kDefaultFeeBps);
  const double takerFeeBps = normalizeFeeBps(firstPresent({takerFee, fee, makerFee}), kDefaultFeeBps);
  const double feeBps = normalizeFeeBps(firstPresent({fee, takerFee}), takerFeeBps);

  Value outExecution = execution.deepCopy();
  for (Value* target : {&out, &outExecution}) {
    target->insert(kAccountKey, accountKey);
    target->insert(kMarketType, marketType);
    target->insert(kContractMode, contractMode);
    target->insert(kMode, contractMode);
    target->insert(kInterval, interval);
    target->insert(kInitialCapital, initialCapital);
    target->insert(kMargin, margin);
    target->insert(kLeverage, leverage);
  }
  outExecution.insert(kFeeBps, feeBps);
  outExecution.insert(kMakerFeeBps, makerFeeBps);
  outExecution.insert(kTakerFeeBps, takerFeeBps);
  out.insert(kExecution, outExecution);
  return out;
}

}  // namespace kw::blueprint_metadata
