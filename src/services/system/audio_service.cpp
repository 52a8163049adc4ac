#include "services/system/audio_service.h"

namespace kw {

AudioService::AudioService()
    : cues_{{AudioCue::loginSuccess, QStringLiteral("sounds/login.wav")},
            {AudioCue::openPosition, QStringLiteral("sounds/open.wav")},
            {AudioCue::error, QStringLiteral("sounds/error.wav")},
            {AudioCue::closePosition, QStringLiteral("sounds/closing_positions.wav")},
            {AudioCue::info, QStringLiteral("sounds/info.wav")}} {}

QCoro::Task<AudioService*> AudioService::init() {
  // No decoder or audio sink yet: the cues cannot be preloaded.
  soundsAvailable_ = false;
  co_return this;
}

void AudioService::playError() {
  // No audio sink yet: nothing to play the cue on.
}

void AudioService::playLoginSuccess() {}

void AudioService::playOpenPosition() {}

void AudioService::playClosePosition() {}

}  // namespace kw
