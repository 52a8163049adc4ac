// Project parameters and the blueprint's metadata.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_sem_ver.h"
#include "common/i18n/translation.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"
#include "pages/blueprint/index/project/blueprint_param_values.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

namespace md = blueprint_metadata;

const QString kCustomParameters = QStringLiteral("customParameters");
const QString kParameterSchema = QStringLiteral("parameterSchema");
const QString kValue = QStringLiteral("value");
const QString kDefaultValue = QStringLiteral("defaultValue");
const QString kLabel = QStringLiteral("label");
const QString kDescription = QStringLiteral("description");
const QString kNodeId = QStringLiteral("nodeId");
const QString kParamKey = QStringLiteral("paramKey");
const QString kNodeSchemaId = QStringLiteral("nodeSchemaId");
const QString kNodeName = QStringLiteral("nodeName");
const QString kMapping = QStringLiteral("mapping");
const QString kOptions = QStringLiteral("options");
const QString kType = QStringLiteral("type");
const QString kMin = QStringLiteral("min");
const QString kMax = QStringLiteral("max");

// An entry's value: "value" when the key is there (even null), else
// "defaultValue".
Value entryValue(const Value& entry) {
  return entry.contains(kValue) ? entry.value(kValue) : entry.value(kDefaultValue);
}

Value firstNonNull(std::initializer_list<Value> values) {
  for (const Value& v : values) {
    if (!v.isNull()) return v;
  }
  return {};
}

BlueprintParamSchemaPtr paramWithKey(const BlueprintNodeSchema& schema, const QString& key) {
  for (const BlueprintParamSchemaPtr& param : schema.params) {
    if (param->key == key) return param;
  }
  return nullptr;
}

Value optionList(const QStringList& options) {
  Value list = Value::list();
  for (const QString& option : options) list.append(option);
  return list;
}

}  // namespace

// ---- Getters -------------------------------------------------------------------

QString BlueprintController::activeBlueprintName() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  return document ? document->name() : QString();
}

QString BlueprintController::activeBlueprintVersion() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  return document ? BlueprintSemVer::normalize(document->version()) : BlueprintSemVer::kFallback;
}

QString BlueprintController::activeBlueprintAuthor() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  return document ? md::textOf(document->metadata().value(QStringLiteral("author"))) : QString();
}

QString BlueprintController::activeBlueprintDescription() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  return document ? md::textOf(document->metadata().value(kDescription)) : QString();
}

QString BlueprintController::activeBlueprintVisibility() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return md::normalizeBlueprintVisibility({});
  // A runtime package has no source to show, whatever its stored text says.
  if (isProtectedRuntimeDocument(*document)) return QStringLiteral("protected");
  return md::normalizeBlueprintVisibility(md::textOf(document->metadata().value(QStringLiteral("visibility"))));
}

QString BlueprintController::activeProjectMarketScope() const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return md::normalizeProjectMarketScope({});
  const Value& metadata = document->metadata();
  const Value scope = metadata.value(QStringLiteral("projectMarketScope"));
  return md::normalizeProjectMarketScope(
      md::textOf(scope.isNull() ? metadata.value(QStringLiteral("marketScope")) : scope));
}

QStringList BlueprintController::blueprintVisibilityOptions() {
  return {QStringLiteral("public"), QStringLiteral("protected")};
}

QString BlueprintController::blueprintVisibilityLabel(const QString& visibility) {
  return md::normalizeBlueprintVisibility(visibility) == QLatin1String("protected")
             ? tr(QStringLiteral("blueprint_visibility_protected"))
             : tr(QStringLiteral("blueprint_visibility_public"));
}

QStringList BlueprintController::projectMarketScopes() {
  return {QStringLiteral("all"), QStringLiteral("spot"), QStringLiteral("futures")};
}

QString BlueprintController::projectMarketScopeLabel(const QString& scope) {
  const QString normalized = md::normalizeProjectMarketScope(scope);
  if (normalized == QLatin1String("spot")) return tr(QStringLiteral("spot_label"));
  if (normalized == QLatin1String("futures")) return tr(QStringLiteral("futures_label"));
  return tr(QStringLiteral("all_label"));
}

// ---- Listing -------------------------------------------------------------------

std::vector<BlueprintProjectParameterOption> BlueprintController::projectParameterOptions() const {
  return projectParameterOptionsOf(activeBlueprintSource(), false);
}

std::vector<BlueprintProjectParameterOption> BlueprintController::activeProjectParameters() const {
  std::vector<BlueprintProjectParameterOption> options = projectParameterOptions();
  std::erase_if(options, [](const BlueprintProjectParameterOption& option) { return !option.exposed; });
  return options;
}

std::vector<BlueprintProjectParameterOption> BlueprintController::projectParametersForBlueprint(
    const QString& blueprintId) const {
  return projectParameterOptionsOf(blueprintById(blueprintId), true);
}

