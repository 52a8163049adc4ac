#include "services/system/native_audio_cue_backend.h"

#include "services/system/qt_audio_playback_engine.h"

#include <utility>

namespace kw {

std::unique_ptr<AudioCueBackend> createAudioCueBackend() {
  return std::make_unique<NativeAudioCueBackend>(QtAudioPlaybackEngine::instance());
}

NativeAudioCueBackend::NativeAudioCueBackend(AudioPlaybackEngine& engine) : engine_(engine) {}

QString NativeAudioCueBackend::normalizeAssetKey(const QString& path) {
  static const QString prefix = QStringLiteral("assets/");
  return path.startsWith(prefix) ? path : prefix + path;
}

QCoro::Task<void> NativeAudioCueBackend::init(QStringList assetPaths) {
  if (!engine_.isInitialized()) engine_.initialize();
  for (const QString& path : assetPaths) {
    try {
      auto load = loadSource(path);
      co_await std::move(load);
    } catch (...) {
      // That cue stays silent; its next play loads it again.
    }
  }
}

QCoro::Task<AudioPlaybackEngine::SourceId> NativeAudioCueBackend::loadSource(QString path) {
  if (auto cached = sources_.find(path); cached != sources_.end()) {
    const AudioPlaybackEngine::SourceId source = cached->second;
    co_return source;
  }
  auto load = engine_.loadAsset(normalizeAssetKey(path));
  const AudioPlaybackEngine::SourceId source = co_await std::move(load);
  sources_[path] = source;
  co_return source;
}

QCoro::Task<void> NativeAudioCueBackend::playAsset(QString assetPath, double volume) {
  auto load = loadSource(std::move(assetPath));
  const AudioPlaybackEngine::SourceId source = co_await std::move(load);
  if (lastVoice_ && engine_.isValidVoice(*lastVoice_)) engine_.stop(*lastVoice_);
  lastVoice_ = engine_.play(source, volume);
}

QCoro::Task<void> NativeAudioCueBackend::dispose() {
  const std::optional<AudioPlaybackEngine::VoiceId> voice = std::exchange(lastVoice_, std::nullopt);
  if (engine_.isInitialized()) {
    if (voice && engine_.isValidVoice(*voice)) engine_.stop(*voice);
    engine_.disposeAllSources();
    sources_.clear();
    engine_.shutdown();
  } else {
    sources_.clear();
  }
  co_return;
}

}  // namespace kw
