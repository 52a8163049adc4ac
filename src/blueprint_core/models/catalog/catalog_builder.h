#pragma once

// The node catalog is data: one builder, and the node tables written per
// family in the files of this folder. BlueprintNodeCatalog::buildSchemas()
// calls the family functions below in this fixed order; each appends its
// schemas in its own block order:
//
//   positions  function                          file                          schemas
//   1-10       appendEventNodeSchemas            event_node_schemas.cpp        10 event
//   11-17      appendMarketNodeSchemas           market_node_schemas.cpp       7 market
//   18-33      appendChartNodeSchemas            chart_node_schemas.cpp        16 chart
//   34-66      appendIndicatorNodeSchemas        indicator_node_schemas.cpp    33 indicator
//   67-70      appendLogicNodeSchemas            logic_node_schemas.cpp        logic.compare .. logic.boolean_not
//   71-78      appendSignalNodeSchemas           signal_node_schemas.cpp       logic.cross_over .. strategy.cross_signal
//   79         appendTrendStateNodeSchema        state_node_schemas.cpp        strategy.trend_state
//   80-87      appendLogicFlowNodeSchemas        logic_node_schemas.cpp        logic.edge_trigger .. logic.once_per_bar
//   88-94      appendRiskNodeSchemas             risk_node_schemas.cpp         7 risk
//   95-100     appendFunctionNodeSchemas         function_node_schemas.cpp     6 function
//   101-107    appendOrderNodeSchemas            order_node_schemas.cpp        7 order
//   108-117    appendStateNodeSchemas            state_node_schemas.cpp        state.var_set .. state.midline
//   118-131    appendToolNodeSchemas             tool_node_schemas.cpp         14 tool
//
// The indicator, logic, signal, risk, function, order, state and tool files
// start as empty placeholders (so that the catalog links) until their tables
// are written.
//
// How a family file reads (one statement per node block, lines in block order):
//
//   void appendMarketNodeSchemas(CatalogBuilder& b) {
//     using enum BlueprintValueType;
//     b.node("market.get_ohlcv", "Get OHLCV", BlueprintNodeCategory::market, "node_market_get_ohlcv_desc")
//         .dataIn("symbol", symbol, "node_symbol_label")
//         .dataOut("series", ohlcvSeries, "node_ohlcv_series_close_label")
//         .param({.key = "limit", .type = BlueprintParamType::integer, .defaultValue = 200,
//                 .min = 20, .max = 2000, .label = "node_kline_count_label"});
//   }
//
// - Labels and descriptions are given as written in the tables: a text that
//   begins with "node_" is a translation key and is looked up once, when the
//   schema is built; any other text is stored as it stands.
// - Defaults, minimums and maximums keep the kind written in the table:
//   `.defaultValue = 1.0` is a real, `.max = 12` an integer, `.defaultValue =
//   ""` a text. A default that is a translated text uses b.translate(key).
// - Every call creates new port and parameter objects: no object is shared
//   between two schemas.
// - Shared pieces: plotInput() (the plot input port that ends the inputs of the
//   function and order nodes), expressionInputs() / expressionAliasParams() /
//   expressionVariableCountParam() (the expression variable builders).
//   logic.ternary uses expressionInputs() and expressionAliasParams() at their
//   default 8. The catalog form of bool.expression, math.expression and
//   tool.number_expr has the one variable `a`: expressionInputs(1) before its
//   outputs, then the `expression` param, expressionVariableCountParam(n) and
//   expressionAliasParams(1). Their per-instance schemas reuse these objects
//   (the `expression` and `variableCount` params by key).
// - Default `variableCount` of the catalog forms: bool.expression 1,
//   math.expression 3 and tool.number_expr 2, so that a new node shows a port
//   for every variable of its default expression ("a + b - c", "(a + b) / 2");
//   write them as expressionVariableCountParam(3) and (2). Only that default
//   differs: the inputs and alias parameters of the catalog form stay at `a`.

#include "blueprint_core/models/blueprint_node_schema.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kw {

// One parameter line of a node table, in the table's order of fields.
// Every member has an initializer so that a designated list may leave any out.
struct ParamSpec {
  QString key{};
  BlueprintParamType type = BlueprintParamType::number;
  Value defaultValue{};
  Value min{};
  Value max{};
  QStringList options{};
  QString label{};
  QString description{};
};

// The chart visual parameters that precede a chart node's own parameters:
// pane, visible, zIndex, layer (pane and layer can be left out).
struct ChartVisualSpec {
  int zIndex = 0;
  QString pane = QStringLiteral("main");
  QString layer = QStringLiteral("overlay");
  bool includePane = true;
  bool includeLayer = true;
};

