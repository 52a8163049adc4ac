/*
 * Converts the result of one execution step to a JSON object and back. Scalars are mapped here,
 * while each order intent, diagnostic and node trace converts itself through its own toJson and
 * fromJson, called by the two list templates. The key names appear once in each direction and must
 * stay equal, or a field silently comes back as its default.
 */
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw::runtime {

namespace {

// Works for a record type with a const toJson(); the order of the records is kept, and no records
// give an empty list.
template <class Record>
Value listJson(const std::vector<Record>& records) {
  ValueList out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(record.toJson());
  return Value(std::move(out));
}

// The counterpart of listJson: `Record` cannot be deduced from the arguments, so callers name it.
template <class Record>
std::vector<Record> listFromJson(const Value& object, const QString& key) {
  std::vector<Record> out;
  for (const auto& element : record_json::readObjectList(object, key)) out.push_back(Record::fromJson(element));
  return out;
}

}  // namespace

Value BlueprintRuntimeExecuteResult::toJson(bool includeRuntimeState) const {
  Value out = Value::object({{QStringLiteral("timeMs"), timeMs},
                             {QStringLiteral("barIndex"), barIndex},
                             {QStringLiteral("trigger"), trigger},
                             {QStringLiteral("orderIntents"), listJson(orderIntents)},
                             {QStringLiteral("estimatedPnlDelta"), estimatedPnlDelta},
                             {QStringLiteral("estimatedDrawdown"), estimatedDrawdown},
                             {QStringLiteral("estimatedWinRate"), estimatedWinRate},
                             {QStringLiteral("diagnostics"), listJson(diagnostics)},
                             {QStringLiteral("nodeTraces"), listJson(nodeTraces)}});
  // The state is added only on request; without it the key is absent rather than null.
  if (includeRuntimeState) out.insert(QStringLiteral("nextRuntimeState"), nextRuntimeState);
  return out;
}

BlueprintRuntimeExecuteResult BlueprintRuntimeExecuteResult::fromJson(const Value& object) {
  using namespace record_json;
  BlueprintRuntimeExecuteResult result;
  result.timeMs = readInt(object, QStringLiteral("timeMs"), 0);
  // The fallback is -1, not 0, because 0 would look like a real first bar.
  result.barIndex = readInt(object, QStringLiteral("barIndex"), -1);
  result.trigger = readText(object, QStringLiteral("trigger"));
  result.orderIntents = listFromJson<BlueprintRuntimeOrderIntent>(object, QStringLiteral("orderIntents"));
  result.estimatedPnlDelta = readReal(object, QStringLiteral("estimatedPnlDelta"));
  result.estimatedDrawdown = readReal(object, QStringLiteral("estimatedDrawdown"));
  result.estimatedWinRate = readReal(object, QStringLiteral("estimatedWinRate"));
  result.diagnostics = listFromJson<BlueprintRuntimeDiagnostic>(object, QStringLiteral("diagnostics"));
  result.nodeTraces = listFromJson<BlueprintRuntimeNodeTrace>(object, QStringLiteral("nodeTraces"));
  // Text written without the state has no such key, so a round trip through it does not bring the
  // state back.
  result.nextRuntimeState = readMap(object, QStringLiteral("nextRuntimeState"));
  return result;
}

}  // namespace kw::runtime
