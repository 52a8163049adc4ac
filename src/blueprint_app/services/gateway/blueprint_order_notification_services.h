#pragma once
// What the mount host's order notifications reach: the in-app notification
// list and the sound cues, each looked up in the registry at the moment of
// the call. Tests replace both with recording fakes.
#include "services/system/app_notification_service.h"
#include "services/system/audio_service.h"

namespace kw {

class BlueprintOrderNotificationServices {
 public:
  virtual ~BlueprintOrderNotificationServices() = default;

  // Registers the notification service on first use.
  virtual void push(AppNotificationPush notification) const;
  // Silent while no audio service is registered.
  virtual void playCue(AudioCue cue) const;
};

}  // namespace kw
