#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace kw {

// Where the sound cues are played.
class AudioCueBackend {
 public:
  virtual ~AudioCueBackend() = default;

  // Preloads the assets in order; completes when each was tried and fails
  // only when playback cannot start at all.
  virtual QCoro::Task<void> init(QStringList assetPaths) = 0;
  // Completes when the voice has started; fails when the asset cannot be
  // loaded or played.
  virtual QCoro::Task<void> playAsset(QString assetPath, double volume) = 0;
  // Releases every source and the playback itself.
  virtual QCoro::Task<void> dispose() = 0;
};

// The platform backend, bound to the process-wide playback engine.
std::unique_ptr<AudioCueBackend> createAudioCueBackend();

}  // namespace kw
