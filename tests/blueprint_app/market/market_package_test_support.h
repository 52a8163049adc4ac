#pragma once
// Market packages for the installer's tests: a source package that
// compiles, a protected one with its plan, and variants that must fail.

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/package_test_support.h"
#include "foundation/json_writer.h"

namespace kw::test {

inline BlueprintDocumentPtr marketStrategy(const QString& id, const Value& metadata = {}) {
  BlueprintDocumentPtr base =
      document({node("bar", "event.on_bar"), node("ord", "order.place_market"), node("risk", "risk.kill_switch")},
               {eventWire("e1", "bar", "out", "ord"), wire("w1", "risk", "intent", "ord", "riskInputs")}, metadata);
  BlueprintDocument::Changes changes;
  changes.id = id;
  return base->copyWith(changes);
}

inline QByteArray encodedPackage(const BlueprintDocumentPtr& document, BlueprintFileCodecService::Container container =
                                                                           BlueprintFileCodecService::Container::zip) {
  BlueprintFileCodecService codec(BlueprintNodeCatalog::instance(), std::make_shared<FixedPathDialogs>());
  return codec.encodeDocumentBytes(document, container);
}

inline QByteArray sourcePackage(const QString& id = QStringLiteral("bp_9")) {
  return encodedPackage(marketStrategy(id));
}

inline QByteArray protectedPackage(const QString& id = QStringLiteral("bp_9")) {
  return encodedPackage(marketStrategy(id, Value::object({{"visibility", "protected"}})));
}

// A source package whose document was changed after signing.
inline QByteArray tamperedPackage() {
  ZipEntries entries = entriesOf(sourcePackage());
  QByteArray* blueprint = entryNamed(entries, QStringLiteral("blueprint.json"));
  blueprint->replace("\"Test\"", "\"Evil\"");
  return zipOf(entries);
}

// A bare compiled-only document whose plan names a node type no one knows.
inline QByteArray unknownNodeBundleDocument() {
  const Value exported =
      parseJson(encodedPackage(marketStrategy(QStringLiteral("bp_9"), Value::object({{"visibility", "protected"}})),
                               BlueprintFileCodecService::Container::json));
  Value bundle = exported.value("runtimeBundle");
  ValueList nodes = bundle.value("nodes").asList();
  for (Value& plan : nodes) {
    ValueMap& members = plan.mutableMap();
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (it->second.isString() && it->second.stringRef() == QStringLiteral("event.on_bar")) {
        it.value() = Value(QStringLiteral("nope.unknown_node"));
      }
    }
  }
  bundle.insert(QStringLiteral("nodes"), Value(nodes));
  Value metadata = Value::object({{"sourceAvailable", false}, {"packageType", "runtime"}});
  metadata.insert(QStringLiteral("runtimeBundle"), bundle);
  BlueprintDocument::Changes changes;
  changes.metadata = metadata;
  changes.nodes = BlueprintNodeList{};
  changes.connections = BlueprintConnectionList{};
  return json::write(marketStrategy(QStringLiteral("bp_9"))->copyWith(changes)->toJson());
}

}  // namespace kw::test
