#pragma once
// One message of a step: "INFO", "WARN" or "ERROR" and its finished text.
#include "foundation/value.h"
#include <QString>

namespace kw::runtime {

struct BlueprintRuntimeDiagnostic {
  QString level;
  QString message;

  static BlueprintRuntimeDiagnostic info(QString message) { return {QStringLiteral("INFO"), std::move(message)}; }
  static BlueprintRuntimeDiagnostic warn(QString message) { return {QStringLiteral("WARN"), std::move(message)}; }
  static BlueprintRuntimeDiagnostic error(QString message) { return {QStringLiteral("ERROR"), std::move(message)}; }

  Value toJson() const;
  static BlueprintRuntimeDiagnostic fromJson(const Value& object);
  bool operator==(const BlueprintRuntimeDiagnostic&) const = default;
};

}  // namespace kw::runtime
