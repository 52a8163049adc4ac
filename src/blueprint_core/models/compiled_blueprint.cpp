/*
 * Turns a compiled plan into JSON and back, and copies it for the worker without that detour.
 * Reading and copying gather the same members in the same order, pass subscriptions and rules
 * through the shared bpjson checks and end in normalizeTaken(), which keeps their results equal. A
 * member added to the plan therefore has to be added to toJson(), fromJson() and copyForWorker()
 * together, or it is lost on one of the paths.
 */
#include "blueprint_core/models/compiled_blueprint.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/compiled_blueprint_json.h"

namespace kw {
namespace {

constexpr const char* kWhere = "compiled blueprint";

}  // namespace

Value CompiledBlueprint::toJson() const {
  ValueList graphList;
  for (const CompiledBlueprintGraph& g : graphs) graphList.push_back(g.toJson());
  ValueList parameters;
  for (const BlueprintExposedParameter& p : exposedParameters) parameters.push_back(p.toJson());
  // A plan with no document writes an empty object, which reads back as an empty document. The
  // subscriptions and rules are deep copies, so a later change to the JSON does not reach the
  // plan.
  return Value::object({{"document", document ? document->toJson() : Value::map()},
                        {"entryGraphId", entryGraphId},
                        {"graphs", Value(std::move(graphList))},
                        {"dataTopoOrder", bpjson::textListValue(dataTopoOrder)},
                        {"eventSubscriptions", eventSubscriptions.deepCopy()},
                        {"riskNodeIds", bpjson::textListValue(riskNodeIds)},
                        {"riskRules", riskRules.deepCopy()},
                        {"exposedParameters", Value(std::move(parameters))}});
}

CompiledBlueprint CompiledBlueprint::fromJson(const Value& object) {
  CompiledBlueprint plan;
  const Value document = object.value(QStringLiteral("document"));
  // Null is let through and handled by normalizeTaken(); another kind that is not an object, such
  // as a list, throws before the other members are read.
  if (!document.isNull() && !document.isMap()) bpjson::throwTypeError(kWhere, QStringLiteral("document"), "an object");
  if (!document.isNull()) plan.document = BlueprintDocument::fromJson(document);
  plan.entryGraphId = bpjson::readText(object, QStringLiteral("entryGraphId"));
  if (const ValueList* list = bpjson::readList(object, QStringLiteral("graphs"), kWhere)) {
    for (const Value& entry : *list) {
      // Entries that are not objects are dropped without an error: a list of an object, the number
      // 5 and an object gives two graphs.
      if (entry.isMap()) plan.graphs.push_back(CompiledBlueprintGraph::fromJson(entry));
    }
  }
  plan.dataTopoOrder = bpjson::readTextList(object, QStringLiteral("dataTopoOrder"), kWhere);
  plan.eventSubscriptions = bpjson::readSubscriptions(object, QStringLiteral("eventSubscriptions"), kWhere);
  plan.riskNodeIds = bpjson::readTextList(object, QStringLiteral("riskNodeIds"), kWhere);
  plan.riskRules = bpjson::readRuleMaps(object, QStringLiteral("riskRules"), kWhere);
  if (const ValueList* list = bpjson::readList(object, QStringLiteral("exposedParameters"), kWhere)) {
    for (const Value& entry : *list) {
      if (entry.isMap()) plan.exposedParameters.push_back(BlueprintExposedParameter::fromJson(entry));
    }
  }
  plan.normalizeTaken();
  return plan;
}

CompiledBlueprint CompiledBlueprint::copyForWorker() const {
  // The subscriptions and the rules are read by the functions reading reads
  // them by, in reading's order, so a wrong kind throws what reading throws.
  CompiledBlueprint plan;
  if (document) plan.document = document->copyForWorker();
  plan.entryGraphId = entryGraphId;
  plan.graphs.reserve(graphs.size());
  for (const CompiledBlueprintGraph& g : graphs) plan.graphs.push_back(g.copyForWorker());
  plan.dataTopoOrder = dataTopoOrder;
  plan.eventSubscriptions = bpjson::subscriptionsOf(eventSubscriptions, QStringLiteral("eventSubscriptions"), kWhere);
  plan.riskNodeIds = riskNodeIds;
  plan.riskRules = bpjson::ruleMapsOf(riskRules, QStringLiteral("riskRules"), kWhere);
  plan.exposedParameters.reserve(exposedParameters.size());
  for (const BlueprintExposedParameter& p : exposedParameters) plan.exposedParameters.push_back(p.copyForWorker());
  plan.normalizeTaken();
  return plan;
}

void CompiledBlueprint::normalizeTaken() {
  // After this a plan that was read or copied has a document, while one built member by member may
  // still hold null, which is why toJson() and copyForWorker() test for it.
  if (!document) document = BlueprintDocument::fromJson(Value::map());
}

}  // namespace kw
