#include "common/services/switching/switch_overlay_builder.h"

namespace kw {
namespace {

SwitchOverlayBuilder::Builder& installedBuilder() {
  static SwitchOverlayBuilder::Builder builder;
  return builder;
}

}  // namespace

void SwitchOverlayBuilder::install(Builder builder) { installedBuilder() = std::move(builder); }

bool SwitchOverlayBuilder::installed() { return static_cast<bool>(installedBuilder()); }

QObject* SwitchOverlayBuilder::build(SwitchOverlayKind kind, const QString& label) {
  const Builder builder = installedBuilder();  // a builder may replace itself
  return builder ? builder(kind, label) : nullptr;
}

}  // namespace kw
