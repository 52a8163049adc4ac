#pragma once

// What a node type offers: ports, parameters and flags. Schemas, ports and
// parameters are shared immutable objects: the catalog builds them once per
// language and hands out the very same objects to every caller; a
// per-instance schema of a dynamic node type is a new schema that reuses the
// catalog schema's port and parameter objects.
//
// The schemas themselves are written per family with CatalogBuilder
// (blueprint_core/models/catalog/catalog_builder.h, which documents how the
// family files are laid out and the fixed catalog order).

#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kw {

struct BlueprintPortSchema {
  QString key{};    // unique within the node's inputs (or outputs); wires name it
  QString label{};  // in the language the catalog was built in
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;
  BlueprintValueType valueType = BlueprintValueType::any;
  bool multi = false;  // an input that accepts several incoming wires
};

struct BlueprintParamSchema {
  QString key{};  // key of the value in the node instance's params map
  QString label{};
  BlueprintParamType type = BlueprintParamType::number;
  // Integer or real as written in the node table (a `number` parameter keeps
  // the kind of its default), a bool, or a text.
  Value defaultValue{};
  QString description{};
  Value min{};  // integer, real or null
  Value max{};  // integer, real or null
  QStringList options{};  // the values a `select` offers, in order
};

using BlueprintPortSchemaPtr = std::shared_ptr<const BlueprintPortSchema>;
using BlueprintParamSchemaPtr = std::shared_ptr<const BlueprintParamSchema>;
using BlueprintPortSchemaList = std::vector<BlueprintPortSchemaPtr>;
using BlueprintParamSchemaList = std::vector<BlueprintParamSchemaPtr>;

struct BlueprintNodeSchema {
  QString id;     // "<family>.<name>", unique in the catalog
  QString title;  // a literal, the same in every language
  BlueprintNodeCategory category = BlueprintNodeCategory::market;
  QString description;
  BlueprintPortSchemaList inputs;
  BlueprintPortSchemaList outputs;
  BlueprintParamSchemaList params;
  bool isEventSource = false;
  bool isRiskNode = false;

  // First port whose key equals the given text exactly, or null.
  BlueprintPortSchemaPtr inputByKey(const QString& key) const;
  BlueprintPortSchemaPtr outputByKey(const QString& key) const;
};

using BlueprintNodeSchemaPtr = std::shared_ptr<const BlueprintNodeSchema>;
using BlueprintNodeSchemaList = std::vector<BlueprintNodeSchemaPtr>;

// Display text of a stored select option ("limit" of `orderType` shows as
// "Limit"); literals, the same in every language.
QString formatBlueprintSelectOptionLabel(const QString& value, const BlueprintParamSchema& param);

}  // namespace kw
