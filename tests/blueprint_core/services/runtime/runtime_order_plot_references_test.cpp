/*
 * Order plots travel in two forms: a light reference stored in an intent's extra, and the full
 * template a node outputs during a step. The tests follow that path: references wired to an order
 * are attached to its intent, hydration swaps in templates looked up by node id, and rendering
 * hands those templates to a callback once the order has executed. Attaching changes the intent it
 * is given, while hydrating returns a new one and leaves its input alone.
 */
#include "blueprint_core/services/runtime/runtime_order_plot_references.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw::runtime {
namespace {

using Plots = RuntimeOrderPlotReferences;

// The three entries are the parts of a reference's identity, joined with bars: node p1 with type
// entry reads order_plot|p1|entry.
Value ref(const char* nodeId, const char* type) {
  return Value::object({{"kind", "order_plot"}, {"nodeId", nodeId}, {"templateType", type}});
}

// The size is a Value so that a test can pass infinity; the other tests use the default and tell
// templates apart by node id.
Value plotTemplate(const char* nodeId, Value size = Value(12)) {
  return Value::object({{"kind", "order_plot_template"}, {"nodeId", nodeId}, {"textSize", std::move(size)}});
}

Value list(std::initializer_list<Value> items) {
  Value out = Value::list();
  for (const Value& v : items) out.append(v);
  return out;
}

// Anything but a list gives no identities, so a lone reference left unwrapped under plotRefs would
// fail the comparison instead of passing as one entry.
QStringList identities(const Value& refs) {
  QStringList out;
  if (refs.isList()) {
    for (const Value& r : refs.asList()) out << Plots::referenceIdentity(r);
  }
  return out;
}

// A missing extra or plotTemplates also gives an empty result, so a test that must tell an absent
// key from an empty list has to check for the key itself.
QStringList templateNodes(const Value& intent) {
  QStringList out;
  const Value templates = intent.value("extra").value("plotTemplates");
  if (templates.isList()) {
    for (const Value& t : templates.asList()) out << t.value("nodeId").toString();
  }
  return out;
}

// Two references are the same only when kind, node and type all agree, so the entry and exit of
// one node both stay. References already in extra come first and new ones follow; a single value
// there is turned into a list before p2 is added. Kind is matched with its case, so ORDER_PLOT is
// skipped.
TEST(RuntimeOrderPlotReferencesTest, AttachKeepsOneCopyOfEachReference) {
  const struct {
    const char* name;
    Value plot;
    Value extra;
    QStringList want;  // empty: extra left without "plotRefs"
  } cases[] = {
      {"same reference twice", list({ref("p1", "entry"), ref("p1", "entry")}), Value(),
       {"order_plot|p1|entry"}},
      {"already in extra", ref("p1", "entry"), Value::object({{"plotRefs", list({ref("p1", "entry")})}}),
       {"order_plot|p1|entry"}},
      {"one value already in extra", ref("p2", "exit"), Value::object({{"plotRefs", ref("p1", "entry")}}),
       {"order_plot|p1|entry", "order_plot|p2|exit"}},
      {"entry and exit of one node", list({ref("p1", "entry"), ref("p1", "exit")}), Value::map(),
       {"order_plot|p1|entry", "order_plot|p1|exit"}},
      {"absent parts read null", Value::object({{"kind", "order_plot"}}), Value::map(), {"order_plot|null|null"}},
      {"other kinds and values skipped",
       list({plotTemplate("p1"), Value("order_plot"), Value::object({{"kind", "ORDER_PLOT"}})}), Value::map(), {}},
      {"nothing wired", Value(), Value::map(), {}},
  };
  for (const auto& c : cases) {
    // The deep copy keeps what attaching adds out of the case table. A null extra is passed as it
    // is, to show that a map is created for it.
    const Value extra = c.extra.isMap() ? c.extra.deepCopy() : c.extra;
    Value intent = Value::object({{"id", "i1"}, {"extra", extra}});
    const Value out = Plots::attachOrderPlotRefsToIntent(Value::object({{"plot", c.plot}}), intent);
    // The caller's own intent comes back, so code holding either handle sees the attached
    // references.
    EXPECT_TRUE(out.sameRef(intent)) << c.name;
    EXPECT_EQ(identities(out.value("extra").value("plotRefs")),
              c.want.isEmpty() ? identities(extra.value("plotRefs")) : c.want)
        << c.name;
  }
}

// Several intents may hold one extra map. Attaching must give the intent an extra of its own, with
// the old entries carried over, or p1 would also appear on every other holder.
TEST(RuntimeOrderPlotReferencesTest, AttachLeavesASharedExtraAlone) {
  const Value shared = Value::object({{"side", "BUY"}});
  Value a = Value::object({{"extra", shared}});
  Plots::attachOrderPlotRefsToIntent(Value::object({{"plot", ref("p1", "entry")}}), a);
  EXPECT_FALSE(shared.contains("plotRefs"));
  EXPECT_EQ(a.value("extra").value("side"), Value("BUY"));
}

// Templates follow the order of the references, not of the outputs: p2 before p1 gives p2, p1. A
// reference is dropped when its node has no output, its output holds no template map, or it names
// no node.
TEST(RuntimeOrderPlotReferencesTest, HydrateFillsTemplatesFromThisStepsOutputs) {
  const Value outputs = Value::object({
      {"p1", Value::object({{"plotTemplate", plotTemplate("p1")}})},
      {"p2", Value::object({{"plotTemplate", plotTemplate("p2")}})},
      {"silent", Value::object({{"plotTemplate", "not a map"}})},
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
      {"no references removes stale templates", Value(), {}},
  };
  for (const auto& c : cases) {
    // The stale template is there in each case to prove that hydration replaces the earlier list
    // and does not add to it.
    const Value extra = Value::object({{"plotRefs", c.refs}, {"plotTemplates", list({plotTemplate("stale")})}});
    const Value intent = Value::object({{"extra", extra}});
    const Value out = Plots::hydrateOrderPlotTemplates(intent, outputs);
    EXPECT_EQ(templateNodes(out), c.want) << c.name;
    // With nothing to store, the key itself must go; an empty list would pass the check above but
    // fail here.
    EXPECT_EQ(out.value("extra").contains("plotTemplates"), !c.want.isEmpty()) << c.name;
    EXPECT_FALSE(out.sameRef(intent)) << c.name;
    EXPECT_EQ(templateNodes(intent), QStringList{"stale"}) << c.name;
  }
}

// Infinity is used because JSON has no number for it, so a copy made by writing and parsing text
// would lose it.
TEST(RuntimeOrderPlotReferencesTest, StoredTemplatesAreCopiesThatKeepNonFiniteNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  Value output = Value::object({{"plotTemplate", plotTemplate("p1", Value(inf))}});
  const Value outputs = Value::object({{"p1", output}});
  const Value intent = Value::object({{"extra", Value::object({{"plotRefs", list({ref("p1", "entry")})}})}});
  const Value stored = Plots::hydrateOrderPlotTemplates(intent, outputs);

  // The node's template is changed after hydration; if the stored one shared its map, the size
  // would now read 20 and the check for infinity would fail.
  output.value("plotTemplate").insert("textSize", 20);
  const Value kept = stored.value("extra").value("plotTemplates").at(0);
  EXPECT_TRUE(std::isinf(kept.value("textSize").toDouble()));
}

// Drawing needs an executed status, a time above 0 and a fill price above 0, with NaN refused as
// well. Status text is trimmed and matched without regard to case, so "  live_accepted " draws.
// The list holds three entries, but the text junk is no template, hence 2 as the full count.
TEST(RuntimeOrderPlotReferencesTest, RendersOnlyExecutedIntents) {
  const Value extra =
      Value::object({{"plotTemplates", list({plotTemplate("p1"), Value("junk"), plotTemplate("p2")})}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    qint64 timeMs;
    QString status;
    double price;
    Value extra;
    int want;
  } cases[] = {
      {"filled limit", 1000, "FILLED_LIMIT", 100, extra, 2},
      {"filled", 1000, "FILLED", 100, extra, 2},
      {"live accepted in lower case with blanks", 1000, "  live_accepted ", 100, extra, 2},
      {"unfilled", 1000, "UNFILLED", 100, extra, 0},
      {"pending", 1000, "PENDING", 100, extra, 0},
      {"live skipped", 1000, "LIVE_SKIPPED", 100, extra, 0},
      {"fill price 0", 1000, "FILLED", 0, extra, 0},
      {"fill price NaN", 1000, "FILLED", nan, extra, 0},
      {"time 0", 0, "FILLED", 100, extra, 0},
      {"no templates", 1000, "FILLED", 100, Value::map(), 0},
      {"extra not a map", 1000, "FILLED", 100, Value("x"), 0},
  };
  for (const auto& c : cases) {
    QStringList drawn;
    Plots::renderAttachedOrderPlots(c.timeMs, c.status, c.extra, c.price,
                                    [&](const Value& t) { drawn << t.value("nodeId").toString(); });
    // Comparing names and not just a count also checks that templates reach the callback in list
    // order.
    EXPECT_EQ(drawn, (c.want == 2 ? QStringList{"p1", "p2"} : QStringList{})) << c.name;
  }
}

}  // namespace
}  // namespace kw::runtime