std::vector<BlueprintProjectParameterOption> BlueprintController::projectParameterOptionsOf(
    const BlueprintDocumentPtr& document, bool exposedOnly) const {
  // Schema titles and labels are translated: a listing view reads the
  // language with them.
  trackBlueprintLocaleForSchemaReads();
  if (!document) return {};
  const QHash<QString, Value> entries = projectCustomParameterMapById(document->metadata());
  if (isProtectedRuntimeDocument(*document)) return projectParameterOptionsFromMetadata(document->metadata());

  std::vector<BlueprintProjectParameterOption> options;
  for (const BlueprintNodePtr& node : document->nodes()) {
    const BlueprintNodeSchemaPtr schema = catalog_->schemaForNode(*node);
    if (!schema) continue;
    for (const BlueprintParamSchemaPtr& param : schema->params) {
      const auto found = entries.constFind(md::projectCustomParameterId(node->id(), param->key));
      const bool exposed = found != entries.constEnd();
      if (exposedOnly && !exposed) continue;
      const Value entry = exposed ? *found : Value();
      const QString label = md::textOf(entry.value(kLabel)).trimmed();
      const QString description = md::textOf(entry.value(kDescription)).trimmed();
      options.push_back({.nodeId = node->id(),
                         .nodeName = schema->title,
                         .nodeSchemaId = schema->id,
                         .param = *param,
                         .value = firstNonNull({entry.value(kValue), entry.value(kDefaultValue),
                                                node->params().value(param->key), param->defaultValue}),
                         .exposed = exposed,
                         .label = label.isEmpty() ? param->label : label,
                         .description = description.isEmpty() ? param->description : description});
    }
  }
  return options;
}

std::vector<BlueprintProjectParameterOption> BlueprintController::projectParameterOptionsFromMetadata(
    const Value& metadata) {
  std::vector<BlueprintProjectParameterOption> options;
  const Value entries = md::projectCustomParameterMapsFromMetadata(metadata);
  for (const Value& entry : entries.asList()) {
    const QString nodeId = md::textOf(entry.value(kNodeId));
    const QString paramKey = md::textOf(entry.value(kParamKey));
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    const QString label = md::textOf(entry.value(kLabel)).trimmed();
    const QString description = md::textOf(entry.value(kDescription)).trimmed();
    QStringList choices;
    for (const Value& choice : entry.value(kOptions).asList()) choices.append(md::textOf(choice));
    const Value value = entryValue(entry);
    const Value min = entry.value(kMin);
    const Value max = entry.value(kMax);
    BlueprintParamSchema param{.key = paramKey,
                               .label = label.isEmpty() ? paramKey : label,
                               .type = paramTypeFromName(md::textOf(entry.value(kType))),
                               .defaultValue = value,
                               .description = description,
                               .min = min.isNumber() ? min : Value(),
                               .max = max.isNumber() ? max : Value(),
                               .options = choices};
    options.push_back({.nodeId = nodeId,
                       .nodeName = md::textOf(entry.value(kNodeName)),
                       .nodeSchemaId = md::textOf(entry.value(kNodeSchemaId)),
                       .param = param,
                       .value = value,
                       .exposed = true,
                       .label = param.label,
                       .description = description});
  }
  return options;
}

BlueprintParamType BlueprintController::paramTypeFromName(const QString& text) {
  return fromName<BlueprintParamType>(text.trimmed()).value_or(BlueprintParamType::text);
}

QHash<QString, Value> BlueprintController::projectCustomParameterMapById(const Value& metadata) {
  QHash<QString, Value> byId;
  const Value entries = md::projectCustomParameterMapsFromMetadata(metadata);
  for (const Value& entry : entries.asList()) {
    byId.insert(entry.value(QStringLiteral("id")).toString(), entry);
  }
  return byId;
}

// ---- Metadata and version ------------------------------------------------------

void BlueprintController::updateActiveMetadata(const std::function<void(Value& metadata)>& change) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  Value metadata = document->metadata().deepCopy();
  change(metadata);
  replaceDocument(document->copyWith({.updatedAtMs = clock().nowMs(), .metadata = normalizeMetadata(metadata)}), false);
}

void BlueprintController::setBlueprintAuthor(const QString& author) {
  updateActiveMetadata([&](Value& metadata) { metadata.insert(QStringLiteral("author"), author.trimmed()); });
}

void BlueprintController::setBlueprintDescription(const QString& description) {
  updateActiveMetadata([&](Value& metadata) { metadata.insert(kDescription, description.trimmed()); });
}

void BlueprintController::setProjectMarketScope(const QString& scope) {
  const QString normalized = md::normalizeProjectMarketScope(scope);
  if (normalized == activeProjectMarketScope()) return;
  updateActiveMetadata([&](Value& metadata) { metadata.insert(QStringLiteral("projectMarketScope"), normalized); });
}

