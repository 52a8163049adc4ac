#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kw {

// A project parameter of a compiled blueprint, which a mount may set.
struct BlueprintExposedParameter {
  QString nodeId;
  QString nodeName;  // the node schema's title
  QString paramKey;
  QString label;
  Value value;  // any JSON value, may be null
  QString nodeSchemaId;
  QString type;  // member name of the parameter's BlueprintParamType
  Value defaultValue;
  QString description;
  QStringList options;  // choices of a select parameter
  Value min;  // integer, real or null
  Value max;

  // "nodeId", "nodeName", "nodeSchemaId", "paramKey", "label", "type",
  // "value", "defaultValue", "description", "options", then "min" and "max"
  // only when not null.
  Value toJson() const;
  // Throws kw::Error when "min" or "max" is not a number or "options" is not
  // a list.
  static BlueprintExposedParameter fromJson(const Value& object);
  // What fromJson(toJson()) gives, with no JSON between.
  BlueprintExposedParameter copyForWorker() const;

 private:
  // What reading makes of the members it took, from JSON or from another
  // parameter (copyForWorker): values of its own, "min" and "max" numbers
  // or null (else it throws).
  void normalizeTaken();
};

using BlueprintExposedParameterList = std::vector<BlueprintExposedParameter>;

}  // namespace kw
