#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QString>

namespace kw {

enum class BlueprintRuntimeSessionStatus { idle, stopped };

template <>
struct BlueprintEnumInfo<BlueprintRuntimeSessionStatus> {
  static constexpr std::u16string_view typeName = u"BlueprintRuntimeSessionStatus";
  static constexpr std::array<std::u16string_view, 2> names{u"idle", u"stopped"};
};

// The editor's runtime session as one value. Nothing starts a session yet,
// so every field but the status stays empty.
struct BlueprintRuntimeSessionSnapshot {
  QString blueprintId;
  QString blueprintName;
  BlueprintRuntimeSessionStatus status = BlueprintRuntimeSessionStatus::idle;
  qint64 startedAtMs = 0;
  QString message;

  static BlueprintRuntimeSessionSnapshot idle() { return {}; }
  friend bool operator==(const BlueprintRuntimeSessionSnapshot&, const BlueprintRuntimeSessionSnapshot&) = default;
};

// Owned by the blueprint editor's controller for its lifetime.
class BlueprintRuntimeSessionService : public Service {
 public:
  const BlueprintRuntimeSessionSnapshot& snapshot() const { return snapshot_.current(); }
  ObservableValue<BlueprintRuntimeSessionSnapshot>& snapshotValue() { return snapshot_; }

  void resetSession();
  // An idle session has nothing to stop and stays as it is.
  void stopSession();

 private:
  ObservableValue<BlueprintRuntimeSessionSnapshot> snapshot_{BlueprintRuntimeSessionSnapshot::idle()};
};

}  // namespace kw
