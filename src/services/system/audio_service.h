#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "services/system/audio_cue_backend.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>

namespace kw {

enum class AudioCue { loginSuccess, openPosition, error, closePosition, info };

// The sound cues of trading events. Callers fire a cue and never wait for it
// or hear of its failure; a cue repeated within 350 ms is dropped, and a new
// cue cuts off the one still sounding. Without audio output it stays silent.
class AudioService : public Service {
 public:
  static constexpr qint64 kDebounceMs = 350;

  explicit AudioService(std::unique_ptr<AudioCueBackend> backend = createAudioCueBackend());

  static AudioService& to() { return find<AudioService>(); }

  // Preloads every cue. Never fails; without audio output the service ends
  // unavailable. Completes with the service.
  virtual QCoro::Task<AudioService*> init();

  // Plays a cue unless the same cue played less than 350 ms ago.
  void playCue(AudioCue cue);
  // Plays one asset when sound is on and available; failures are dropped.
  QCoro::Task<void> playAsset(QString path);

  // The error cue: a failure, and an error or warning alert as it opens.
  virtual void playError();
  // A login with an exchange account succeeded.
  virtual void playLoginSuccess();
  // An order, take profit, stop loss or new price took effect.
  virtual void playOpenPosition();
  // A position closed or shrank.
  virtual void playClosePosition();

  // Releases the sounds; no cue plays after it.
  void onClose() override;

  ObservableValue<bool>& enabled() { return enabled_; }
  bool available() const { return available_; }
  const std::map<AudioCue, QString>& cueAssets() const { return cueAssets_; }
  const std::map<AudioCue, qint64>& lastPlayedAt() const { return lastPlayedAt_; }

 private:
  ObservableValue<bool> enabled_{true};
  bool available_ = true;
  std::map<AudioCue, QString> cueAssets_;
  std::map<AudioCue, qint64> lastPlayedAt_;
  // Shared with the plays in flight, which may outlast the service.
  std::shared_ptr<AudioCueBackend> backend_;
};

}  // namespace kw
