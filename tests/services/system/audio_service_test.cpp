#include "services/system/audio_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/system/native_audio_cue_backend.h"
#include "services/system/qt_audio_playback_engine.h"
#include "support/await_sync.h"
#include "support/held_answers.h"

#include <QMediaDevices>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace kw {
namespace {

// A playback engine that notes what it is asked. Voices sound until they
// are stopped or the test ends them; loads can fail at once or, held,
// later.
class FakeAudioEngine final : public AudioPlaybackEngine, public test::HeldAnswers {
 public:
  bool initialized = false;
  bool failsToStart = false;
  bool playFails = false;
  std::set<QString> missing;  // keys whose load fails
  QStringList loads;           // every load asked for, by key
  QStringList played;          // the key of every voice started
  std::vector<VoiceId> stopped;
  std::set<VoiceId> ended;
  int disposals = 0;
  int shutdowns = 0;

  bool isInitialized() const override { return initialized; }
  void initialize() override {
    if (failsToStart) throw std::runtime_error("no audio output device");
    initialized = true;
  }
  QCoro::Task<SourceId> loadAsset(QString key) override {
    loads << key;
    co_await gate();
    if (missing.contains(key)) throw std::runtime_error("no sound asset");
    keys_.push_back(key);
    const SourceId id = SourceId(keys_.size());
    co_return id;
  }
  VoiceId play(SourceId source, double volume) override {
    EXPECT_EQ(volume, 1.0);
    if (playFails) throw std::runtime_error("the output went away");
    played << keys_.at(source - 1);
    return played.size();
  }
  bool isValidVoice(VoiceId voice) const override {
    return voice >= 1 && voice <= VoiceId(played.size()) && !ended.contains(voice) &&
           std::find(stopped.begin(), stopped.end(), voice) == stopped.end();
  }
  void stop(VoiceId voice) override { stopped.push_back(voice); }
  void disposeAllSources() override { ++disposals; }
  void shutdown() override {
    ++shutdowns;
    initialized = false;
  }

 private:
  QStringList keys_;
};

const QStringList kTableKeys{"assets/sounds/login.wav", "assets/sounds/open.wav", "assets/sounds/error.wav",
                             "assets/sounds/closing_positions.wav", "assets/sounds/info.wav"};

class AudioServiceTest : public ::testing::Test {
 protected:
  AudioServiceTest() : service(std::make_unique<NativeAudioCueBackend>(engine)) {
    setMonotonicClock(&time);
    setZoneErrorHandler([this](std::exception_ptr, const QString&) { ++escapedErrors; });
  }
  ~AudioServiceTest() override {
    setZoneErrorHandler({});
    setMonotonicClock(nullptr);
  }
  void init() { ASSERT_EQ(test::awaitSync(service.init()), &service); }

