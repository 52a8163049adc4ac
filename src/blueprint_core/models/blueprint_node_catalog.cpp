/*
 * Keeps the node schemas in the current language and works out a schema per instance for nodes
 * whose ports depend on their parameters. A look-up first passes ensureLocalizedSchemas, which
 * rebuilds the list and the id index when the locale key changes. schemaFor then sends expression
 * and chart table nodes to a resolver and returns the shared schema for other nodes. The resolvers
 * derive an ordered key list from the stored parameters and make a port and a parameter for each
 * key; both families share the count and key list helpers, which receive the key functions as
 * pointers.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/catalog/catalog_builder.h"
#include "common/i18n/translation.h"
#include "foundation/number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {
namespace {

const QString kBoolExpression = QStringLiteral("bool.expression");
const QString kMathExpression = QStringLiteral("math.expression");
const QString kNumberExpression = QStringLiteral("tool.number_expr");
const QString kChartTables = QStringLiteral("chart.tables");

// Serves to tell node kinds apart; the schema index is searched with the id as given.
QString canonicalId(const QString& schemaId) { return schemaId.trimmed().toLower(); }

// The text a parameter value shows as (an alias, a list element).
QString valueText(const Value& value) { return value.isNull() ? QString() : textForm(value); }

// Count from a stored value: integers as they are, other numbers truncated,
// texts parsed; anything else gives the fallback. Clamped to 1..maxCount.
int resolveCount(const Value& value, int fallback, int maxCount) {
  // Stays 64 bits wide until the final clamp, so a huge stored integer is cut to maxCount instead
  // of being mangled by the cast to int.
  qint64 count = fallback;
  if (value.isInt()) {
    count = value.toInt();
  } else if (value.isReal()) {
    const double d = value.toDouble();
    if (std::isnan(d)) {
      count = fallback;
    } else if (d >= static_cast<double>(maxCount)) {
      // The range is settled while the number is still a double, so infinities and huge values do
      // not reach the cast. With a maxCount of 20, 7.9 gives 7 and 1e300 gives 20.
      count = maxCount;
    } else if (d <= 0.0) {
      // Zero and negative numbers end up as 1 through the clamp, not as the fallback.
      count = 0;
    } else {
      count = static_cast<qint64>(std::trunc(d));
    }
  } else if (value.isString()) {
    count = num::tryParseInt(value.stringRef().trimmed()).value_or(fallback);
  }
  return static_cast<int>(std::clamp<qint64>(count, 1, maxCount));
}

// The elements of a stored key list: a list, or one text separated by commas.
std::optional<QStringList> rawKeyElements(const Value& raw) {
  if (raw.isList()) {
    QStringList elements;
    for (const Value& element : raw.asList()) elements.push_back(valueText(element));
    return elements;
  }
  // "a, c" gives "a" and " c"; trimming is left to resolveKeyList, which treats a nullopt like a
  // list without a valid key.
  if (raw.isString()) return raw.stringRef().split(u',');
  return std::nullopt;
}

// A whole number of ASCII digits only; nullopt when it does not fit an int.
std::optional<int> parseDigits(QStringView digits) {
  if (digits.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (const QChar c : digits) {
    // Compared with the ASCII digits because QChar::isDigit would also accept digits of other
    // scripts. A sign or a blank fails as well.
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return static_cast<int>(value);
}

// The expression variables and the chart table rows are numbered key
// families: a key per index, and an index (or none) per key.
using KeyForIndex = QString (*)(int);
using IndexForKey = std::optional<int> (*)(const QString&);

// The first `count` keys, `count` clamped to 1..maxCount.
QStringList keysForCount(int count, int maxCount, KeyForIndex keyFor) {
  // A count of 0 or less still gives one key.
  const int n = std::clamp(count, 1, maxCount);
  QStringList keys;
  keys.reserve(n);
  for (int i = 0; i < n; ++i) keys.push_back(keyFor(i));
  return keys;
}

// The distinct canonical keys of a stored key list, at most maxCount of
// them; the first `count` keys when it names none.
QStringList resolveKeyList(const Value& raw, int count, int maxCount, IndexForKey indexFor, KeyForIndex keyFor) {
  QStringList keys;
  if (const auto elements = rawKeyElements(raw)) {
    for (const QString& element : *elements) {
      // Normalized before the comparisons, so " B " and "b" are one key.
      const QString key = element.trimmed().toLower();
      const std::optional<int> index = indexFor(key);
      // "v1" names index 0, which belongs to "a": only canonical keys count.
      if (!index || *index >= maxCount || keyFor(*index) != key) continue;
      // The first occurrence sets the position and the stored order is kept: "c,a,c" gives c, then
      // a.
      if (keys.contains(key)) continue;
      keys.push_back(key);
      if (keys.size() >= maxCount) break;
    }
  }
  // The count matters only when no valid key was found; otherwise the list alone sets how many
  // keys there are.
  return keys.isEmpty() ? keysForCount(count, maxCount, keyFor) : keys;
}

// A per-instance schema starts as the catalog's without its inputs and
// parameters, which the instance's own keys decide.
std::shared_ptr<BlueprintNodeSchema> withoutInputsAndParams(const BlueprintNodeSchema& schema) {
  // Copies member by member, so a new schema member that instances should carry has to be added
  // here too.
  auto resolved = std::make_shared<BlueprintNodeSchema>();
  resolved->id = schema.id;
  resolved->title = schema.title;
  resolved->category = schema.category;
  resolved->description = schema.description;
  resolved->outputs = schema.outputs;
  resolved->isEventSource = schema.isEventSource;
  resolved->isRiskNode = schema.isRiskNode;
  return resolved;
}

QString languagePart(const QString& code) {
  const QString trimmed = code.trimmed();
  const QLocale::Language language = QLocale::codeToLanguage(trimmed);
  // A code unknown to Qt is kept as lower-case text, so that two unknown languages still get
  // different keys. Known codes are replaced by Qt's own code, so different codes of one language
  // meet in one key.
  if (language == QLocale::AnyLanguage || language == QLocale::C) return trimmed.toLower();
  return QLocale::languageToCode(language).trimmed().toLower();
}

QString countryPart(const QString& code) {
  const QString trimmed = code.trimmed();
  // Without a country the part is empty and the whole key ends in its hyphen, as in "en-".
  if (trimmed.isEmpty()) return {};
  const QLocale::Territory territory = QLocale::codeToTerritory(trimmed);
  if (territory == QLocale::AnyTerritory) return trimmed.toLower();
  return QLocale::territoryToCode(territory).trimmed().toLower();
}

// The locale key of a look-up's locale, or of the device's when it has none.
QString localeKeyFor(const std::optional<Locale>& current, const QLocale& device) {
  // Language "en" with country "US" gives "en-us".
  if (current) return languagePart(current->languageCode) + u'-' + countryPart(current->countryCode);
  // AnyTerritory means the device names no country; it becomes an empty text, so the key has the
  // same form as for a locale with an empty country code.
  const QString country =
      device.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(device.territory());
  return languagePart(QLocale::languageToCode(device.language())) + u'-' + countryPart(country);
}

}  // namespace

BlueprintNodeCatalog& BlueprintNodeCatalog::instance() {
  // One catalog per thread: the cache is filled and replaced without a lock, so a reference to it
  // must not be used from another thread. Each thread that asks builds its own schemas.
  thread_local BlueprintNodeCatalog catalog;
  return catalog;
}

BlueprintNodeCatalog::SchemaListPtr BlueprintNodeCatalog::schemas() {
  ensureLocalizedSchemas();
  return schemas_;
}

void BlueprintNodeCatalog::ensureLocalizedSchemas() {
  // An empty list marks the first use. The pointer is dereferenced before anything is built, so
  // schemas_ must not be null even then.
  if (!schemas_->empty() && localeKeyStands()) return;
  const Translations& look = Translations::current();
  const QLocale device = QLocale::system();
  const QString key = localeKeyFor(look.locale(), device);
  // Recorded before the early return below: when the version changes but the key does not, the
  // next look-up can again stop at localeKeyStands instead of building the key text once more.
  keyVersion_ = look.version();
  keyDeviceLanguage_ = device.language();
  keyDeviceTerritory_ = device.territory();
  if (!schemas_->empty() && localeCacheKey_ == key) return;
  localeCacheKey_ = key;
  // A new list replaces the old one and is not edited afterwards, so a caller still holding the
  // earlier pointer keeps a complete list in the earlier language.
  schemas_ = std::make_shared<const BlueprintNodeSchemaList>(buildSchemas());
  schemasById_.clear();
  for (const auto& schema : *schemas_) {
    // If an id occurs twice, the index keeps the first schema in list order, while the list itself
    // holds both.
    if (!schemasById_.contains(schema->id)) schemasById_.insert(schema->id, schema);
  }
}

// Compares the inputs that ensureLocalizedSchemas recorded instead of building the key text,
// because each look-up passes here. The answer means something only once the schemas have been
// built.
bool BlueprintNodeCatalog::localeKeyStands() const {
  const Translations& look = Translations::current();
  if (look.version() != keyVersion_) return false;
  // One version, one locale: only the device's can have changed since.
  if (look.locale()) return true;
  const QLocale device = QLocale::system();
  return device.language() == keyDeviceLanguage_ && device.territory() == keyDeviceTerritory_;
}

BlueprintNodeSchemaPtr BlueprintNodeCatalog::schemaById(const QString& id) {
  ensureLocalizedSchemas();
  // An unknown id gives a null pointer.
  return schemasById_.value(id);
}

BlueprintNodeSchemaPtr BlueprintNodeCatalog::schemaForNode(const BlueprintNodeInstance& node) {
  return schemaFor(node.schemaId(), node.params());
}

BlueprintNodeSchemaPtr BlueprintNodeCatalog::schemaFor(const QString& schemaId, const Value& params) {
  BlueprintNodeSchemaPtr schema = schemaById(schemaId);
  // A miss ends here, so the resolvers below can dereference the schema without a check.
  if (!schema) return nullptr;
  // Schemas of these two kinds are built anew on each call and not cached, so two calls for the
  // same node give different objects. Other schemas keep their pointer until the next rebuild.
  if (isDynamicExpressionNode(schemaId)) return resolveDynamicExpressionSchema(schema, schemaId, params);
  if (isChartTablesNode(schemaId)) return resolveChartTableSchema(schema, params);
  return schema;
}

BlueprintNodeSchemaList BlueprintNodeCatalog::buildSchemas() {
  CatalogBuilder b;
  appendEventNodeSchemas(b);
  appendMarketNodeSchemas(b);
  appendChartNodeSchemas(b);
  appendIndicatorNodeSchemas(b);
  appendLogicNodeSchemas(b);
  appendSignalNodeSchemas(b);
  appendTrendStateNodeSchema(b);
  appendLogicFlowNodeSchemas(b);
  appendRiskNodeSchemas(b);
  appendFunctionNodeSchemas(b);
  appendOrderNodeSchemas(b);
  appendStateNodeSchemas(b);
  appendToolNodeSchemas(b);
  return b.take();
}

// Bypasses the cache: each call builds a new list and leaves schemas_ and the id index alone.
BlueprintNodeSchemaList BlueprintNodeCatalog::buildChartSchemas() {
  CatalogBuilder b;
  appendChartNodeSchemas(b);
  return b.take();
}

QString BlueprintNodeCatalog::resolveLocaleCacheKey() {
  // Computed afresh from the current locales; the key stored with the cache is neither read nor
  // changed.
  return localeKeyFor(Translations::current().locale(), QLocale::system());
}

// --- expression variables ---------------------------------------------------

bool BlueprintNodeCatalog::isDynamicExpressionNode(const QString& schemaId) {
  const QString id = canonicalId(schemaId);
  return id == kBoolExpression || id == kMathExpression || id == kNumberExpression;
}

bool BlueprintNodeCatalog::isChartTablesNode(const QString& schemaId) { return canonicalId(schemaId) == kChartTables; }

QString BlueprintNodeCatalog::expressionVariableKeyForIndex(int index) {
  // Index 0 gives "a", 25 gives "z" and 26 gives "v27", the number being the index plus one. The
  // sum is made in 64 bits so that the largest int does not overflow.
  if (index >= 0 && index < 26) return QString(QChar(u'a' + index));
  return u'v' + QString::number(static_cast<qint64>(index) + 1);
}

std::optional<int> BlueprintNodeCatalog::expressionVariableIndexForKey(const QString& key) {
  const QString k = key.trimmed().toLower();
  // A lone "v" is the letter key of index 21; only "v" with digits after it is the numbered form.
  // "v27" gives 26 and "v0" gives nothing, while "v1" gives 0 although the key made for that index
  // is "a".
  if (k.size() == 1 && k.at(0) >= u'a' && k.at(0) <= u'z') return k.at(0).unicode() - u'a';
  if (k.size() >= 2 && k.at(0) == u'v') {
    const std::optional<int> n = parseDigits(QStringView(k).mid(1));
    if (n && *n >= 1) return *n - 1;
  }
  return std::nullopt;
}

QStringList BlueprintNodeCatalog::expressionVariableKeysForCount(int count) {
  return keysForCount(count, kMaxExpressionVariables, &expressionVariableKeyForIndex);
}

int BlueprintNodeCatalog::resolveExpressionVariableCount(const Value& value, int fallback) {
  return resolveCount(value, fallback, kMaxExpressionVariables);
}

int BlueprintNodeCatalog::defaultExpressionVariableCountForSchema(const QString& schemaId) {
  // The starting count for a node that stores none of its own.
  return canonicalId(schemaId) == kNumberExpression ? 1 : 8;
}

QStringList BlueprintNodeCatalog::resolveExpressionVariableKeys(const Value& raw, int count) {
  return resolveKeyList(raw, count, kMaxExpressionVariables, &expressionVariableIndexForKey,
                        &expressionVariableKeyForIndex);
}

QStringList BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(const Value& params, const QString& schemaId) {
  const QString countKey = QStringLiteral("variableCount");
  // A stored count that cannot be read gives 1, whereas an absent one gives the default of the
  // schema.
  const int count = params.contains(countKey) ? resolveExpressionVariableCount(params.value(countKey), 1)
                                              : defaultExpressionVariableCountForSchema(schemaId);
  const QString keysKey = QStringLiteral("__variableKeys");
  // Stored keys win over the count, so variables can keep their names when one between them is
  // gone: "a,c" with a count of 3 gives the two inputs a and c.
  if (params.contains(keysKey)) return resolveExpressionVariableKeys(params.value(keysKey), count);
  return expressionVariableKeysForCount(count);
}

int BlueprintNodeCatalog::resolveDynamicExpressionVariableCount(const Value& params, const QString& schemaId) {
  // Counts the resolved keys and does not read variableCount directly, so the result agrees with
  // the inputs that the resolved schema gets.
  return static_cast<int>(resolveDynamicExpressionVariableKeys(params, schemaId).size());
}

QString BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(const QString& variableKey) {
  const QString key = variableKey.trimmed().toLower();
  if (key.isEmpty()) return QStringLiteral("alias");
  // "b" gives "aliasB" and "v27" gives "aliasV27".
  return QStringLiteral("alias") + key.at(0).toUpper() + key.mid(1);
}

bool BlueprintNodeCatalog::isExpressionAliasParamKey(const QString& paramKey) {
  const QString key = paramKey.trimmed();
  // The prefix must match in case. The size test refuses a bare "alias" and makes the access at
  // position 5 below valid.
  if (!key.startsWith(u"alias") || key.size() <= 5) return false;
  return expressionVariableIndexForKey(key.at(5).toLower() + key.mid(6)).has_value();
}

// --- chart table rows -------------------------------------------------------

QString BlueprintNodeCatalog::chartTableInputKeyForIndex(int index) {
  // Rows count from 1, so index 0 is "value1".
  return QStringLiteral("value") + QString::number(static_cast<qint64>(index) + 1);
}

std::optional<int> BlueprintNodeCatalog::chartTableInputIndexForKey(const QString& key) {
  const QString k = key.trimmed().toLower();
  if (!k.startsWith(u"value")) return std::nullopt;
  const std::optional<int> n = parseDigits(QStringView(k).mid(5));
  // "value01" passes as index 0 too, but resolveKeyList refuses it because the key made for that
  // index is "value1".
  if (!n || *n < 1 || *n > kMaxChartTableItems) return std::nullopt;
  return *n - 1;
}

QString BlueprintNodeCatalog::chartTableLabelParamKeyForInputKey(const QString& itemKey) {
  const std::optional<int> index = chartTableInputIndexForKey(itemKey);
  // A key that names no row gives the plain "label", which isChartTableLabelParamKey does not take
  // for a row label, as it has no digits.
  if (!index) return QStringLiteral("label");
  return QStringLiteral("label") + QString::number(*index + 1);
}

bool BlueprintNodeCatalog::isChartTableLabelParamKey(const QString& paramKey) {
  const QString k = paramKey.trimmed().toLower();
  if (!k.startsWith(u"label")) return false;
  const std::optional<int> n = parseDigits(QStringView(k).mid(5));
  return n && *n >= 1 && *n <= kMaxChartTableItems;
}

int BlueprintNodeCatalog::resolveChartTableItemCount(const Value& value) {
  return resolveCount(value, 1, kMaxChartTableItems);
}

QStringList BlueprintNodeCatalog::chartTableItemKeysForCount(int count) {
  return keysForCount(count, kMaxChartTableItems, &chartTableInputKeyForIndex);
}

QStringList BlueprintNodeCatalog::resolveChartTableItemKeyList(const Value& raw, int count) {
  return resolveKeyList(raw, count, kMaxChartTableItems, &chartTableInputIndexForKey, &chartTableInputKeyForIndex);
}

QStringList BlueprintNodeCatalog::resolveChartTableItemKeys(const Value& params) {
  const QString countKey = QStringLiteral("itemCount");
  int count = 1;
  if (params.contains(countKey)) {
    count = resolveChartTableItemCount(params.value(countKey));
  } else {
    // Older documents carry only their row labels: the highest one counts.
    qint64 highest = 0;
    for (const auto& [key, value] : params.asMap()) {
      if (!isChartTableLabelParamKey(key)) continue;
      // Labels "label1" and "label4" alone give 4, so the table gets rows value1 to value4,
      // including the two without a stored label.
      highest = std::max<qint64>(highest, parseDigits(QStringView(key.trimmed().toLower()).mid(5)).value_or(0));
    }
    // With no row label at all the highest is still 0, which the clamp raises to one row.
    count = resolveChartTableItemCount(Value(highest));
  }
  const QString keysKey = QStringLiteral("__tableItemKeys");
  // As with expressions, stored keys decide which rows there are, and the count is only the
  // fallback.
  if (params.contains(keysKey)) return resolveChartTableItemKeyList(params.value(keysKey), count);
  return chartTableItemKeysForCount(count);
}

// --- per-instance schemas ---------------------------------------------------

BlueprintNodeSchemaPtr BlueprintNodeCatalog::resolveDynamicExpressionSchema(const BlueprintNodeSchemaPtr& schema,
                                                                            const QString& schemaId,
                                                                            const Value& params) {
  const CatalogBuilder b;
  const QStringList keys = resolveDynamicExpressionVariableKeys(params, schemaId);
  // Finds a parameter in the catalog schema, so that it can be shared with the resolved one
  // instead of being built again; null when the catalog has none of that key.
  auto findParam = [&](const QString& key) -> BlueprintParamSchemaPtr {
    for (const auto& param : schema->params) {
      if (param->key == key) return param;
    }
    return nullptr;
  };

  BlueprintParamSchemaPtr expression = findParam(QStringLiteral("expression"));
  if (!expression) {
    const QString id = canonicalId(schemaId);
    const QString description = id == kBoolExpression     ? QStringLiteral("node_bool_expression_detail_desc")
                                : id == kNumberExpression ? QStringLiteral("node_tool_number_expression_detail_desc")
                                                          : QStringLiteral("node_tool_math_expression_detail_desc");
    expression = b.makeParam({.key = "expression",
                              .type = BlueprintParamType::text,
                              .defaultValue = "a + b - c",
                              .label = "node_expression_label",
                              .description = description});
  }
  BlueprintParamSchemaPtr variableCount = findParam(QStringLiteral("variableCount"));
  if (!variableCount) variableCount = b.makeExpressionVariableCountParam();

  const std::shared_ptr<BlueprintNodeSchema> resolved = withoutInputsAndParams(*schema);
  // These two come first and the aliases follow in key order. Catalog parameters that are neither
  // of them nor the alias of a current key do not get into the resolved schema.
  resolved->params = {expression, variableCount};

  for (const QString& key : keys) {
    const QString aliasKey = expressionAliasParamKeyForInputKey(key);
    const QString alias = valueText(params.value(aliasKey)).trimmed();
    // An alias changes the label only. The port keeps the variable key, which connections refer
    // to, so renaming a variable does not detach its wires.
    const QString label = alias.isEmpty() ? key : alias;
    const BlueprintPortSchemaPtr catalogPort = schema->inputByKey(key);
    // The catalog port is shared only when it already has the wanted label, carries data of any
    // type and is not multi; otherwise a port is made for this instance, as the shared one must
    // stay unchanged.
    if (catalogPort && catalogPort->label == label && catalogPort->flowKind == BlueprintFlowKind::data &&
        catalogPort->valueType == BlueprintValueType::any && !catalogPort->multi) {
      resolved->inputs.push_back(catalogPort);
    } else {
      resolved->inputs.push_back(b.makeExpressionInputPort(key, label));
    }
    BlueprintParamSchemaPtr aliasParam = findParam(aliasKey);
    resolved->params.push_back(aliasParam ? aliasParam : b.makeExpressionAliasParam(key));
  }
  return resolved;
}

BlueprintNodeSchemaPtr BlueprintNodeCatalog::resolveChartTableSchema(const BlueprintNodeSchemaPtr& schema,
                                                                     const Value& params) {
  const CatalogBuilder b;
  const QStringList keys = resolveChartTableItemKeys(params);

  const std::shared_ptr<BlueprintNodeSchema> resolved = withoutInputsAndParams(*schema);
  // Unlike the expression resolver, this one keeps the whole catalog parameter list and appends
  // the row labels to it.
  resolved->params = schema->params;

  BlueprintPortSchemaPtr eventInput = schema->inputByKey(QStringLiteral("eventIn"));
  if (!eventInput) {
    eventInput = b.makePort(QStringLiteral("eventIn"), BlueprintFlowKind::event, BlueprintValueType::voidType,
                            QStringLiteral("node_event_input_label"));
  }
  // The event input goes ahead of the row inputs, whether it came from the catalog or was made
  // here.
  resolved->inputs.push_back(eventInput);

  // Translated once for all rows. QString::replace edits in place, so the loop works on a copy for
  // each row; otherwise the first row would use up the placeholder.
  const QString valueLabel = tr(QStringLiteral("node_chart_table_value_input_label"));
  const QString labelLabel = tr(QStringLiteral("node_chart_table_label_param_label"));
  const QString labelDefault = tr(QStringLiteral("node_chart_table_item_label_default"));
  const QString labelDescription = tr(QStringLiteral("node_chart_table_item_label_desc"));
  const QString placeholder = QStringLiteral("@index");
  for (const QString& key : keys) {
    // The number comes from the key and not from the position in the loop: with keys value1 and
    // value3 the second row is labelled 3 and its parameter is "label3", so a row keeps its stored
    // label when another is gone.
    const QString n = QString::number(chartTableInputIndexForKey(key).value_or(0) + 1);
    resolved->inputs.push_back(std::make_shared<const BlueprintPortSchema>(
        BlueprintPortSchema{.key = key,
                            .label = QString(valueLabel).replace(placeholder, n),
                            .flowKind = BlueprintFlowKind::data,
                            .valueType = BlueprintValueType::any}));
    resolved->params.push_back(std::make_shared<const BlueprintParamSchema>(
        BlueprintParamSchema{.key = QStringLiteral("label") + n,
                             .label = QString(labelLabel).replace(placeholder, n),
                             .type = BlueprintParamType::text,
                             .defaultValue = QString(labelDefault).replace(placeholder, n),
                             .description = QString(labelDescription).replace(placeholder, n)}));
  }
  return resolved;
}

}  // namespace kw
