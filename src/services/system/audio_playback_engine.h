#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

namespace kw {

// The platform's sound playback as the cue backend drives it: one engine per
// process, sources loaded from the application's assets and voices playing
// them. Handles are the engine's own numbers; zero is never one.
class AudioPlaybackEngine {
 public:
  using SourceId = quint64;
  using VoiceId = quint64;

  virtual ~AudioPlaybackEngine() = default;

  virtual bool isInitialized() const = 0;
  // Fails when no audio output can be opened.
  virtual void initialize() = 0;
  // Loads an asset by its key ("assets/sounds/open.wav"); fails when it is
  // missing or cannot be decoded.
  virtual QCoro::Task<SourceId> loadAsset(QString key) = 0;
  // Starts a voice of a loaded source; fails when it cannot play.
  virtual VoiceId play(SourceId source, double volume) = 0;
  // Whether the voice still sounds.
  virtual bool isValidVoice(VoiceId voice) const = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual void disposeAllSources() = 0;
  virtual void shutdown() = 0;
};

}  // namespace kw
