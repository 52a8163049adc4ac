#pragma once

#include "services/system/audio_cue_backend.h"
#include "services/system/audio_playback_engine.h"

#include <map>
#include <optional>

namespace kw {

// Plays the cues on the playback engine: one cached source per asset and at
// most one voice, a new cue cutting the previous one off.
class NativeAudioCueBackend final : public AudioCueBackend {
 public:
  explicit NativeAudioCueBackend(AudioPlaybackEngine& engine);

  QCoro::Task<void> init(QStringList assetPaths) override;
  QCoro::Task<void> playAsset(QString assetPath, double volume) override;
  QCoro::Task<void> dispose() override;

  // "sounds/open.wav" is the asset "assets/sounds/open.wav".
  static QString normalizeAssetKey(const QString& path);

 private:
  // A cached source or a fresh load; only a loaded source is cached, so a
  // failed one is tried again at its next play.
  QCoro::Task<AudioPlaybackEngine::SourceId> loadSource(QString path);

  AudioPlaybackEngine& engine_;
  std::map<QString, AudioPlaybackEngine::SourceId> sources_;
  std::optional<AudioPlaybackEngine::VoiceId> lastVoice_;
};

}  // namespace kw
