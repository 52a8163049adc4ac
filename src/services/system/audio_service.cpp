#include "services/system/audio_service.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <stdexcept>
#include <utility>

namespace kw {
namespace {

QCoro::Task<void> disposeDetached(std::shared_ptr<AudioCueBackend> backend) {
  try {
    auto dispose = backend->dispose();
    co_await std::move(dispose);
  } catch (...) {
  }
}

}  // namespace

AudioService::AudioService(std::unique_ptr<AudioCueBackend> backend)
    : cueAssets_{{AudioCue::loginSuccess, QStringLiteral("sounds/login.wav")},
                 {AudioCue::openPosition, QStringLiteral("sounds/open.wav")},
                 {AudioCue::error, QStringLiteral("sounds/error.wav")},
                 {AudioCue::closePosition, QStringLiteral("sounds/closing_positions.wav")},
                 {AudioCue::info, QStringLiteral("sounds/info.wav")}},
      backend_(std::move(backend)) {}

QCoro::Task<AudioService*> AudioService::init() {
  // Preloaded in the order of the cue table.
  QStringList paths;
  for (AudioCue cue : {AudioCue::loginSuccess, AudioCue::openPosition, AudioCue::error, AudioCue::closePosition,
                       AudioCue::info}) {
    paths << cueAssets_.at(cue);
  }
  const std::shared_ptr<AudioCueBackend> backend = backend_;
  try {
    if (!backend) throw std::runtime_error("the sounds were released");
    auto preload = backend->init(std::move(paths));
    co_await std::move(preload);
    available_ = true;
  } catch (...) {
    available_ = false;
    debugPrint(QStringLiteral("[audio] the sound cues stay silent: ") + describeException(std::current_exception()));
  }
  co_return this;
}

void AudioService::playCue(AudioCue cue) {
  const auto asset = cueAssets_.find(cue);
  if (asset == cueAssets_.end()) return;
  const qint64 now = monotonicClock().nowMs();
  if (const auto last = lastPlayedAt_.find(cue); last != lastPlayedAt_.end() && now - last->second < kDebounceMs) {
    return;
  }
  lastPlayedAt_[cue] = now;
  spawn(playAsset(asset->second));
}

QCoro::Task<void> AudioService::playAsset(QString path) {
  if (!enabled_.current() || !available_ || !backend_) co_return;
  // The play keeps the backend alive, not the service: it never touches the
  // service after its await.
  const std::shared_ptr<AudioCueBackend> backend = backend_;
  try {
    auto play = backend->playAsset(std::move(path), 1.0);
    co_await std::move(play);
  } catch (...) {
    // A cue that cannot sound is not the caller's concern.
  }
}

void AudioService::playError() { playCue(AudioCue::error); }

void AudioService::playLoginSuccess() { playCue(AudioCue::loginSuccess); }

void AudioService::playOpenPosition() { playCue(AudioCue::openPosition); }

void AudioService::playClosePosition() { playCue(AudioCue::closePosition); }

void AudioService::onClose() {
  if (std::shared_ptr<AudioCueBackend> backend = std::exchange(backend_, nullptr)) spawn(disposeDetached(backend));
}

}  // namespace kw
