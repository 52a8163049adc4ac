/*
 * Passes order notifications to the in-app list and sound cues to the audio service, resolving
 * each per call.
 */
#include "blueprint_app/services/gateway/blueprint_order_notification_services.h"

#include "foundation/service_registry.h"

namespace kw {

void BlueprintOrderNotificationServices::push(AppNotificationPush notification) const {
  AppNotificationService::to().push(std::move(notification));
}

void BlueprintOrderNotificationServices::playCue(AudioCue cue) const {
  // Without an audio service the cue is lost, not kept for later.
  AudioService* audio = tryFind<AudioService>();
  if (!audio) return;
  switch (cue) {
    case AudioCue::openPosition: audio->playOpenPosition(); break;
    case AudioCue::closePosition: audio->playClosePosition(); break;
    case AudioCue::error: audio->playError(); break;
    case AudioCue::loginSuccess:
    case AudioCue::info: break;  // no order plays these
  }
}

}  // namespace kw
