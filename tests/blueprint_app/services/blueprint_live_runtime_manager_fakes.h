#pragma once
// Stand-ins the live runtime manager's tests share: no order service, a
// login the test sets, and the trend template as a real blueprint.
#include "blueprint_app/services/blueprint_live_runtime_gateway_services.h"
#include "blueprint_app/services/blueprint_mount_binding.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <optional>

namespace kw::test {

class NoOrderServices : public BlueprintLiveRuntimeGatewayServices {
 public:
  bool hasOrderService() const override { return false; }
  ValueList futuresPositions() const override { return {}; }
};

// Paper mounts bind without a login; live ones need `current`.
class ManagerBindingServices : public BlueprintMountBindingServices {
 public:
  std::optional<Value> current;
  std::optional<Value> currentLoggedInAccount() const override { return current; }
  ValueList accounts() const override { return current ? ValueList{*current} : ValueList{}; }
  std::optional<QString> defaultInterval() const override { return QStringLiteral("15m"); }
};

inline BlueprintDocumentPtr templateDocument(const char* id) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (entry.id == QLatin1String(id)) return entry.build();
  }
  return nullptr;
}
inline BlueprintDocumentPtr trendTemplate() { return templateDocument("tpl_simple_trend_trading"); }

}  // namespace kw::test