  ManualScheduler time;
  FakeAudioEngine engine;
  AudioService service;
  int escapedErrors = 0;
};

TEST_F(AudioServiceTest, InitPreloadsTheCueTableInOrderAndSkipsAnAssetThatFails) {
  engine.missing = {"assets/sounds/error.wav"};
  init();
  EXPECT_TRUE(engine.initialized);
  EXPECT_EQ(engine.loads, kTableKeys);
  EXPECT_TRUE(service.available());

  // Loaded sources start without a new load; the one that failed is tried
  // again at its play.
  service.playOpenPosition();
  service.playError();
  EXPECT_EQ(engine.loads, kTableKeys + QStringList{"assets/sounds/error.wav"});
  EXPECT_EQ(engine.played, QStringList{"assets/sounds/open.wav"});
  engine.missing.clear();
  time.advance(AudioService::kDebounceMs);
  service.playError();
  EXPECT_EQ(engine.played, (QStringList{"assets/sounds/open.wav", "assets/sounds/error.wav"}));
  EXPECT_EQ(escapedErrors, 0);
}

TEST(NativeAudioCueBackendTest, AssetKeysLiveUnderAssets) {
  EXPECT_EQ(NativeAudioCueBackend::normalizeAssetKey("sounds/open.wav"), "assets/sounds/open.wav");
  EXPECT_EQ(NativeAudioCueBackend::normalizeAssetKey("assets/sounds/open.wav"), "assets/sounds/open.wav");
  EXPECT_EQ(NativeAudioCueBackend::normalizeAssetKey("x/assets/a.wav"), "assets/x/assets/a.wav");
}

TEST_F(AudioServiceTest, EachEntryPointPlaysItsOwnAsset) {
  init();
  const std::pair<void (AudioService::*)(), const char*> rows[] = {
      {&AudioService::playLoginSuccess, "assets/sounds/login.wav"},
      {&AudioService::playOpenPosition, "assets/sounds/open.wav"},
      {&AudioService::playError, "assets/sounds/error.wav"},
      {&AudioService::playClosePosition, "assets/sounds/closing_positions.wav"},
  };
  for (const auto& [entry, key] : rows) {
    (service.*entry)();
    EXPECT_EQ(engine.played.back(), QString::fromLatin1(key));
  }
  EXPECT_EQ(engine.played.size(), 4);
}

struct DebounceCase {
  const char* name;
  AudioCue second;
  qint64 gapMs;
  bool secondSounds;
};

class AudioServiceDebounceTest : public AudioServiceTest, public ::testing::WithParamInterface<DebounceCase> {};

// The first cue is an error; each row asks for a second cue after a gap.
TEST_P(AudioServiceDebounceTest, ACueWithinItsWindowIsDroppedAndANewOneCutsTheLastOff) {
  const DebounceCase& c = GetParam();
  init();
  service.playCue(AudioCue::error);
  time.advance(c.gapMs);
  service.playCue(c.second);
  ASSERT_EQ(engine.played.size(), c.secondSounds ? 2 : 1);
  if (c.secondSounds) {
    EXPECT_EQ(engine.stopped, std::vector<AudioPlaybackEngine::VoiceId>{1});  // one voice at a time
  } else {
    EXPECT_TRUE(engine.stopped.empty());
  }
  EXPECT_EQ(service.lastPlayedAt().at(c.second), c.secondSounds ? time.nowMs() : time.nowMs() - c.gapMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioServiceDebounceTest,
                         ::testing::Values(DebounceCase{"SameCue200msLater", AudioCue::error, 200, false},
                                           DebounceCase{"SameCue349msLater", AudioCue::error, 349, false},
                                           DebounceCase{"SameCue350msLater", AudioCue::error, 350, true},
                                           DebounceCase{"OtherCue50msLater", AudioCue::openPosition, 50, true},
                                           DebounceCase{"OtherCueAtOnce", AudioCue::closePosition, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceTest, AVoiceThatEndedIsNotStoppedAgain) {
  init();
  service.playError();
  engine.ended.insert(1);
  service.playOpenPosition();
  EXPECT_TRUE(engine.stopped.empty());
  EXPECT_EQ(engine.played.size(), 2);
}

TEST_F(AudioServiceTest, AnEngineThatCannotStartLeavesEveryCueSilentWithItsTimeKept) {
  engine.failsToStart = true;
  CapturedDiagnostics printed;
  init();
  EXPECT_FALSE(service.available());
  EXPECT_EQ(printed.lines(), QStringList{"[audio] the sound cues stay silent: no audio output device"});
  EXPECT_TRUE(engine.loads.isEmpty());
  service.playError();
  service.playLoginSuccess();
  EXPECT_TRUE(engine.loads.isEmpty());
  EXPECT_TRUE(engine.played.isEmpty());
  EXPECT_EQ(service.lastPlayedAt().at(AudioCue::error), time.nowMs());
  EXPECT_EQ(service.lastPlayedAt().at(AudioCue::loginSuccess), time.nowMs());
  EXPECT_EQ(escapedErrors, 0);
}

TEST_F(AudioServiceTest, SoundOffPlaysNothingButStillHoldsTheCueBack) {
  init();
  service.enabled().set(false);
  service.playError();
  service.enabled().set(true);
  time.advance(100);
  service.playError();  // within the window of the silent one
  EXPECT_TRUE(engine.played.isEmpty());
  time.advance(AudioService::kDebounceMs);
  service.playError();
  EXPECT_EQ(engine.played.size(), 1);
}

TEST_F(AudioServiceTest, FailuresAtOnceAndLaterNeverReachTheCaller) {
  engine.missing = {"assets/sounds/info.wav"};
  init();
  engine.playFails = true;
  service.playError();  // the engine refuses at once
  engine.playFails = false;
  engine.hold = true;
  auto later = service.playAsset("sounds/info.wav");  // loads again, held
  ASSERT_EQ(engine.heldCount(), 1u);
  engine.release();  // and now fails
  EXPECT_NO_THROW(test::awaitSync(std::move(later)));
  EXPECT_TRUE(engine.played.isEmpty());
  EXPECT_EQ(escapedErrors, 0);
}

TEST_F(AudioServiceTest, CloseStopsTheVoiceReleasesTheSoundsAndSilencesLaterCues) {
  init();
  service.playError();
  service.onClose();
  EXPECT_EQ(engine.stopped, std::vector<AudioPlaybackEngine::VoiceId>{1});
  EXPECT_EQ(engine.disposals, 1);
  EXPECT_EQ(engine.shutdowns, 1);
  time.advance(AudioService::kDebounceMs);
  service.playError();
  service.playOpenPosition();
  EXPECT_EQ(engine.played.size(), 1);
}

TEST_F(AudioServiceTest, APlayInFlightOutlivesItsService) {
  FakeAudioEngine held;
  auto doomed = std::make_unique<AudioService>(std::make_unique<NativeAudioCueBackend>(held));
  held.hold = true;
  doomed->playClosePosition();  // not preloaded: its load is held
  ASSERT_EQ(held.heldCount(), 1u);
  doomed.reset();
  held.release();
  EXPECT_EQ(held.played, QStringList{"assets/sounds/closing_positions.wav"});
}

// The platform engine either plays the bundled cues or, with no audio
// output (headless CI), leaves the service honestly unavailable.
TEST(AudioServicePlatformTest, LoadsTheFiveCuesOrReportsNoAudioOutput) {
  AudioService service;
  test::awaitSync(service.init());
  const bool hasOutput = !QMediaDevices::defaultAudioOutput().isNull();
  EXPECT_EQ(service.available(), hasOutput);
  if (hasOutput) {
    QtAudioPlaybackEngine& engine = QtAudioPlaybackEngine::instance();
    AudioPlaybackEngine::SourceId source = 0;
    for (const QString& key : kTableKeys) {
      ASSERT_NO_THROW(source = test::awaitSync(engine.loadAsset(key))) << key.toStdString();
    }
    const AudioPlaybackEngine::VoiceId voice = engine.play(source, 1.0);
    EXPECT_TRUE(engine.isValidVoice(voice));
    engine.stop(voice);
    EXPECT_FALSE(engine.isValidVoice(voice));
  }
  service.onClose();
}

}  // namespace
}  // namespace kw
