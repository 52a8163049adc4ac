/*
 * Turns the short lines of the node tables into finished schema objects. node() puts a new schema
 * into the builder's list and returns a NodeBuilder that points at the same object, so each
 * chained call fills in a schema that is already listed and no closing call is needed. Ports and
 * parameters are appended in call order. Texts go through text() on the way, and take() hands over
 * the list once the tables have run.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"

namespace kw {

using NodeBuilder = CatalogBuilder::NodeBuilder;

NodeBuilder& NodeBuilder::eventSource() {
  schema_->isEventSource = true;
  return *this;
}

NodeBuilder& NodeBuilder::riskNode() {
  schema_->isRiskNode = true;
  return *this;
}

// Call order is port order: the new port goes to the end of the inputs. The other input helpers,
// except expressionInputs(), come through here, so the label is translated by makePort() when it
// begins with "node_".
NodeBuilder& NodeBuilder::in(const QString& key, BlueprintFlowKind flowKind, BlueprintValueType valueType,
                             const QString& label, bool multi) {
  schema_->inputs.push_back(owner_.makePort(key, flowKind, valueType, label, multi));
  return *this;
}

NodeBuilder& NodeBuilder::out(const QString& key, BlueprintFlowKind flowKind, BlueprintValueType valueType,
                              const QString& label, bool multi) {
  schema_->outputs.push_back(owner_.makePort(key, flowKind, valueType, label, multi));
  return *this;
}

// Fixes the flow kind to data and leaves the value type to the caller.
NodeBuilder& NodeBuilder::dataIn(const QString& key, BlueprintValueType valueType, const QString& label,
                                 bool multi) {
  return in(key, BlueprintFlowKind::data, valueType, label, multi);
}

NodeBuilder& NodeBuilder::dataOut(const QString& key, BlueprintValueType valueType, const QString& label,
                                  bool multi) {
  return out(key, BlueprintFlowKind::data, valueType, label, multi);
}

// An event port passes no multi flag, so it keeps the default false.
NodeBuilder& NodeBuilder::eventIn(const QString& key, const QString& label) {
  return in(key, BlueprintFlowKind::event, BlueprintValueType::voidType, label);
}

NodeBuilder& NodeBuilder::eventOut(const QString& key, const QString& label) {
  return out(key, BlueprintFlowKind::event, BlueprintValueType::voidType, label);
}

NodeBuilder& NodeBuilder::param(const ParamSpec& spec) {
  schema_->params.push_back(owner_.makeParam(spec));
  return *this;
}

// The last argument sets the multi flag, which dataIn() leaves false by default.
NodeBuilder& NodeBuilder::plotInput() {
  return dataIn(QStringLiteral("plot"), BlueprintValueType::chartPlotRef, QStringLiteral("node_plot_ref_label"),
                true);
}

NodeBuilder& NodeBuilder::chartEventInput() {
  return eventIn(QStringLiteral("eventIn"), QStringLiteral("node_event_input_label"));
}

NodeBuilder& NodeBuilder::chartVisualParams(const ChartVisualSpec& spec) {
  if (spec.includePane) {
    param({.key = "pane",
           .type = BlueprintParamType::select,
           .defaultValue = spec.pane,
           .options = {"main", "chart", "volume", "indicator:0", "indicator:1"},
           .label = "node_pane_label",
           .description = "node_chart_pane_desc"});
  }
  param({.key = "visible",
         .type = BlueprintParamType::boolType,
         .defaultValue = true,
         .label = "node_display_label",
         .description = "node_chart_display_desc"});
  // The bounds are stored beside the default and are not applied to it: a spec.zIndex of 300 would
  // be kept as 300.
  param({.key = "zIndex",
         .type = BlueprintParamType::integer,
         .defaultValue = spec.zIndex,
         .min = -200,
         .max = 200,
         .label = "node_z_index_label",
         .description = "node_chart_z_index_desc"});
  if (spec.includeLayer) {
    param({.key = "layer",
           .type = BlueprintParamType::select,
           .defaultValue = spec.layer,
           .options = {"background", "underlay", "overlay", "annotation"},
           .label = "node_render_layer_label",
           .description = "node_chart_render_layer_desc"});
  }
  return *this;
}

// Ports are pushed directly instead of through in(), because a variable key must not be looked up
// as a translation.
NodeBuilder& NodeBuilder::expressionInputs(int count) {
  for (const QString& key : BlueprintNodeCatalog::expressionVariableKeysForCount(count)) {
    schema_->inputs.push_back(owner_.makeExpressionInputPort(key, key));
  }
  return *this;
}

// Uses the same key list as expressionInputs(), so with equal counts the first alias belongs to
// the first input, and so on.
NodeBuilder& NodeBuilder::expressionAliasParams(int count) {
  for (const QString& key : BlueprintNodeCatalog::expressionVariableKeysForCount(count)) {
    schema_->params.push_back(owner_.makeExpressionAliasParam(key));
  }
  return *this;
}

NodeBuilder& NodeBuilder::expressionVariableCountParam(int defaultCount) {
  schema_->params.push_back(owner_.makeExpressionVariableCountParam(defaultCount));
  return *this;
}

// The returned NodeBuilder keeps a reference to this builder, which must outlive the chain. The
// title is stored as written, while the description goes through text().
NodeBuilder CatalogBuilder::node(const QString& id, const QString& title, BlueprintNodeCategory category,
                                 const QString& description) {
  auto schema = std::make_shared<BlueprintNodeSchema>();
  schema->id = id;
  schema->title = title;
  schema->category = category;
  schema->description = text(description);
  // The list takes its copy of the pointer first, because the next line moves the local one away.
  schemas_.push_back(schema);
  return NodeBuilder(*this, std::move(schema));
}

// "node_price_label" is looked up, while "HLine引用" and an empty text come back unchanged. The
// prefix test is case-sensitive.
QString CatalogBuilder::text(const QString& labelOrKey) const {
  return labelOrKey.startsWith(u"node_") ? tr(labelOrKey) : labelOrKey;
}

QString CatalogBuilder::translate(const QString& key) const { return tr(key); }

// Copies the pointers, not the schemas: a NodeBuilder still held after this call would go on
// changing a schema that was handed over.
BlueprintNodeSchemaList CatalogBuilder::take() {
  BlueprintNodeSchemaList list(schemas_.begin(), schemas_.end());
  schemas_.clear();
  return list;
}

// The new port is const, so a change means building another one.
BlueprintPortSchemaPtr CatalogBuilder::makePort(const QString& key, BlueprintFlowKind flowKind,
                                                BlueprintValueType valueType, const QString& label,
                                                bool multi) const {
  return std::make_shared<const BlueprintPortSchema>(
      BlueprintPortSchema{.key = key, .label = text(label), .flowKind = flowKind, .valueType = valueType,
                          .multi = multi});
}

// Only the label and the description are translated. Default, bounds and options are copied as
// given, and a bound left out of the spec stays a null Value.
BlueprintParamSchemaPtr CatalogBuilder::makeParam(const ParamSpec& spec) const {
  return std::make_shared<const BlueprintParamSchema>(BlueprintParamSchema{.key = spec.key,
                                                                           .label = text(spec.label),
                                                                           .type = spec.type,
                                                                           .defaultValue = spec.defaultValue,
                                                                           .description = text(spec.description),
                                                                           .min = spec.min,
                                                                           .max = spec.max,
                                                                           .options = spec.options});
}

// The texts are translated here and not by makeParam(), since the generic label needs its "@key"
// replaced after the lookup.
BlueprintParamSchemaPtr CatalogBuilder::makeExpressionAliasParam(const QString& variableKey) const {
  // Letters a to h have labels of their own; later variables share one.
  static const QString kOwnLabels = QStringLiteral("abcdefgh");
  QString label;
  // The size test comes first, so at(0) is never reached with an empty key. "c" looks up
  // "node_expr_alias_c_label"; "i" or a longer key takes the generic label.
  if (variableKey.size() == 1 && kOwnLabels.contains(variableKey.at(0))) {
    label = tr(QStringLiteral("node_expr_alias_") + variableKey + QStringLiteral("_label"));
  } else {
    label = tr(QStringLiteral("node_expr_alias_generic_label")).replace(QStringLiteral("@key"), variableKey);
  }
  return std::make_shared<const BlueprintParamSchema>(
      BlueprintParamSchema{.key = BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(variableKey),
                           .label = label,
                           .type = BlueprintParamType::text,
                           .defaultValue = QString(),
                           .description = tr(QStringLiteral("node_expr_alias_desc"))});
}

// The range 1 to 32 is stored for the editor of the value; defaultCount itself is not clamped to
// it.
BlueprintParamSchemaPtr CatalogBuilder::makeExpressionVariableCountParam(int defaultCount) const {
  return makeParam({.key = "variableCount",
                    .type = BlueprintParamType::integer,
                    .defaultValue = defaultCount,
                    .min = 1,
                    .max = 32,
                    .label = "node_expr_variable_count_label",
                    .description = "node_expr_variable_count_desc"});
}

// Bypasses makePort(), so an alias such as "node_x" is shown as typed.
BlueprintPortSchemaPtr CatalogBuilder::makeExpressionInputPort(const QString& variableKey,
                                                               const QString& label) const {
  // The label is an alias or the key itself, never a translation key.
  return std::make_shared<const BlueprintPortSchema>(BlueprintPortSchema{.key = variableKey,
                                                                         .label = label,
                                                                         .flowKind = BlueprintFlowKind::data,
                                                                         .valueType = BlueprintValueType::any});
}

// Option lists of the function and order tables.

QStringList orderTypeOptions() { return {QStringLiteral("market"), QStringLiteral("limit")}; }

// "fixed" exists only for entries and "all" only for closes; the two modes in common stand in a
// different order in each list.
QStringList entryValueModeOptions() {
  return {QStringLiteral("fixed"), QStringLiteral("percent"), QStringLiteral("quantity")};
}

QStringList closeValueModeOptions() {
  return {QStringLiteral("all"), QStringLiteral("quantity"), QStringLiteral("percent")};
}

QStringList orderSideOptions() { return {QStringLiteral("buy"), QStringLiteral("sell"), QStringLiteral("auto")}; }

}  // namespace kw
