#pragma once

// The pieces every built-in template is made of: the graph builder, the
// project parameter entry and the metadata keys the templates share.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "foundation/value.h"

namespace kw::detail {

// Collects a template's nodes and connections in call order. Connections
// are numbered "e_1", "e_2", ... in one sequence for data and event wires.
// Nothing is checked: the compiler validates the finished document.
class TemplateGraphBuilder {
 public:
  // `params` is the node's parameter map; null gives an empty one.
  void addNode(const QString& id, const QString& schemaId, QPointF position, const QString& note,
               const Value& params = {});
  void connectData(const QString& fromNodeId, const QString& fromPortKey, const QString& toNodeId,
                   const QString& toPortKey);
  // Event wires always end at the target's "eventIn".
  void connectEvent(const QString& fromNodeId, const QString& fromPortKey, const QString& toNodeId);

  const BlueprintNodeList& nodes() const { return nodes_; }
  const BlueprintConnectionList& connections() const { return connections_; }

 private:
  void addConnection(BlueprintFlowKind flowKind, const QString& fromNodeId, const QString& fromPortKey,
                     const QString& toNodeId, const QString& toPortKey);

  BlueprintNodeList nodes_;
  BlueprintConnectionList connections_;
  int nextConnectionNumber_ = 1;
};

// One node parameter a template exposes to the user as a project parameter.
struct TemplateParameterSpec {
  QString nodeId{};
  QString nodeName{};
  QString nodeSchemaId{};
  QString paramKey{};
  QString label{};
  QString type{};  // "select", "integer", "number" or "boolType"
  Value value{};   // the default, of the kind the node parameter holds
  QString description{};
  std::optional<Value> min{};
  std::optional<Value> max{};
  QStringList options{};  // the choices of a "select"
};

// The project parameter entry: "id" (node id "::" parameter key), "label",
// "type", "value", "defaultValue", "description", "options", "min" and "max"
// when given, "mapping", then "nodeId", "nodeSchemaId", "nodeName" and
// "paramKey" again at the top level. A new map on every call.
Value gridTemplateParameter(const TemplateParameterSpec& spec);

// What differs between the templates' metadata; every other key has the
// same value in all of them.
struct TemplateMetadataSpec {
  QString templateId{};
  QString description{};
  bool withSymbol = true;  // "symbol": "BTCUSDT"
  ValueList parameters{};  // none: no "customParameters" / "parameterSchema"
  std::vector<BlueprintCanvasGroup> canvasGroups{};
  QStringList unsupportedFeatures{};
};

// Sets the template keys on `metadata` (the template's default metadata)
// in their fixed order; keys already present keep their position.
void setTemplateMetadata(Value& metadata, const TemplateMetadataSpec& spec);

// The template document: id "bp_<buildMs>", version "0.1.0", the builder's
// lists, default graphs.
BlueprintDocumentPtr templateDocument(qint64 buildMs, const QString& name, const TemplateGraphBuilder& builder,
                                      Value metadata);

}  // namespace kw::detail
