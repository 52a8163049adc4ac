#pragma once

// Carries a strategy's wish for chart markers from an order node to the
// drawing: the references wired into the node's "plot" input ride in its
// intent's `extra` ("plotRefs"), each is filled with a copy of the template
// its chart node output in the same step ("plotTemplates"), and an executed
// intent's templates are handed to the renderer. Bad data is skipped, never
// reported.

#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

class BlueprintRuntimeChartExtension;
struct BlueprintRuntimeOrderIntent;

class RuntimeOrderPlotReferences {
 public:
  // The maps whose "kind" reads "order_plot" (a list contributes each
  // element, any other value itself), each copied.
  static Value extractOrderPlotRefs(const Value& value);
  // The same for "order_plot_template".
  static Value extractOrderPlotTemplates(const Value& value);

  // "<kind>|<nodeId>|<templateType>", an absent part reading "null".
  static QString referenceIdentity(const Value& reference);

  // Merges the references on the input "plot" after those already in the
  // intent's extra "plotRefs", dropping repeated identities, and returns the
  // same intent map. The extra map is replaced by a changed copy, so a map
  // the intent shares with another is never altered.
  static Value attachOrderPlotRefsToIntent(const Value& inputs, Value intent);

  // A copy of the intent whose extra "plotTemplates" holds, in the order of
  // its references, deep copies of the templates the referenced nodes
  // output in this step (`nodeOutputs`: node id -> output map); the key is
  // removed when none resolves. Non-finite numbers in a template survive.
  static Value hydrateOrderPlotTemplates(const Value& intent, const Value& nodeOutputs);
  // That copy's extra alone (a map), for a caller that reads the intent's
  // other fields where they are: the intent map itself is not copied.
  static Value hydratedOrderPlotExtra(const Value& intent, const Value& nodeOutputs);

  // Draws each template of the intent's extra "plotTemplates" through the
  // chart when the intent executed: a positive time and fill price, and a
  // status (trimmed, upper-cased) that begins with "FILLED" or is
  // "LIVE_ACCEPTED".
  static void renderAttachedOrderPlots(qint64 executionTimeMs, const BlueprintRuntimeOrderIntent& intent,
                                       Value& state, double positionQty, double fillPrice,
                                       const BlueprintRuntimeChartExtension& chart);
};

}  // namespace kw::runtime
