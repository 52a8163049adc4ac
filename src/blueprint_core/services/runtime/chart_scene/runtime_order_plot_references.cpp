#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"

#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

const QString kKind = QStringLiteral("kind");
const QString kNodeId = QStringLiteral("nodeId");
const QString kTemplateType = QStringLiteral("templateType");
const QString kExtra = QStringLiteral("extra");
const QString kPlotRefs = QStringLiteral("plotRefs");
const QString kPlotTemplates = QStringLiteral("plotTemplates");
const QString kPlotTemplate = QStringLiteral("plotTemplate");

// Each map of `value` (a list's elements, else the value itself) whose
// "kind" is `kind`, in order, handed to `visit` in place.
template <class Visit>
void eachOfKind(const Value& value, const QString& kind, Visit&& visit) {
  static const Key kKindKey{kKind};
  const auto take = [&](const Value& element) {
    if (element.isMap() && valueText(element.get(kKindKey)) == kind) visit(element);
  };
  if (value.isList()) {
    for (const Value& element : value.asList()) take(element);
  } else {
    take(value);
  }
}

Value extractKind(const Value& value, const QString& kind) {
  Value found = Value::list();
  eachOfKind(value, kind, [&](const Value& element) { found.append(element.deepCopy()); });
  return found;
}

QString identityPart(const Value& value) { return value.isNull() ? QStringLiteral("null") : valueText(value); }

// The intent's extra as a map of its own: a copy of a map, else a new one.
Value ownExtra(const Value& intent) {
  static const Key kExtraKey{kExtra};
  const Value& extra = intent.get(kExtraKey);
  return extra.isMap() ? extra.shallowCopy() : Value::map();
}

}  // namespace

Value RuntimeOrderPlotReferences::extractOrderPlotRefs(const Value& value) {
  return extractKind(value, QStringLiteral("order_plot"));
}

Value RuntimeOrderPlotReferences::extractOrderPlotTemplates(const Value& value) {
  return extractKind(value, QStringLiteral("order_plot_template"));
}

QString RuntimeOrderPlotReferences::referenceIdentity(const Value& reference) {
  return identityPart(reference.value(kKind)) + u'|' + identityPart(reference.value(kNodeId)) + u'|' +
         identityPart(reference.value(kTemplateType));
}

Value RuntimeOrderPlotReferences::attachOrderPlotRefsToIntent(const Value& inputs, Value intent) {
  if (!intent.isMap() || !inputs.isMap()) return intent;
  static const Key kPlot{QStringLiteral("plot")};
  const Value* plot = inputs.find(kPlot);
  if (!plot) return intent;
  const Value added = extractOrderPlotRefs(*plot);
  if (added.size() == 0) return intent;

  // The intent lets go of its extra while the references are written: under
  // copy-on-write a map it still held would be copied at the first write.
  // A map shared with another holder is copied then all the same.
  Value& held = intent.member(kExtra);
  Value extra = held.isMap() ? std::exchange(held, Value()).shallowCopy() : Value::map();
  const Value* own = extra.find(kPlotRefs);
  const Value earlier = own ? extractOrderPlotRefs(*own) : Value::list();
  Value merged = Value::list();
  if (earlier.size() == 0 && added.size() == 1) {
    merged = added;  // one reference: nothing to drop
  } else {
    // A strategy wires a few references: their identities are compared in
    // turn rather than hashed.
    std::vector<QString> seen;
    for (const Value* refs : {&earlier, &added}) {
      for (const Value& ref : refs->asList()) {
        QString identity = referenceIdentity(ref);
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(std::move(identity));
        merged.append(ref);
      }
    }
  }
  extra.insert(kPlotRefs, std::move(merged));
  held = std::move(extra);
  return intent;
}

Value RuntimeOrderPlotReferences::hydratedOrderPlotExtra(const Value& intent, const Value& nodeOutputs) {
  // Asked of every order an intent makes: the constant keys are kept with
  // their hashes, and the references read where they stand.
  static const Key kPlotRefsKey{kPlotRefs};
  static const Key kNodeIdKey{kNodeId};
  static const Key kPlotTemplateKey{kPlotTemplate};
  static const Key kPlotTemplatesKey{kPlotTemplates};
  Value extra = ownExtra(intent);
  Value templates = Value::list();
  eachOfKind(extra.get(kPlotRefsKey), QStringLiteral("order_plot"), [&](const Value& ref) {
    const QString nodeId = valueText(ref.get(kNodeIdKey));
    if (nodeId.isEmpty() || !nodeOutputs.isMap()) return;
    const Value* output = nodeOutputs.find(nodeId);
    if (!output) return;
    const Value& plotTemplate = output->get(kPlotTemplateKey);
    if (plotTemplate.isMap()) templates.append(plotTemplate.deepCopy());
  });
  if (templates.size() > 0) {
    extra.insert(kPlotTemplatesKey, std::move(templates));
  } else if (extra.contains(kPlotTemplatesKey)) {
    extra.remove(kPlotTemplatesKey);
  }
  return extra;
}

Value RuntimeOrderPlotReferences::hydrateOrderPlotTemplates(const Value& intent, const Value& nodeOutputs) {
  if (!intent.isMap()) return intent;
  Value copy = intent.shallowCopy();
  copy.insert(kExtra, hydratedOrderPlotExtra(intent, nodeOutputs));
  return copy;
}

void RuntimeOrderPlotReferences::renderAttachedOrderPlots(qint64 executionTimeMs,
                                                          const BlueprintRuntimeOrderIntent& intent, Value& state,
                                                          double positionQty, double fillPrice,
                                                          const BlueprintRuntimeChartExtension& chart) {
  if (executionTimeMs <= 0 || !(fillPrice > 0.0)) return;
  const QString status = intent.status.trimmed().toUpper();
  if (!status.startsWith(QStringLiteral("FILLED")) && status != QStringLiteral("LIVE_ACCEPTED")) return;
  if (!intent.extra.isMap()) return;
  const Value templates = extractOrderPlotTemplates(intent.extra.value(kPlotTemplates));
  for (const Value& plotTemplate : templates.asList()) {
    chart.renderOrderPlotTemplate(executionTimeMs, intent, state, plotTemplate, positionQty, fillPrice);
  }
}

}  // namespace kw::runtime
