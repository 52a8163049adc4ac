/*
 * Checks the parameter issues found on a single node by calling the static validator directly,
 * with no document and no full compile. A table of rows over the catalog's schemas runs in both
 * languages, and a schema built by hand covers bounds that those rows cannot reach. Both tests
 * pass a node, its schema and a list of wires to the fixture's validate() and compare the returned
 * issues with the expected ones. The small builders for expected issues fix the node id as "n", so
 * a tested node must carry that id too.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_compiler_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::error;
using test::ExpectedIssue;
using test::ExpectedIssues;
using test::node;
using test::warning;
using test::wire;

// One row of the table: a node of type schemaId holding params, plus the issues it must get. An
// empty params value stands for a node that stores nothing.
struct Case {
  const char* what;
  const char* schemaId;
  Value params;
  ExpectedIssues expected;
  // These wires only matter for inline constants, where an issue may name the wire on the matching
  // port. Their source nodes are never built, since the validator is given nothing but the
  // connection list.
  BlueprintConnectionList connections{};
};

// The wire id is left out by default. It is passed when the bad value is an inline constant whose
// input port has a wire, as with rightConst and "w2".
ExpectedIssue typeInvalid(const char* nodeName, const char* key, const char* type,
                          std::optional<QString> connectionId = {}) {
  return error("compiler_param_type_invalid", {{"nodeName", nodeName}, {"paramKey", key}, {"expectedType", type}}, "n",
               std::move(connectionId));
}

// Takes no wire id, unlike its two neighbours: a value under the minimum is reported without one
// even when the port is wired. The breakout row with level -1 relies on this.
ExpectedIssue belowMin(const char* nodeName, const char* key, const char* value, const char* min) {
  return error("compiler_param_below_min", {{"nodeName", nodeName}, {"paramKey", key}, {"value", value}, {"min", min}},
               "n");
}

// Value and bound are compared as finished texts, so number formatting is part of the expectation:
// a stored 101 must read "101.0" while its bound reads "100".
ExpectedIssue aboveMax(const char* nodeName, const char* key, const char* value, const char* max,
                       std::optional<QString> connectionId = {}) {
  return error("compiler_param_above_max", {{"nodeName", nodeName}, {"paramKey", key}, {"value", value}, {"max", max}},
               "n", std::move(connectionId));
}

// Cases over the catalog's own schemas; the node is always "n".
std::vector<Case> catalogCases() {
  // A stray key is a warning and not an error, so it does not by itself keep a blueprint from
  // compiling.
  const auto unknown = [](const char* nodeName, const char* key) {
    return warning("compiler_unknown_node_param", {{"nodeName", nodeName}, {"paramKey", key}}, "n");
  };
  const auto obj = [](std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); };
  // Some rows only make sense in pairs. A blank text is fine for rightConst, which has an inline
  // port, but a type error for minQty, which has none. For an integer, 3.0 and " 3 " pass while
  // 2.5 fails. A stored 0 or 0.0 is printed as "0.0", whereas the text "0" and false are printed
  // as "0". A key stored with no value is an error for period, yet a node without that key gets no
  // issue. Old location and shape names pass with stray blanks or capitals, but
  // "Thumb_Up_Off_Alt_Sharp" fails where its exact lower-case form passes.
  return {
      {"defaults only", "indicator.sma", {}, {}},
      {"internal keys and declared keys", "bool.expression", obj({{"__variableKeys", "a,b"}, {"expression", "a > 1"}}),
       {}},
      {"an unknown key", "bool.expression", obj({{"foo", 1}, {"__x", 2}}), {unknown("Bool Expression", "foo")}},
      {"unknown keys in map order", "tool.add", obj({{"zeta", 1}, {"alpha", 2}}),
       {unknown("Add", "zeta"), unknown("Add", "alpha")}},
      {"removed plotchar keys", "chart.plotchar", obj({{"char", "x"}, {"textColor", "#fff"}, {"size", 3}}), {}},
      {"removed shapes keys", "chart.shapes", obj({{"text", "x"}, {"textColor", "#fff"}, {"char", "y"}}),
       {unknown("Shapes", "char")}},
      {"an empty inline constant", "logic.compare", obj({{"rightConst", "  "}}), {}},
      {"an empty number without inline port", "risk.order_validation", obj({{"minQty", ""}}),
       {typeInvalid("Order Validation", "minQty", "number")}},
      {"a bad inline constant names its wire", "logic.compare", obj({{"rightConst", "abc"}}),
       {typeInvalid("Compare", "rightConst", "number", "w2")},
       {wire("w1", "c", "value", "n", "b"), wire("w2", "c", "value", "n", "right")}},
      {"only the stored port key finds the wire", "logic.compare", obj({{"rightConst", "abc"}}),
       {typeInvalid("Compare", "rightConst", "number")}, {wire("w1", "c", "value", "n", "b")}},
      {"an integer with a fraction", "indicator.sma", obj({{"period", 2.5}}),
       {typeInvalid("SMA", "period", "integer")}},
      {"a whole real for an integer", "indicator.sma", obj({{"period", 3.0}}), {}},
      {"a whole text for an integer", "indicator.sma", obj({{"period", " 3 "}}), {}},
      {"a key present with no value", "indicator.sma", obj({{"period", Value()}}),
       {typeInvalid("SMA", "period", "integer")}},
      {"truth texts and numbers", "risk.kill_switch", obj({{"enabled", "TRUE "}}), {}},
      {"zero as truth value", "risk.kill_switch", obj({{"enabled", 0}}), {}},
      {"seven as truth value", "risk.kill_switch", obj({{"enabled", 7}}), {}},
      {"yes is no truth value", "risk.kill_switch", obj({{"enabled", "yes"}}),
       {typeInvalid("Kill Switch", "enabled", "boolType")}},
      {"no value for a choice without empty option", "order.place_market", obj({{"side", Value()}}),
       {typeInvalid("Place Market Order", "side", "select")}},
      {"no value for a choice with empty option", "chart.shapes", obj({{"shape", Value()}}), {}},
      {"no value for a text", "chart.text", obj({{"textFallback", Value()}}),
       {typeInvalid("Text", "textFallback", "text")}},
      {"a stored number below the minimum", "risk.max_order_rate", obj({{"maxPerMinute", 0.0}}),
       {belowMin("Max Orders Rate", "maxPerMinute", "0.0", "1")}},
      {"a stored integer is written as a real", "risk.max_order_rate", obj({{"maxPerMinute", 0}}),
       {belowMin("Max Orders Rate", "maxPerMinute", "0.0", "1")}},
      {"a text below the minimum keeps its form", "risk.max_order_rate", obj({{"maxPerMinute", "0"}}),
       {belowMin("Max Orders Rate", "maxPerMinute", "0", "1")}},
      {"false counts as zero", "risk.max_order_rate", obj({{"maxPerMinute", false}}),
       {belowMin("Max Orders Rate", "maxPerMinute", "0", "1")}},
      {"above the maximum", "risk.max_order_rate", obj({{"maxPerMinute", 101}}),
       {aboveMax("Max Orders Rate", "maxPerMinute", "101.0", "100")}},
      {"a tiny real bound", "risk.max_position_size", obj({{"maxPositionQty", 0}}),
       {belowMin("Max Position Size", "maxPositionQty", "0.0", "1e-7")}},
      {"a legacy location", "chart.plotchar", obj({{"location", " Above Bar"}}), {}},
      {"a legacy location on shapes", "chart.shapes", obj({{"location", "Price"}}), {}},
      {"an unknown location", "chart.plotchar", obj({{"location", "sideways"}}),
       {typeInvalid("PlotChar", "location", "select")}},
      {"a legacy shape name", "chart.shapes", obj({{"shape", "Diamond "}}), {}},
      {"a current shape in any case", "chart.shapes", obj({{"shape", " NORTH_sharp "}}), {}},
      {"an exact listed shape", "chart.shapes", obj({{"shape", "thumb_up_off_alt_sharp"}}), {}},
      {"a listed shape in another case", "chart.shapes", obj({{"shape", "Thumb_Up_Off_Alt_Sharp"}}),
       {typeInvalid("Shapes", "shape", "select")}},
  };
}

class BlueprintCompilerParamsTest : public test::CatalogLocaleTest {
 protected:
  static BlueprintCompilerService::Issues validate(const BlueprintNodeInstance& n, const BlueprintNodeSchema& schema,
                                                   const BlueprintConnectionList& connections = {}) {
    // The validator appends to a list it is given, so each call starts with a new one and no row
    // sees the issues of an earlier row.
    BlueprintCompilerService::Issues issues;
    BlueprintCompilerService::validateNodeParams(connections, issues, n, schema);
    return issues;
  }
};

TEST_F(BlueprintCompilerParamsTest, CatalogNodesGetExactlyTheirParameterIssues) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    useLocale(locale);
    // The table is built after useLocale, so whatever its helpers read from the locale belongs to
    // the language under test.
    for (const Case& c : catalogCases()) {
      SCOPED_TRACE(locale.id().toStdString() + ": " + c.what);
      const BlueprintNodePtr n = node("n", c.schemaId, c.params);
      const BlueprintNodeSchemaPtr schema = BlueprintNodeCatalog::instance().schemaForNode(*n);
      // A mistyped schema id would otherwise be dereferenced as null on the next line. The
      // assertion ends the whole test, not just this row.
      ASSERT_TRUE(schema) << c.schemaId;
      test::expectIssues(validate(*n, *schema, c.connections), c.expected);
    }
  }
}

// A breakout node whose level constant has bounds, and a parameter whose
// own default lies outside them: shapes the catalog does not have.
BlueprintNodeSchema boundedBreakout() {
  // Only id, title and params are filled in. No port is declared, and the wire into "level" must
  // still be found for levelConst.
  BlueprintNodeSchema schema;
  schema.id = "signal.breakout";
  schema.title = "Breakout";
  // The empty default of levelConst counts as unset and raises nothing. The default 50 of spare
  // breaks its maximum of 10.5, so a node that leaves spare out always gets one issue.
  schema.params = {
      std::make_shared<const BlueprintParamSchema>(BlueprintParamSchema{
          .key = "levelConst", .type = BlueprintParamType::number, .defaultValue = "", .min = 0, .max = 10}),
      std::make_shared<const BlueprintParamSchema>(BlueprintParamSchema{
          .key = "spare", .type = BlueprintParamType::number, .defaultValue = 50, .max = 10.5}),
  };
  return schema;
}

TEST_F(BlueprintCompilerParamsTest, InlineConstantWiresAreNamedByTypeAndMaximumIssuesOnly) {
  const BlueprintNodeSchema schema = boundedBreakout();
  // w0 leaves "n" and enters a port called "level" on another node, so it must not be matched. w5
  // and w6 both enter the right port, and the first in list order, w5, is the one to be named.
  const BlueprintConnectionList wires = {wire("w0", "n", "result", "x", "level"), wire("w5", "c", "value", "n", "level"),
                                         wire("w6", "d", "value", "n", "level")};
  // Stores a value under the maximum, so that the out-of-range default of spare does not add a
  // second issue to each row.
  const auto spare = [](const char* value) { return Value::object({{"spare", value}}); };
  struct Row {
    const char* what;
    Value level;
    ExpectedIssues expected;
  };
  // With the same wires present throughout, 11 and "abc" name w5, -1 names no wire, and a blank
  // text gives no issue at all.
  const Row rows[] = {
      {"above", 11, {aboveMax("Breakout", "levelConst", "11.0", "10", "w5")}},
      {"below", -1, {belowMin("Breakout", "levelConst", "-1.0", "0")}},
      {"not a number", "abc", {typeInvalid("Breakout", "levelConst", "number", "w5")}},
      {"empty", " ", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Value params = spare("1");
    params.insert("levelConst", row.level);
    test::expectIssues(validate(*node("n", "signal.breakout", params), schema, wires), row.expected);
  }
  // Unset: tested with its default, which lies outside its own bound.
  test::expectIssues(validate(*node("n", "signal.breakout"), schema, wires),
                     {aboveMax("Breakout", "spare", "50.0", "10.5")});
}

}  // namespace
}  // namespace kw
