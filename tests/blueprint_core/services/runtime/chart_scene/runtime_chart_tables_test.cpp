/*
 * Checks how a chart table node turns its inputs into a panel stored in the runtime state, and how
 * single values become display text. The fixture tests pass JSON parameters and inputs to
 * evaluateChartTable, which writes the panel into state_ and returns a small output map; the tests
 * then read the panel back as whole JSON or as joined cell texts. Because state_ outlives a call
 * within one test, repeated evaluations show when rows are kept, replaced or left alone. The later
 * tests call the text, number, colour and column helpers directly, without a node or state.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace kw::runtime {
namespace {

using test::js;

// Evaluates one table node over a state of its own.
class ChartTableTest : public ::testing::Test {
 protected:
  // Builds a new node on every call, with the same id "t1", but writes into the shared state_.
  // Tests that depend on one node living through several evaluations therefore create it
  // themselves and call evaluateChartTable directly.
  Value evaluate(const char* params, const char* inputs, bool eventActive = true) {
    const auto node =
        BlueprintNodeInstance::create(QStringLiteral("t1"), QStringLiteral("chart.tables"), {}, {}, js(params));
    const Value in = js(inputs);
    return evaluateChartTable(ChartNodeCall{eventActive, in, *node, 1'700'000'000'000, state_});
  }
  // Compares as exact text, so key order and number format are part of what the tests pin down.
  QString scene() const { return json::writeText(state_.value(keys::chartVisualScene)); }
  // The text of every cell, row by row, cells joined by "|".
  QStringList cellTexts() const {
    QStringList out;
    // Reads the first node of the first layer, which is enough while a test draws a single table.
    const Value node =
        state_.value(keys::chartVisualScene).value(QStringLiteral("layers")).at(0).value(QStringLiteral("nodes")).at(0);
    const Value rows = node.value(QStringLiteral("rows"));
    for (qsizetype r = 0; r < rows.size(); ++r) {
      QStringList cells;
      const Value list = rows.at(r).value(QStringLiteral("cells"));
      for (qsizetype c = 0; c < list.size(); ++c) cells << list.at(c).value(QStringLiteral("text")).toString();
      out << cells.join(u'|');
    }
    return out;
  }

  // The default labels come out as "Metric N" in this locale, and most expected texts rely on
  // that. A test for another language opens a second scope inside its body, which ends before this
  // one does.
  test::ScopedLocale locale_{kLocaleEnUs};
  // GoogleTest builds a new fixture for each test, so a test starts with an empty map; within a
  // test the scene stays from one evaluation to the next.
  Value state_ = Value::map();
};

TEST_F(ChartTableTest, LeftLayoutWritesOneRowPerItem) {
  // The returned map carries just the update flag; the panel itself goes into the state. With
  // labelPosition absent, each item becomes one row of a label cell and a value cell.
  EXPECT_EQ(json::writeText(evaluate(R"({"itemCount":2})", R"({"value1":14.5,"value2":"buy"})")),
            R"({"_visualUpdated":true})");
  // Pins the defaults for everything the parameters leave out: placement, colours, alignment, the
  // null title and the node's own zIndex of 0, which is separate from the layer's 60.
  EXPECT_EQ(scene(),
            R"({"layers":[{"id":"tables","label":"Tables","visible":true,"zIndex":60,"nodes":[)"
            R"({"id":"t1","kind":"table","pane":"chart","visible":true,"zIndex":0,"layer":"annotation",)"
            R"("placement":"topRight","title":null,"backgroundColor":"","borderColor":"","rows":[)"
            R"({"cells":[{"text":"Metric 1","textColor":"#FFFFFFFF","align":"start","emphasize":true},)"
            R"({"text":"14.5","textColor":"#FFFFFFFF","align":"end","emphasize":false}]},)"
            R"({"cells":[{"text":"Metric 2","textColor":"#FFFFFFFF","align":"start","emphasize":true},)"
            R"({"text":"buy","textColor":"#FFFFFFFF","align":"end","emphasize":false}]}]}]}]})");
}

// One node stepped twice: the item whose value stayed keeps its row, the
// other is formed again.
TEST_F(ChartTableTest, AnItemWhoseValueStayedKeepsItsRow) {
  // The same node and the same state serve all the steps, so a later step can find the rows of an
  // earlier one.
  const auto node = BlueprintNodeInstance::create(QStringLiteral("t1"), QStringLiteral("chart.tables"), {}, {},
                                                  js(R"({"itemCount":2})"));
  const auto step = [&](const char* inputs) {
    const Value in = js(inputs);
    evaluateChartTable(ChartNodeCall{true, in, *node, 1'700'000'000'000, state_});
    return state_.value(keys::chartVisualScene).value(QStringLiteral("layers")).at(0).value(QStringLiteral("nodes"))
        .at(0).value(QStringLiteral("rows"));
  };
  const Value first = step(R"({"value1":1.5,"value2":2})");
  const Value second = step(R"({"value1":1.5,"value2":3})");
  EXPECT_EQ(cellTexts(), (QStringList{QStringLiteral("Metric 1|1.5"), QStringLiteral("Metric 2|3")}));
  // sameRef asks whether both values share storage, which equal texts alone would not show. Here
  // value1 stays 1.5, so row 0 is shared, while value2 goes from 2 to 3 and row 1 is new.
  EXPECT_TRUE(second.at(0).sameRef(first.at(0)));
  EXPECT_FALSE(second.at(1).sameRef(first.at(1)));
  // Another kind of the same number is a change too.
  step(R"({"value1":2,"value2":3})");
  step(R"({"value1":2.0,"value2":3})");
  // The integer 2 and the real 2.0 both print as "2", so the text stays the same across the change
  // of kind.
  EXPECT_EQ(cellTexts(), (QStringList{QStringLiteral("Metric 1|2"), QStringLiteral("Metric 2|3")}));
}

TEST_F(ChartTableTest, TopLayoutHasAHeaderAndValueRows) {
  // Label, title and border colour are given with spaces around them to show that they are
  // trimmed. The "overlay" layer parameter has no effect on the node, which still reports
  // "annotation", while pane, visible and zIndex are taken over.
  evaluate(R"({"itemCount":2,"labelPosition":"top","columnCount":2,"label1":" Fast ","borderColor":" #FF4B4C4E ",
              "textColor":"#FF000000","labelAlign":"center","valueAlign":"start","title":" Board ",
              "placement":"bottomLeft","backgroundColor":"#E61F1F1F","pane":"main","zIndex":60,"layer":"overlay",
              "visible":false})",
           R"({"value1":[1,2,3],"value2":"x"})");
  // columnCount sets the number of value rows under the header, here 2, so the third element of
  // [1,2,3] is dropped. The single "x" fills the first value row and leaves "" below it. The
  // header cells' background is the border colour with its leading pair changed, from #FF4B4C4E to
  // #474B4C4E.
  EXPECT_EQ(scene(),
            R"({"layers":[{"id":"tables","label":"Tables","visible":true,"zIndex":60,"nodes":[)"
            R"({"id":"t1","kind":"table","pane":"main","visible":false,"zIndex":60,"layer":"annotation",)"
            R"("placement":"bottomLeft","title":"Board","backgroundColor":"#E61F1F1F","borderColor":"#FF4B4C4E","rows":[)"
            R"({"cells":[{"text":"Fast","textColor":"#FF000000","align":"center","emphasize":true,"backgroundColor":"#474B4C4E"},)"
            R"({"text":"Metric 2","textColor":"#FF000000","align":"center","emphasize":true,"backgroundColor":"#474B4C4E"}]},)"
            R"({"cells":[{"text":"1","textColor":"#FF000000","align":"start","emphasize":false},)"
            R"({"text":"x","textColor":"#FF000000","align":"start","emphasize":false}]},)"
            R"({"cells":[{"text":"2","textColor":"#FF000000","align":"start","emphasize":false},)"
            R"({"text":"","textColor":"#FF000000","align":"start","emphasize":false}]}]}]}]})");
}

TEST_F(ChartTableTest, ValuesAsTheLayoutsShowThem) {
  // Without itemCount the table has one item. In the top layout the first text is the header, so a
  // count of 3 gives four entries. The count is held between 1 and 6 (0 gives one value row, 9
  // gives six) and falls back to 3 when unreadable. A missing value shows "--" beside its label
  // but "" under a header. Item keys are matched without regard to case or spaces, and value3,
  // which has no input, still gets its row.
  const struct {
    const char* name;
    const char* params;
    const char* value;
    QStringList want;  // rows, cells joined by "|"
  } cases[] = {
      {"a list shows its last element", R"({})", "[1,2,3]", {"Metric 1|3"}},
      {"a list down the column", R"({"labelPosition":"top","columnCount":3})", "[1,2,3]",
       {"Metric 1", "1", "2", "3"}},
      {"a short list leaves rows empty", R"({"labelPosition":"top","columnCount":5})", "[1,2,3]",
       {"Metric 1", "1", "2", "3", "", ""}},
      {"a map whose value is null", R"({})", R"({"value":null,"close":[1]})", {"Metric 1|--"}},
      {"a close list: its last", R"({})", R"({"close":[10,11,12.5]})", {"Metric 1|12.5"}},
      {"a close list down the column", R"({"labelPosition":"top","columnCount":3})", R"({"close":[10,11,12.5]})",
       {"Metric 1", "10", "11", "12.5"}},
      {"no value", R"({})", "null", {"Metric 1|--"}},
      {"no value on top", R"({"labelPosition":"top","columnCount":2})", "null", {"Metric 1", "", ""}},
      {"a blank text on top", R"({"labelPosition":"top","columnCount":1})", R"("  ")", {"Metric 1", ""}},
      {"a single value on top", R"({"labelPosition":"top","columnCount":2})", "7", {"Metric 1", "7", ""}},
      {"column count 0 gives one row", R"({"labelPosition":"top","columnCount":0})", "[1,2]", {"Metric 1", "1"}},
      {"column count 9 gives six rows", R"({"labelPosition":"top","columnCount":9})", "[1]",
       {"Metric 1", "1", "", "", "", "", ""}},
      {"column count unreadable gives three", R"({"labelPosition":"top","columnCount":"many"})", "[1]",
       {"Metric 1", "1", "", ""}},
      {"an unknown layout is left", R"({"labelPosition":"Top"})", "4", {"Metric 1|4"}},
      {"a blank label takes the default", R"({"label1":"  "})", "true", {"Metric 1|true"}},
      {"item keys pick the order", R"({"__tableItemKeys":"value3, VALUE1","label3":"C"})", "5",
       {"C|--", "Metric 1|5"}},
  };
  for (const auto& c : cases) {
    // Starts each case from an empty state, so a panel left by the case before cannot satisfy the
    // check.
    state_ = Value::map();
    // The value is spliced in as raw JSON, so a text case has to bring its own quotes.
    const std::string inputs = std::string(R"({"value1":)") + c.value + "}";
    evaluate(c.params, inputs.c_str());
    EXPECT_EQ(cellTexts(), c.want) << c.name;
  }
}

TEST_F(ChartTableTest, InactiveEventKeepsThePanel) {
  evaluate(R"({})", R"({"value1":1})");
  const QString before = scene();
  // An inactive event returns an empty map without the update flag, and the new input 2 does not
  // reach the panel.
  EXPECT_EQ(json::writeText(evaluate(R"({})", R"({"value1":2})", false)), "{}");
  EXPECT_EQ(scene(), before);
  Value fresh = Value::map();
  // Leaves state_ empty, to show that an inactive event does not create a scene either.
  std::swap(fresh, state_);
  EXPECT_EQ(json::writeText(evaluate(R"({})", R"({"value1":2})", false)), "{}");
  EXPECT_FALSE(state_.contains(keys::chartVisualScene));
}

TEST_F(ChartTableTest, EachActiveEvaluationRewritesTheRows) {
  evaluate(R"({"itemCount":3})", R"({"value1":1,"value2":2,"value3":3})");
  // The second panel has the same id and replaces the first whole: three rows shrink to one, with
  // nothing left of value2 and value3.
  evaluate(R"({"itemCount":1})", R"({"value1":9})");
  EXPECT_EQ(cellTexts(), QStringList{"Metric 1|9"});
}

// Drawn again with the same plain values, a node shows the rows it made
// before instead of forming their texts again; any other value (-0 against
// 0 too) or a value that is a container makes new rows.
TEST_F(ChartTableTest, TheSameValuesShowTheRowsMadeBefore) {
  const auto node = BlueprintNodeInstance::create(QStringLiteral("t1"), QStringLiteral("chart.tables"), {}, {},
                                                  js(R"({"itemCount":2})"));
  const auto draw = [&](const char* inputs) {
    const Value in = js(inputs);
    evaluateChartTable(ChartNodeCall{true, in, *node, 1'700'000'000'000, state_});
    return state_.value(keys::chartVisualScene)
        .value(QStringLiteral("layers"))
        .at(0)
        .value(QStringLiteral("nodes"))
        .at(0)
        .value(QStringLiteral("rows"));
  };
  // sameRows compares with the step just before, not with the first one. The step from 0.0 to -0.0
  // prints the same "0" yet expects new rows, so comparing texts or using == on the numbers would
  // not be enough. The last two steps have equal inputs, but the list in value1 rules out reuse.
  const struct {
    const char* inputs;
    bool sameRows;
    QStringList want;
  } steps[] = {
      {R"({"value1":0.0,"value2":"a"})", false, {"Metric 1|0", "Metric 2|a"}},
      {R"({"value1":0.0,"value2":"a"})", true, {"Metric 1|0", "Metric 2|a"}},
      {R"({"value1":-0.0,"value2":"a"})", false, {"Metric 1|0", "Metric 2|a"}},
      {R"({"value1":-0.0,"value2":" b "})", false, {"Metric 1|0", "Metric 2|b"}},
      {R"({"value1":[1,2],"value2":" b "})", false, {"Metric 1|2", "Metric 2|b"}},
      {R"({"value1":[1,2],"value2":" b "})", false, {"Metric 1|2", "Metric 2|b"}},
  };
  // Starts as null, so the first draw counts as new rows.
  Value shown;
  for (const auto& step : steps) {
    const Value rows = draw(step.inputs);
    EXPECT_EQ(rows.sameRef(shown), step.sameRows) << step.inputs;
    EXPECT_EQ(cellTexts(), step.want) << step.inputs;
    shown = rows;
  }
}

TEST_F(ChartTableTest, DefaultLabelsAreTranslated) {
  // Only the label left out is translated; label2 is the user's own text and is shown as given.
  test::ScopedLocale chinese{kLocaleZhCn};
  evaluate(R"({"itemCount":2,"label2":"快线"})", R"({"value1":1,"value2":2})");
  EXPECT_EQ(cellTexts(), (QStringList{QStringLiteral("指标1|1"), QStringLiteral("快线|2")}));
}

TEST(ChartDisplayTextTest, ValuesOfEveryKind) {
  // Guards against endless recursion: following the last element of this list leads back to the
  // list itself, and the expected result is "--".
  Value selfHolding = Value::list();
  // A list that holds itself: its one element is set after the list was
  // made writable, so no write copies it first.
  selfHolding.mutableList().emplace_back() = selfHolding;
  // A list shows its last element, followed down through nesting: [[1,[2," z "]]] gives "z". In a
  // map, single-value keys such as value and latest win over series, whatever their order in the
  // JSON, and an empty series is skipped in favour of close. A secret shows as "***", never its
  // content.
  const struct {
    const char* name;
    Value in;
    const char* want;
  } cases[] = {
      {"null", Value(), "--"},
      {"blank text", "   ", "--"},
      {"text trimmed", "  buy ", "buy"},
      {"integer", 2, "2"},
      {"real", 1.5, "1.5"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"list: its last", js("[1,2,3]"), "3"},
      {"empty list", js("[]"), "--"},
      {"nested lists", js("[[1,[2,\" z \"]]]"), "z"},
      {"real series", Value(RealSeries{1.0, 2.25}), "2.25"},
      {"map value", js(R"({"value":3,"series":[9]})"), "3"},
      {"map latest before series", js(R"({"series":[9],"latest":"up"})"), "up"},
      {"map result", js(R"({"result":false})"), "false"},
      {"map signal null", js(R"({"signal":null})"), "--"},
      {"map series", js(R"({"series":[1,4]})"), "4"},
      {"map empty series skipped", js(R"({"series":[],"close":[7]})"), "7"},
      {"map high", js(R"({"high":[8]})"), "8"},
      {"map ohlcv close", js(R"({"ohlcv":{"close":[5,6]}})"), "6"},
      {"map with nothing usable", js(R"({"a":1})"), "--"},
      {"a list holding itself", selfHolding, "--"},
      {"secret", Value::secret(QStringLiteral("k")), "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(chartDisplayText(c.in), QString::fromUtf8(c.want)) << c.name;
  // Breaks the cycle in place (a write through the shared list would copy
  // it and leave the cycle), so that the list is freed.
  const_cast<ValueList&>(std::as_const(selfHolding).asList()).clear();

  // Null and blank inputs give null here instead of "--". A map whose value is null still gives
  // "--", because the input itself is not null.
  EXPECT_EQ(chartDisplayTextOrNull(Value()), Value());
  EXPECT_EQ(chartDisplayTextOrNull(Value(" ")), Value());
  EXPECT_EQ(chartDisplayTextOrNull(js(R"({"value":null})")), Value("--"));
  // An empty list has no last element to resolve to and comes back unchanged, whereas a map whose
  // latest is null resolves to null.
  EXPECT_EQ(resolveChartDisplayScalarValue(js("[]")), js("[]"));
  EXPECT_EQ(resolveChartDisplayScalarValue(js(R"({"latest":null})")), Value());
}

TEST(ChartDisplayTextTest, CompactNumbers) {
  // At most six decimals are kept and trailing zeros are dropped: 0.1234567 rounds to 0.123457 and
  // 0.0000001 to 0. Large numbers are written in full at 1e20 and with an exponent at 1e21.
  const struct {
    double in;
    const char* want;
  } cases[] = {{2, "2"},           {1.5, "1.5"},       {0.1234567, "0.123457"}, {100, "100"},
               {0, "0"},           {0.0000001, "0"},   {-2.5, "-2.5"},          {1234567.125, "1234567.125"},
               {10.1, "10.1"},     {1e20, "100000000000000000000"},
               {1e21, "1e+21"},    {std::numeric_limits<double>::infinity(), "Infinity"}};
  for (const auto& c : cases) EXPECT_EQ(formatCompactNumber(c.in), QString::fromUtf8(c.want)) << c.in;
}

TEST(ChartDisplayTextTest, HeaderColourTransparency) {
  // Six digits gain the leading pair 47, and eight digits have theirs replaced by it, after "#" or
  // "0x" in either case. Other inputs get no such pair: "#abc" is just put in upper case, "0x123"
  // and "red" come back as they are, and blank text becomes empty.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"#FF4B4C4E", "#474B4C4E"}, {" #ff4b4c4e ", "#474B4C4E"}, {"#4b4c4e", "#474B4C4E"},
      {"0x804B4C4E", "#474B4C4E"}, {"0X4b4c4e", "#474B4C4E"},   {"0x123", "0x123"},
      {"#abc", "#ABC"},           {"red", "red"},               {"  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(applyChartTransparency(QString::fromUtf8(c.in)), c.want) << c.in;
}

TEST(ChartDisplayTextTest, ColumnTexts) {
  // The result has exactly count entries: longer lists are cut and shorter ones padded with "". A
  // null element inside a list shows as "--", which keeps it apart from padding. With a count of 0
  // even a single value gives an empty list.
  const struct {
    const char* name;
    Value in;
    qint64 count;
    QStringList want;
  } cases[] = {
      {"values list of a map", js(R"({"values":[1,2]})"), 3, {"1", "2", ""}},
      {"null entries are passed over", js(R"({"series":null,"items":["a"]})"), 2, {"a", ""}},
      {"a map without lists: its display text", js(R"({"value":5})"), 2, {"5", ""}},
      {"list longer than the count", js("[1,2,3]"), 2, {"1", "2"}},
      {"elements shown as display texts", js(R"([null," b ",[4]])"), 3, {"--", "b", "4"}},
      {"no count", Value(3), 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveChartTableColumnTexts(c.in, c.count), c.want) << c.name;
}

}  // namespace
}  // namespace kw::runtime