void BlueprintController::setBlueprintVisibility(const QString& visibility) {
  if (isActiveBlueprintProtectedRuntimePackage()) return;
  const QString normalized = md::normalizeBlueprintVisibility(visibility);
  if (normalized == activeBlueprintVisibility()) return;
  updateActiveMetadata([&](Value& metadata) {
    metadata.insert(QStringLiteral("visibility"), normalized);
    metadata.insert(QStringLiteral("packageType"), QStringLiteral("source"));
    metadata.insert(QStringLiteral("sourceAvailable"), true);
    const QString message = QStringLiteral("protectedMessage");
    if (metadata.value(message).isNull()) metadata.insert(message, QStringLiteral("该蓝图受版权保护无法完整查看"));
  });
}

void BlueprintController::setBlueprintVersionFromRaw(const QString& raw) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  const QString trimmed = raw.trimmed();
  if (!BlueprintSemVer::isValid(trimmed)) return;
  const QString version = BlueprintSemVer::normalize(trimmed);
  if (version == document->version()) return;
  replaceDocument(document->copyWith({.version = version, .updatedAtMs = clock().nowMs()}), false);
}

// ---- Project parameters --------------------------------------------------------

bool BlueprintController::setProjectParameterExposed(bool exposed, const QString& nodeId, const QString& paramKey) {
  if (isActiveBlueprintProtectedRuntimePackage()) return false;
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  const BlueprintNodeSchemaPtr schema = schemaByNodeId(nodeId);
  if (!document || !node || !schema) return false;
  const BlueprintParamSchemaPtr param = paramWithKey(*schema, paramKey);
  if (!param) return false;

  const QString id = md::projectCustomParameterId(nodeId, paramKey);
  const Value entries = md::projectCustomParameterMapsFromMetadata(document->metadata());
  Value next = Value::list();
  bool found = false;
  for (const Value& entry : entries.asList()) {
    if (entry.value(QStringLiteral("id")).toString() == id) {
      found = true;
      continue;
    }
    next.append(entry.deepCopy());
  }
  if (found == exposed) return false;
  // Appended: the stored list keeps the order in which the user exposed them.
  if (exposed) next.append(buildProjectCustomParameterMetadata(*node, *schema, *param));
  replaceActiveCustomParameters(next, document);
  return true;
}

Value BlueprintController::buildProjectCustomParameterMetadata(const BlueprintNodeInstance& node,
                                                               const BlueprintNodeSchema& schema,
                                                               const BlueprintParamSchema& param) {
  const Value present = node.params().value(param.key);
  const Value value = (present.isNull() ? param.defaultValue : present).deepCopy();
  Value entry = Value::map();
  entry.insert(QStringLiteral("id"), md::projectCustomParameterId(node.id(), param.key));
  entry.insert(kLabel, param.label);
  entry.insert(kType, name(param.type));
  entry.insert(kValue, value);
  entry.insert(kDefaultValue, value.deepCopy());
  entry.insert(kDescription, param.description);
  entry.insert(kOptions, optionList(param.options));
  if (!param.min.isNull()) entry.insert(kMin, param.min);
  if (!param.max.isNull()) entry.insert(kMax, param.max);
  entry.insert(
      kMapping,
      Value::object(
          {{kNodeId, node.id()}, {kNodeSchemaId, schema.id}, {kNodeName, schema.title}, {kParamKey, param.key}}));
  entry.insert(kNodeId, node.id());
  entry.insert(kNodeSchemaId, schema.id);
  entry.insert(kNodeName, schema.title);
  entry.insert(kParamKey, param.key);
  return entry;
}

bool BlueprintController::updateProjectParameterPresentation(const QString& nodeId, const QString& paramKey,
                                                             const QString& label, const QString& description) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  QString newLabel = label.trimmed();
  if (newLabel.isEmpty()) {
    const BlueprintNodeSchemaPtr schema = schemaByNodeId(nodeId);
    const BlueprintParamSchemaPtr param = schema ? paramWithKey(*schema, paramKey) : nullptr;
    newLabel = param ? param->label : paramKey;
  }
  const QString newDescription = description.trimmed();
  const QString id = md::projectCustomParameterId(nodeId, paramKey);
  Value entries = md::projectCustomParameterMapsFromMetadata(document->metadata());
  bool changed = false;
  for (Value& entry : entries.mutableList()) {
    if (entry.value(QStringLiteral("id")).toString() != id) continue;
    if (entry.value(kLabel) == Value(newLabel) && entry.value(kDescription) == Value(newDescription)) break;
    entry.insert(kLabel, newLabel);
    entry.insert(kDescription, newDescription);
    changed = true;
    break;
  }
  if (!changed) return false;
  replaceActiveCustomParameters(entries, document);
  return true;
}