class CatalogBuilder {
 public:
  class NodeBuilder {
   public:
    NodeBuilder& eventSource();
    NodeBuilder& riskNode();

    NodeBuilder& in(const QString& key, BlueprintFlowKind flowKind, BlueprintValueType valueType,
                    const QString& label, bool multi = false);
    NodeBuilder& out(const QString& key, BlueprintFlowKind flowKind, BlueprintValueType valueType,
                     const QString& label, bool multi = false);
    NodeBuilder& dataIn(const QString& key, BlueprintValueType valueType, const QString& label,
                        bool multi = false);
    NodeBuilder& dataOut(const QString& key, BlueprintValueType valueType, const QString& label,
                         bool multi = false);
    // Event ports carry `voidType`.
    NodeBuilder& eventIn(const QString& key, const QString& label);
    NodeBuilder& eventOut(const QString& key, const QString& label);

    NodeBuilder& param(const ParamSpec& spec);

    // `plot`: data, chartPlotRef, multi; "node_plot_ref_label".
    NodeBuilder& plotInput();
    // `eventIn`: event, voidType; "node_event_input_label" (the chart nodes'
    // event input).
    NodeBuilder& chartEventInput();
    NodeBuilder& chartVisualParams(const ChartVisualSpec& spec);

    // Inputs `a`, `b`, ... (data, any, labelled with their keys).
    NodeBuilder& expressionInputs(int count = 8);
    // `aliasA`, `aliasB`, ...: text, default "".
    NodeBuilder& expressionAliasParams(int count = 8);
    // `variableCount`: integer 1..32.
    NodeBuilder& expressionVariableCountParam(int defaultCount = 1);

   private:
    friend class CatalogBuilder;
    NodeBuilder(CatalogBuilder& owner, std::shared_ptr<BlueprintNodeSchema> schema)
        : owner_(owner), schema_(std::move(schema)) {}
    CatalogBuilder& owner_;
    std::shared_ptr<BlueprintNodeSchema> schema_;
  };

  // Starts a node block; it is appended to the list at once.
  NodeBuilder node(const QString& id, const QString& title, BlueprintNodeCategory category,
                   const QString& description);

  // A table text: translated when it begins with "node_", else as it stands.
  QString text(const QString& labelOrKey) const;
  // Always translated (defaults that are translated texts).
  QString translate(const QString& key) const;

  // The schemas appended so far, in order; the builder is empty afterwards.
  BlueprintNodeSchemaList take();

  // Shared objects built the way the node tables build them.
  BlueprintPortSchemaPtr makePort(const QString& key, BlueprintFlowKind flowKind, BlueprintValueType valueType,
                                  const QString& label, bool multi = false) const;
  BlueprintParamSchemaPtr makeParam(const ParamSpec& spec) const;
  BlueprintParamSchemaPtr makeExpressionAliasParam(const QString& variableKey) const;
  BlueprintParamSchemaPtr makeExpressionVariableCountParam(int defaultCount = 1) const;
  BlueprintPortSchemaPtr makeExpressionInputPort(const QString& variableKey, const QString& label) const;

 private:
  std::vector<std::shared_ptr<BlueprintNodeSchema>> schemas_;
};

// The family tables, in catalog order (see the table at the top).
void appendEventNodeSchemas(CatalogBuilder& b);
void appendMarketNodeSchemas(CatalogBuilder& b);
void appendChartNodeSchemas(CatalogBuilder& b);
void appendIndicatorNodeSchemas(CatalogBuilder& b);
void appendLogicNodeSchemas(CatalogBuilder& b);
void appendSignalNodeSchemas(CatalogBuilder& b);
void appendTrendStateNodeSchema(CatalogBuilder& b);
void appendLogicFlowNodeSchemas(CatalogBuilder& b);
void appendRiskNodeSchemas(CatalogBuilder& b);
void appendFunctionNodeSchemas(CatalogBuilder& b);
void appendOrderNodeSchemas(CatalogBuilder& b);
void appendStateNodeSchemas(CatalogBuilder& b);
void appendToolNodeSchemas(CatalogBuilder& b);

// Option lists shared by the function and order tables, each in its order.
QStringList orderTypeOptions();       // "market", "limit"
QStringList entryValueModeOptions();  // "fixed", "percent", "quantity"
QStringList closeValueModeOptions();  // "all", "quantity", "percent"
QStringList orderSideOptions();       // "buy", "sell", "auto"

}  // namespace kw
