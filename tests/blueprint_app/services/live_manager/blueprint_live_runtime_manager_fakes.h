#pragma once
// Stand-ins the live runtime manager's tests share: no order service, a
// login the test sets, recorded notifications, a blueprint buying on each
// bar and the trend template as a real blueprint.
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_services.h"
#include "blueprint_app/services/gateway/blueprint_order_notification_services.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <optional>
#include <vector>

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

// The notification list and the sound cues, recorded.
class RecordingNotifications final : public BlueprintOrderNotificationServices {
 public:
  mutable QStringList titles;
  mutable std::vector<AudioCue> cues;
  void push(AppNotificationPush notification) const override { titles << notification.title; }
  void playCue(AudioCue cue) const override { cues.push_back(cue); }
};

inline BlueprintDocumentPtr templateDocument(const char* id) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (entry.id == QLatin1String(id)) return entry.build();
  }
  return nullptr;
}
// A market buy on the first step of each 15-minute bar, behind a kill switch
// that never refuses.
inline BlueprintDocumentPtr buyOnEveryBar() {
  return document({node("bar", "event.on_bar", js(R"({"timeframe":"15m"})")),
                   node("buy", "order.place_market", js(R"({"side":"buy","qty":200})")),
                   node("guard", "risk.kill_switch", js(R"({"enabled":false})"))},
                  {eventWire("e1", "bar", "out", "buy"), wire("g1", "guard", "intent", "buy", "riskInputs")},
                  js(R"({"execution":{"marketType":"futures"}})"));
}

inline BlueprintDocumentPtr trendTemplate() { return templateDocument("tpl_simple_trend_trading"); }

}  // namespace kw::test
