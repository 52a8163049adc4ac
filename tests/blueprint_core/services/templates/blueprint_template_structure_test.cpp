/*
 * Runs the same structural checks on each built-in template, one test instance per entry of the
 * shared case table. The fixture builds the document anew for each test, and the table supplies
 * the expected counts, names and optional parts. The checks go from the graph itself (numbering,
 * unique nodes, wire ends) to its fit with the node catalog, then to the metadata: canvas groups,
 * key order, execution settings and project parameters. Node ids tie these together, since wires,
 * groups and parameter entries all refer to nodes by id.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "support/value_copies.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BuiltInTemplateCase;

// In the map's own order, so that the comparisons below also fail on a key in the wrong place.
QStringList keysOf(const Value& map) {
  QStringList out;
  for (const auto& [key, v] : map.asMap()) out << key;
  return out;
}

QStringList textsOf(const Value& list) {
  QStringList out;
  for (const Value& v : list.asList()) out << v.toString();
  return out;
}

class BuiltInTemplateStructureTest : public test::CatalogLocaleTest,
                                     public ::testing::WithParamInterface<BuiltInTemplateCase> {
 protected:
  void SetUp() override {
    // The base class goes first, so its locale setup is done before the template is built.
    test::CatalogLocaleTest::SetUp();
    document_ = test::buildTemplate(GetParam().templateId);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // the document without checking it again.
    ASSERT_TRUE(document_);
  }

  // Returns null for an unknown id; the caller has to check before using the node.
  BlueprintNodePtr node(const QString& id) const {
    for (const BlueprintNodePtr& n : document_->nodes()) {
      if (n->id() == id) return n;
    }
    return nullptr;
  }

  BlueprintDocumentPtr document_;
};

TEST_P(BuiltInTemplateStructureTest, HasTheNodeAndConnectionCountsNumberedWithoutGaps) {
  const BuiltInTemplateCase& c = GetParam();
  // The counts are pinned per template, so adding or removing a node or wire also needs a change
  // in the case table.
  ASSERT_EQ(static_cast<int>(document_->nodes().size()), c.nodes);
  ASSERT_EQ(static_cast<int>(document_->connections().size()), c.connections);
  int events = 0;
  for (size_t i = 0; i < document_->connections().size(); ++i) {
    const BlueprintConnection& wire = document_->connections()[i];
    // Ids count from 1 while the index counts from 0: the first wire is e_1. Since the position is
    // checked, a gap, a repeated id or a reordered list fails here.
    EXPECT_EQ(wire.id, QStringLiteral("e_%1").arg(i + 1));
    if (wire.flowKind == BlueprintFlowKind::event) {
      ++events;
      // Event wires enter a node through this one port, whatever output they come from.
      EXPECT_EQ(wire.toPortKey, "eventIn") << wire.id.toStdString();
    } else {
      EXPECT_EQ(wire.flowKind, BlueprintFlowKind::data) << wire.id.toStdString();
    }
  }
  EXPECT_EQ(events, c.eventConnections);

  // Ids are collected first, because a wire may name a node that stands anywhere in the list. The
  // graph builder does not check names, so a misspelt wire end is caught here.
  QSet<QString> ids;
  for (const BlueprintNodePtr& n : document_->nodes()) {
    EXPECT_FALSE(ids.contains(n->id())) << "duplicate node " << n->id().toStdString();
    ids.insert(n->id());
    EXPECT_TRUE(n->params().isMap()) << n->id().toStdString();
  }
  for (const BlueprintConnection& wire : document_->connections()) {
    EXPECT_TRUE(ids.contains(wire.fromNodeId)) << wire.id.toStdString();
    EXPECT_TRUE(ids.contains(wire.toNodeId)) << wire.id.toStdString();
  }
  // The default graphs: one main graph mirroring the document's lists.
  EXPECT_EQ(document_->entryGraphId(), "graph_main");
  ASSERT_EQ(document_->graphs().size(), 1u);
  // Compares the sizes only; the contents of the main graph are not looked at.
  EXPECT_EQ(document_->entryGraph()->nodes().size(), document_->nodes().size());
  EXPECT_EQ(document_->entryGraph()->connections().size(), document_->connections().size());
}

// Transcription faults show up here, independent of the compiler: a schema
// id the catalog lacks, a port a schema does not have, a wire of the wrong
// flow kind, a second wire into a single input, a parameter the schema lacks.
TEST_P(BuiltInTemplateStructureTest, EveryNodeAndWireMatchesTheCatalog) {
  BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
  QHash<QString, BlueprintNodeSchemaPtr> schemas;
  QStringList unknownParams;
  for (const BlueprintNodePtr& n : document_->nodes()) {
    const BlueprintNodeSchemaPtr schema = catalog.schemaForNode(*n);
    // Fatal, because the schema is used right below and again, through the map, for the wires.
    ASSERT_TRUE(schema) << n->id().toStdString() << ": unknown schema " << n->schemaId().toStdString();
    schemas.insert(n->id(), schema);
    for (const auto& [key, v] : n->params().asMap()) {
      bool known = false;
      for (const BlueprintParamSchemaPtr& p : schema->params) known = known || p->key == key;
      // Collected and not reported at once, so the whole list, in node and parameter order, can be
      // compared with the exceptions expected for this template.
      if (!known) unknownParams << n->id() + "." + key;
    }
  }
  // The bar colour nodes of these two templates carry a "pane" that the bar
  // colour schema does not declare (it always draws on the main pane); the
  // compiler warns about it and the templates keep it as they are.
  EXPECT_EQ(unknownParams, test::unknownTemplateParams(GetParam().templateId));
  QHash<QString, int> wiresInto;
  for (const BlueprintConnection& wire : document_->connections()) {
    const std::string where = wire.id.toStdString();
    // The output is looked up on the source node's schema and the input on the target's. Both maps
    // are keyed by node id, not by schema id, since several nodes can share a schema.
    const BlueprintPortSchemaPtr out = schemas.value(wire.fromNodeId)->outputByKey(wire.fromPortKey);
    const BlueprintPortSchemaPtr in = schemas.value(wire.toNodeId)->inputByKey(wire.toPortKey);
    ASSERT_TRUE(out) << where << ": " << wire.fromNodeId.toStdString() << " has no output "
                     << wire.fromPortKey.toStdString();
    ASSERT_TRUE(in) << where << ": " << wire.toNodeId.toStdString() << " has no input "
                    << wire.toPortKey.toStdString();
    // The wire's kind must agree with both ends; an event output led into a data input fails on
    // one of the two lines.
    EXPECT_EQ(out->flowKind, wire.flowKind) << where;
    EXPECT_EQ(in->flowKind, wire.flowKind) << where;
    // Event inputs and inputs marked as multi may take several wires, so only single data inputs
    // are counted.
    if (wire.flowKind == BlueprintFlowKind::data && !in->multi) {
      const QString target = wire.toNodeId + QStringLiteral(".") + wire.toPortKey;
      // A new key starts at 0, so the first wire gives 1 and passes, and a second one into the
      // same port gives 2 and fails.
      EXPECT_EQ(++wiresInto[target], 1) << where << ": second wire into " << target.toStdString();
    }
  }
}

TEST_P(BuiltInTemplateStructureTest, EveryNodeIsInExactlyOneOfThreeCanvasGroups) {
  const Value groups = document_->metadata().value("canvasGroups");
  ASSERT_EQ(groups.size(), 3);
  // How often each node id is listed, over all groups together.
  QHash<QString, int> memberships;
  for (const Value& group : groups.asList()) {
    EXPECT_EQ(keysOf(group), QStringList({"id", "title", "color", "collapsed", "composite", "paddingLeft",
                                          "paddingTop", "paddingRight", "paddingBottom", "frameLeft", "frameTop",
                                          "frameWidth", "frameHeight", "nodeIds"}));
    EXPECT_EQ(group.value("collapsed"), Value(false));
    EXPECT_EQ(group.value("composite"), Value(false));
    EXPECT_EQ(group.value("paddingLeft"), Value(20.0));
    EXPECT_EQ(group.value("paddingTop"), Value(42.0));
    EXPECT_EQ(group.value("paddingRight"), Value(20.0));
    EXPECT_EQ(group.value("paddingBottom"), Value(20.0));
    // The frame keys are present but hold null; a missing key would already have failed the key
    // list above.
    EXPECT_TRUE(group.value("frameLeft").isNull());
    EXPECT_TRUE(group.value("frameHeight").isNull());
    for (const QString& id : textsOf(group.value("nodeIds"))) ++memberships[id];
  }
  EXPECT_EQ(groups.at(0).value("title"), Value("Market Inputs"));
  EXPECT_EQ(groups.at(2).value("title"), Value("Chart Layers"));
  // Together with the loop below this rules out foreign ids: if each node is listed once and the
  // number of ids equals the number of nodes, no group can name anything else.
  EXPECT_EQ(memberships.size(), static_cast<qsizetype>(document_->nodes().size()));
  for (const BlueprintNodePtr& n : document_->nodes()) {
    EXPECT_EQ(memberships.value(n->id()), 1) << n->id().toStdString();
  }
}

TEST_P(BuiltInTemplateStructureTest, MetadataHoldsTheTemplateKeysInOrder) {
  const BuiltInTemplateCase& c = GetParam();
  const Value& md = document_->metadata();
  // Built up in the order the template writes its keys, with the optional ones put in at their
  // places.
  QStringList expected = {"template",    "templateVersion", "runtimeMode",  "author", "description",
                          "sourceFile",  "marketType",      "contractMode", "mode"};
  // Not every template has a symbol; where it is present it stands between "mode" and "interval".
  if (c.withSymbol) expected << "symbol";
  expected << "interval" << "initialCapital" << "makerFeeBps" << "takerFeeBps" << "defaultSymbols";
  // Without project parameters both keys are left out; they are not written as empty lists.
  if (c.projectParameters > 0) expected << "customParameters" << "parameterSchema";
  expected << "canvasGroups" << "execution" << "unsupportedFeatures";
  EXPECT_EQ(keysOf(md), expected);

  const QString id = QString::fromUtf8(c.templateId);
  EXPECT_EQ(md.value("template"), Value(id));
  EXPECT_EQ(md.value("templateVersion"), Value(*BlueprintTemplateLibrary::builtInVersionOf(id)));
  EXPECT_EQ(md.value("runtimeMode"), Value("backtest"));
  EXPECT_EQ(md.value("author"), Value("Kwelt"));
  EXPECT_FALSE(md.value("description").toString().isEmpty());
  // Works on a copy, since replace changes the string in place. For example,
  // "tpl_breakout_trading" becomes "built_in_breakout_trading".
  EXPECT_EQ(md.value("sourceFile"), Value(QString(id).replace("tpl_", "built_in_")));
  EXPECT_EQ(md.value("marketType"), Value("futures"));
  EXPECT_EQ(md.value("contractMode"), Value("USDT"));
  EXPECT_EQ(md.value("mode"), Value("USDT"));
  if (c.withSymbol) {
    EXPECT_EQ(md.value("symbol"), Value("BTCUSDT"));
  }
  EXPECT_EQ(md.value("interval"), Value("15m"));
  // Reals stay reals: 10000.0 is not the integer 10000.
  EXPECT_EQ(md.value("initialCapital"), Value(10000.0));
  EXPECT_EQ(md.value("makerFeeBps"), Value(2.0));
  EXPECT_EQ(md.value("takerFeeBps"), Value(5.0));
  EXPECT_EQ(md.value("defaultSymbols"), Value(ValueList{"BTCUSDT"}));
  // Repeats the market, interval, capital and fee values checked above and adds the slippage, so a
  // change to one of them has to be made in both places.
  EXPECT_EQ(md.value("execution"), Value::object({{"marketType", "futures"},
                                                  {"contractMode", "USDT"},
                                                  {"mode", "USDT"},
                                                  {"interval", "15m"},
                                                  {"initialCapital", 10000.0},
                                                  {"makerFeeBps", 2.0},
                                                  {"takerFeeBps", 5.0},
                                                  {"slippageBps", 3.0}}));
  // A lower bound, because the list differs in length between templates.
  EXPECT_GE(md.value("unsupportedFeatures").size(), 2);
  EXPECT_EQ(document_->name(), QString::fromUtf8(c.documentName));
  EXPECT_EQ(document_->version(), "0.1.0");
}

TEST_P(BuiltInTemplateStructureTest, ProjectParametersNameNodeParametersAndHoldTheirDefaults) {
  const BuiltInTemplateCase& c = GetParam();
  const Value& md = document_->metadata();
  const Value custom = md.value("customParameters");
  const Value schema = md.value("parameterSchema");
  // For a template without project parameters the key is missing, and the value read for it must
  // have size 0.
  ASSERT_EQ(custom.size(), c.projectParameters);
  EXPECT_EQ(custom, schema);
  // Equal lists could still share storage. The check needs a list to write to, so it is skipped
  // where the keys are absent.
  if (c.projectParameters > 0) {
    EXPECT_TRUE(test::writesStayInTheCopy(custom, schema));
  }

  QSet<QString> seen;
  for (qsizetype i = 0; i < custom.size(); ++i) {
    const Value entry = custom.at(i);
    EXPECT_TRUE(test::writesStayInTheCopy(entry, schema.at(i))) << "entries must be separate copies";
    const QString nodeId = entry.value("nodeId").toString();
    const QString paramKey = entry.value("paramKey").toString();
    const std::string where = (nodeId + "::" + paramKey).toStdString();
    EXPECT_EQ(entry.value("id"), Value(nodeId + "::" + paramKey));
    // Node and parameter together identify an entry, so the same parameter may be offered for two
    // nodes but not twice for one.
    EXPECT_FALSE(seen.contains(nodeId + "::" + paramKey)) << where;
    seen.insert(nodeId + "::" + paramKey);

    QStringList keys = {"id", "label", "type", "value", "defaultValue", "description", "options"};
    // The bounds are optional and independent of each other; when present they stand between
    // "options" and "mapping".
    if (entry.contains("min")) keys << "min";
    if (entry.contains("max")) keys << "max";
    keys << "mapping" << "nodeId" << "nodeSchemaId" << "nodeName" << "paramKey";
    EXPECT_EQ(keysOf(entry), keys) << where;
    EXPECT_EQ(entry.value("mapping"), Value::object({{"nodeId", nodeId},
                                                     {"nodeSchemaId", entry.value("nodeSchemaId")},
                                                     {"nodeName", entry.value("nodeName")},
                                                     {"paramKey", paramKey}}))
        << where;
    // Holds in both directions: a select must offer options, and an entry of another type must not
    // have any.
    EXPECT_EQ(entry.value("options").size() > 0, entry.value("type") == Value("select")) << where;

    const BlueprintNodePtr n = node(nodeId);
    // Fatal, because the node is used in the checks that follow.
    ASSERT_TRUE(n) << where;
    EXPECT_EQ(entry.value("nodeSchemaId"), Value(n->schemaId())) << where;
    // Same value and same kind (an integer default stays an integer).
    EXPECT_EQ(entry.value("value"), n->params().value(paramKey)) << where;
    // Value and default both equal the parameter on the node, so a newly built template starts
    // with its defaults and the graph agrees with what the parameter list shows.
    EXPECT_EQ(entry.value("defaultValue"), n->params().value(paramKey)) << where;
  }
}

// The template id becomes the suffix of the test name, as in ".../tpl_breakout_trading".
// GoogleTest accepts only letters, digits and underscores there and needs each suffix to be
// unique, so a new template id has to keep to that.
INSTANTIATE_TEST_SUITE_P(BuiltIns, BuiltInTemplateStructureTest, ::testing::ValuesIn(test::kBuiltInTemplateCases),
                         [](const auto& info) { return std::string(info.param.templateId); });

}  // namespace
}  // namespace kw
