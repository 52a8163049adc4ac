/*
 * Follows an order plot through three stages: references wired to a node's "plot" input are merged
 * into an intent's extra as "plotRefs", the references are resolved against node outputs into
 * "plotTemplates", and those templates are handed to a chart once the intent has executed. The
 * tests build each stage's input by hand, so a failure points at one stage. Small builders make
 * the values, and two readers reduce results to string lists in which order and repeats show.
 * Several tests also check which container holds the result, because an extra may be shared with
 * another holder.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"

#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace kw::runtime {
namespace {

using Plots = RuntimeOrderPlotReferences;

// The three fields are what a reference's identity is joined from: ref("p1", "entry") reads back
// as "order_plot|p1|entry".
Value ref(const char* nodeId, const char* type) {
  return Value::object({{"kind", "order_plot"}, {"nodeId", nodeId}, {"templateType", type}});
}

// The kind differs from that of a reference, so attaching must skip such a value even though it
// carries a node id. The size is a parameter so that a test can store a number that is not finite.
Value plotTemplate(const char* nodeId, Value size = Value(12)) {
  return Value::object({{"kind", "order_plot_template"}, {"nodeId", nodeId}, {"textSize", std::move(size)}});
}

Value list(std::initializer_list<Value> items) {
  Value out = Value::list();
  for (const Value& v : items) out.append(v);
  return out;
}

// Anything but a list gives no identities. A lone reference stored outside a list would therefore
// show up as missing, which is how the attach table checks that the result has become a list.
QStringList identities(const Value& refs) {
  QStringList out;
  if (refs.isList()) {
    for (const Value& r : refs.asList()) out << Plots::referenceIdentity(r);
  }
  return out;
}

// An absent "plotTemplates" and an empty one both come out as an empty list, so a caller that
// cares about the difference has to test for the key itself.
QStringList templateNodes(const Value& intent) {
  QStringList out;
  const Value templates = intent.value("extra").value("plotTemplates");
  if (templates.isList()) {
    for (const Value& t : templates.asList()) out << t.value("nodeId").toString();
  }
  return out;
}

// Earlier references keep their place and new ones follow, with the first of equal identities
// winning: p1, p3, p1 in extra plus p2, p1, p2 from the plot gives p1, p3, p2. Equality is that of
// the joined text, so nodes "a|b" with type "c" and "a" with type "b|c" count as one. The kind is
// compared with its case, which is why "ORDER_PLOT" is skipped.
TEST(RuntimeOrderPlotReferencesTest, AttachKeepsOneCopyOfEachReference) {
  const struct {
    const char* name;
    Value plot;
    Value extra;
    QStringList want;  // empty: extra left without "plotRefs"
  } cases[] = {
      {"same reference twice", list({ref("p1", "entry"), ref("p1", "entry")}), Value(), {"order_plot|p1|entry"}},
      {"already in extra",
       ref("p1", "entry"),
       Value::object({{"plotRefs", list({ref("p1", "entry")})}}),
       {"order_plot|p1|entry"}},
      {"one value already in extra",
       ref("p2", "exit"),
       Value::object({{"plotRefs", ref("p1", "entry")}}),
       {"order_plot|p1|entry", "order_plot|p2|exit"}},
      {"entry and exit of one node",
       list({ref("p1", "entry"), ref("p1", "exit")}),
       Value::map(),
       {"order_plot|p1|entry", "order_plot|p1|exit"}},
      {"earlier ones first, repeats dropped",
       list({ref("p2", "exit"), ref("p1", "entry"), ref("p2", "exit")}),
       Value::object({{"plotRefs", list({ref("p1", "entry"), ref("p3", "entry"), ref("p1", "entry")})}}),
       {"order_plot|p1|entry", "order_plot|p3|entry", "order_plot|p2|exit"}},
      {"told apart by the joined identity",
       list({ref("a|b", "c"), ref("a", "b|c")}),
       Value::map(),
       {"order_plot|a|b|c"}},
      {"one reference beside an extra that holds none",
       list({plotTemplate("p1"), ref("p1", "exit")}),
       Value::object({{"plotRefs", Value("junk")}, {"side", "SELL"}}),
       {"order_plot|p1|exit"}},
      {"absent parts read null", Value::object({{"kind", "order_plot"}}), Value::map(), {"order_plot|null|null"}},
      {"other kinds and values skipped",
       list({plotTemplate("p1"), Value("order_plot"), Value::object({{"kind", "ORDER_PLOT"}})}),
       Value::map(),
       {}},
      {"nothing wired", Value(), Value::map(), {}},
  };
  for (const auto& c : cases) {
    // The deep copy keeps the table's own value out of reach of the call. The local name stays a
    // second holder of the extra, and the rows with an empty want compare the result with it.
    const Value extra = c.extra.isMap() ? c.extra.deepCopy() : c.extra;
    Value intent = Value::object({{"id", "i1"}, {"extra", extra}});
    // The address must be taken before the move, because afterwards the container belongs to the
    // result.
    const ValueMap* given = &intent.asMap();
    // Handed over, the intent is written in place rather than copied.
    const Value out = Plots::attachOrderPlotRefsToIntent(Value::object({{"plot", c.plot}}), std::move(intent));
    EXPECT_EQ(&out.asMap(), given) << c.name;
    EXPECT_EQ(identities(out.value("extra").value("plotRefs")),
              c.want.isEmpty() ? identities(extra.value("plotRefs")) : c.want)
        << c.name;
  }
}

// Here the test still holds the extra while the intent carries it, so the references have to go
// into an extra of the result's own. The "side" entry must come along into that one.
TEST(RuntimeOrderPlotReferencesTest, AttachLeavesASharedExtraAlone) {
  const Value shared = Value::object({{"side", "BUY"}});
  const Value out =
      Plots::attachOrderPlotRefsToIntent(Value::object({{"plot", ref("p1", "entry")}}), Value::object({{"extra", shared}}));
  EXPECT_FALSE(shared.contains("plotRefs"));
  EXPECT_EQ(out.value("extra").value("side"), Value("BUY"));
  EXPECT_EQ(out.value("extra").value("plotRefs").size(), 1);
}

TEST(RuntimeOrderPlotReferencesTest, AttachWritesAnExtraTheIntentHoldsAloneInPlace) {
  if (!detail::copiesOnWrite()) GTEST_SKIP() << "shared references copy the extra on purpose";
  Value intent = Value::object({{"id", "i1"}, {"extra", Value::object({{"side", "BUY"}, {"qty", 2}})}});
  const ValueMap* extra = &intent.get("extra").asMap();
  // Read after the intent is built, so the copies counted from here on are those made while
  // attaching.
  const std::uint64_t copies = detail::containerCopies();
  const Value out =
      Plots::attachOrderPlotRefsToIntent(Value::object({{"plot", ref("p1", "entry")}}), std::move(intent));
  EXPECT_EQ(detail::containerCopies(), copies);
  // The same address before and after shows that the extra was extended where it lay, not rebuilt
  // with equal content.
  EXPECT_EQ(&out.get("extra").asMap(), extra);
  // The new key goes behind "side" and "qty", so the order of the existing entries is kept.
  EXPECT_EQ(out.get("extra").asMap().values_container().back().first, QStringLiteral("plotRefs"));
  EXPECT_EQ(identities(out.value("extra").value("plotRefs")), QStringList{"order_plot|p1|entry"});
}

// A reference finds its template by node id in the outputs. The result follows the references and
// not the outputs: p2 then p1 stays that way although the outputs list p1 first. A reference that
// finds no template map is passed over without stopping the ones after it.
TEST(RuntimeOrderPlotReferencesTest, HydrateFillsTemplatesFromThisStepsOutputs) {
  const Value outputs = Value::object({
      {"p1", Value::object({{"plotTemplate", plotTemplate("p1")}})},
      {"p2", Value::object({{"plotTemplate", plotTemplate("p2")}})},
      {"silent", Value::object({{"plotTemplate", "not a map"}})},
      {"bare", 3},
  });
  const struct {
    const char* name;
    Value refs;
    QStringList want;  // empty: "plotTemplates" absent
  } cases[] = {
      {"in reference order", list({ref("p2", "exit"), ref("p1", "entry")}), {"p2", "p1"}},
      {"node that did not run", list({ref("gone", "entry")}), {}},
      {"output without a template map", list({ref("silent", "entry")}), {}},
      {"reference without a node id", list({Value::object({{"kind", "order_plot"}})}), {}},
      {"one reference outside a list", ref("p1", "entry"), {"p1"}},
      {"output that is no map", list({ref("bare", "entry"), ref("p2", "exit")}), {"p2"}},
      {"element of another kind",
       list({Value::object({{"kind", "order_plot_template"}, {"nodeId", "p1"}}), 7, ref("p2", "exit")}),
       {"p2"}},
      {"no references removes stale templates", Value(), {}},
  };
  for (const auto& c : cases) {
    // A stale template is planted in every row, so a row that resolves nothing passes only if the
    // old key is taken out.
    const Value extra = Value::object({{"plotRefs", c.refs}, {"plotTemplates", list({plotTemplate("stale")})}});
    const Value intent = Value::object({{"extra", extra}});
    const Value out = Plots::hydrateOrderPlotTemplates(intent, outputs);
    EXPECT_EQ(templateNodes(out), c.want) << c.name;
    EXPECT_EQ(out.value("extra").contains("plotTemplates"), !c.want.isEmpty()) << c.name;
    // The result is a separate intent even when nothing was resolved, and the one passed in still
    // has its stale template afterwards.
    EXPECT_FALSE(out.sameRef(intent)) << c.name;
    EXPECT_EQ(templateNodes(intent), QStringList{"stale"}) << c.name;
    // The extra alone, as the intents' collection takes it, is that copy's.
    EXPECT_EQ(Plots::hydratedOrderPlotExtra(intent, outputs), out.value("extra")) << c.name;
  }
  // Without an extra map, the extra is a map of its own all the same.
  const Value bare = Value::object({{"extra", "not a map"}});
  EXPECT_EQ(Plots::hydratedOrderPlotExtra(bare, outputs), Value::map());
  EXPECT_EQ(Plots::hydrateOrderPlotTemplates(bare, outputs).value("extra"), Value::map());
}

// Infinity tells how the copy is made: JSON has no number for it, so a copy that went through JSON
// text could not bring it back.
TEST(RuntimeOrderPlotReferencesTest, StoredTemplatesAreCopiesThatKeepNonFiniteNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  Value outputs = Value::object({{"p1", Value::object({{"plotTemplate", plotTemplate("p1", Value(inf))}})}});
  const Value intent = Value::object({{"extra", Value::object({{"plotRefs", list({ref("p1", "entry")})}})}});
  const Value stored = Plots::hydrateOrderPlotTemplates(intent, outputs);

  // Changing the output after hydration tells a copy from a shared value. If the stored template
  // still referred to this map, its size would now read 20.
  outputs.member("p1").member("plotTemplate").insert("textSize", 20);
  const Value kept = stored.value("extra").value("plotTemplates").at(0);
  EXPECT_TRUE(std::isinf(kept.value("textSize").toDouble()));
}

// Records what it is asked to draw.
class DrawLog : public BlueprintRuntimeChartStandIn {
 public:
  // Turns a call into one line of time, intent id, node id, quantity, price and the state's mark,
  // for example "1000 i1 p1 1.5 100 s". A wrong or swapped argument therefore changes the text.
  void renderOrderPlotTemplate(qint64 executionTimeMs, const BlueprintRuntimeOrderIntent& intent, Value& state,
                               const Value& plotTemplate, double positionQty, double fillPrice) const override {
    calls << QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(executionTimeMs)
                 .arg(intent.intentId, plotTemplate.value("nodeId").toString())
                 .arg(positionQty)
                 .arg(fillPrice)
                 .arg(state.value("mark").toString());
  }
  // Mutable because the overridden method is const, yet has to record the call.
  mutable QStringList calls;
};

// Drawing needs an executed status, a usable price and time, and templates to draw. The status is
// matched without regard to case or outer blanks. "UNFILLED" contains "FILLED", so a plain
// substring search would wrongly draw that row.
TEST(RuntimeOrderPlotReferencesTest, RendersOnlyExecutedIntents) {
  const Value extra =
      Value::object({{"plotTemplates", list({plotTemplate("p1"), Value("junk"), plotTemplate("p2")})}});
  // The junk between the two templates is left out, and the template behind it is still drawn.
  const QStringList both = {"1000 i1 p1 1.5 100 s", "1000 i1 p2 1.5 100 s"};
  // NaN compares false with every number, so a test such as price <= 0 would not stop it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    qint64 timeMs;
    QString status;
    double price;
    Value extra;
    QStringList want;
  } cases[] = {
      {"filled limit", 1000, "FILLED_LIMIT", 100, extra, both},
      {"filled", 1000, "FILLED", 100, extra, both},
      {"live accepted in lower case with blanks", 1000, "  live_accepted ", 100, extra, both},
      {"unfilled", 1000, "UNFILLED", 100, extra, {}},
      {"pending", 1000, "PENDING", 100, extra, {}},
      {"live skipped", 1000, "LIVE_SKIPPED", 100, extra, {}},
      {"fill price 0", 1000, "FILLED", 0, extra, {}},
      {"fill price NaN", 1000, "FILLED", nan, extra, {}},
      {"time 0", 0, "FILLED", 100, extra, {}},
      {"no templates", 1000, "FILLED", 100, Value::map(), {}},
      {"extra not a map", 1000, "FILLED", 100, Value("x"), {}},
  };
  for (const auto& c : cases) {
    BlueprintRuntimeOrderIntent intent;
    intent.intentId = "i1";
    intent.status = c.status;
    intent.extra = c.extra;
    // The mark appears in the recorded line, which shows that this state reaches the chart.
    Value state = Value::object({{"mark", "s"}});
    DrawLog chart;
    Plots::renderAttachedOrderPlots(c.timeMs, intent, state, 1.5, c.price, chart);
    EXPECT_EQ(chart.calls, c.want) << c.name;
  }
}

}  // namespace
}  // namespace kw::runtime