bool BlueprintController::updateProjectParameterValueFromRaw(const QString& nodeId, const QString& raw,
                                                             const BlueprintParamSchema& param) {
  Value value;
  if (param.type == BlueprintParamType::number) {
    const std::optional<double> parsed = tryParseUserDouble(raw);
    if (!parsed) return false;
    value = *parsed;
  } else if (param.type == BlueprintParamType::integer) {
    const std::optional<qint64> parsed = num::tryParseInt(raw.trimmed());
    if (!parsed) return false;
    value = *parsed;
  } else {
    value = parseParamRawValue(param, raw);
  }
  return updateProjectParameterValue(nodeId, param.key, value);
}

bool BlueprintController::updateProjectParameterValue(const QString& nodeId, const QString& paramKey,
                                                      const Value& value) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const QString id = md::projectCustomParameterId(nodeId, paramKey);
  Value entries = md::projectCustomParameterMapsFromMetadata(document->metadata());
  bool changed = false;
  for (Value& entry : entries.mutableList()) {
    if (entry.value(QStringLiteral("id")).toString() != id) continue;
    if (blueprint_param_values::sameParamValue(entry.value(kValue), value) && blueprint_param_values::sameParamValue(entry.value(kDefaultValue), value)) break;
    entry.insert(kValue, value.deepCopy());
    entry.insert(kDefaultValue, value.deepCopy());
    changed = true;
    break;
  }
  if (!changed) return false;
  replaceActiveCustomParameters(entries, document, true);
  return true;
}

std::optional<double> BlueprintController::tryParseUserDouble(const QString& text) {
  return blueprint_param_values::tryParseUserDouble(text);
}

Value BlueprintController::parseParamRawValue(const BlueprintParamSchema& param, const QString& raw) {
  return blueprint_param_values::parseParamRawValue(param, raw);
}

void BlueprintController::replaceActiveCustomParameters(const Value& entries, const BlueprintDocumentPtr& document,
                                                        bool syncNodeParams) {
  Value metadata = document->metadata().deepCopy();
  metadata.insert(kCustomParameters, entries.deepCopy());
  metadata.insert(kParameterSchema, entries.deepCopy());
  const Value normalized = normalizeMetadata(metadata);
  BlueprintDocumentPtr next = document->copyWith({.updatedAtMs = clock().nowMs(), .metadata = normalized});
  if (syncNodeParams) next = syncProjectParameterValuesToDocumentNodes(normalized.value(kCustomParameters), next);
  replaceDocument(std::move(next), false);
}

BlueprintDocumentPtr BlueprintController::syncProjectParameterValuesToDocumentNodes(
    const Value& entries, const BlueprintDocumentPtr& document) const {
  if (isProtectedRuntimeDocument(*document) || entries.asList().empty()) return document;
  QHash<QString, Value> valuesByNode;  // node id -> (parameter key -> value)
  for (const Value& entry : entries.asList()) {
    const QString nodeId = md::textOf(entry.value(kNodeId)).trimmed();
    const QString paramKey = md::textOf(entry.value(kParamKey)).trimmed();
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    Value& values = valuesByNode[nodeId];
    if (values.isNull()) values = Value::map();
    values.insert(paramKey, entryValue(entry));
  }
  // Each node's change is the same command a direct parameter edit makes,
  // so a count written here removes the ports, wires and keys it drops. Each
  // is built on the document the previous ones left, and the whole is one
  // document replacement.
  BlueprintDocumentPtr result = document;
  for (const BlueprintNodePtr& node : document->nodes()) {
    const auto found = valuesByNode.constFind(node->id());
    if (found == valuesByNode.constEnd()) continue;
    Value params = node->params().deepCopy();
    bool differs = false;
    for (const auto& [key, value] : found->asMap()) {
      const QString paramKey = key;
      if (params.contains(paramKey) && blueprint_param_values::sameParamValue(params.value(paramKey), value)) continue;
      params.insert(paramKey, value.deepCopy());
      differs = true;
    }
    if (!differs) continue;
    if (const BlueprintGraphEditCommandPtr command = buildNodeParamsChangeCommand(result, node->id(), params, {})) {
      result = command->apply(result);
    }
  }
  return result;
}

std::optional<Value> BlueprintController::buildMetadataWithSyncedProjectParameterValue(
    const BlueprintDocument& document, const BlueprintNodeInstance& node, const QString& paramKey,
    const Value& value) const {
  std::optional<Value> metadata = blueprint_param_values::metadataWithSyncedProjectParameterValue(
      document.metadata(), node.id(), paramKey, value, catalog_->schemaForNode(node));
  if (!metadata) return std::nullopt;
  return normalizeMetadata(*metadata);
}

}  // namespace kw
