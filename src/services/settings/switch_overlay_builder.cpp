#include "services/settings/switch_overlay_builder.h"

#include "foundation/installed_hook.h"

namespace kw {
namespace {

using Hook = InstalledHook<SwitchOverlayBuilder, SwitchOverlayBuilder::Builder>;

}  // namespace

void SwitchOverlayBuilder::install(Builder builder) { Hook::install(std::move(builder)); }

bool SwitchOverlayBuilder::installed() { return static_cast<bool>(Hook::current()); }

QObject* SwitchOverlayBuilder::build(SwitchOverlayKind kind, const QString& label) {
  const Builder builder = Hook::current();  // a builder may replace itself
  return builder ? builder(kind, label) : nullptr;
}

}  // namespace kw
