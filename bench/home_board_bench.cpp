// The home board's cost as a user meets it, against the loopback Binance,
// each beside the main page with an empty board in the same run:
// - BM_HomeBoardMemory: resident memory with the empty board, then one and
//   four panels on live one-minute candles (500 each, pushes arriving).
//   Aim: at most 75 MB with four panels; the cost per panel printed.
// - BM_HomeFirstFrame/panels:<n>: from building the root (MyApp in the
//   main view) to the home page's first paint, with n default panels.
//   The panels open after that frame, so it never waits for their
//   history; their own first paint and their loaded history are counters.
//   Aim: under 500 ms with the terminal's start-up (the process runs below).
// - BM_KweltProcessFirstFrame/panels:<n>: the terminal's executable from
//   process start to the line it prints after its first frame, with its
//   four default panels on the imitation or with an empty board (the
//   stored chart lists emptied). Aim: under 500 ms. The line comes from a
//   call queued by the paint, behind the panels' opening that the home
//   page posted when shown: with panels it counts their making too.
// - BM_HomeTabSwitch/panels:<n>: from another tab back to the home tab
//   with n loaded panels, to the home page's first paint. Aim: under 50 ms.
// - BM_HomeBoardUiCpu/panels:<n>: CPU time of the UI thread over a fixed
//   number of pushes (each panel ten a second on one-minute candles), the
//   empty board idling over the same wall time with the event loop running.
//   The imitation sends from the same thread; its sends are counted apart
//   and taken out.
// Each prints one line with the median and p99 where there are samples and
// whether its aim is met. Time is real here: sockets and the hub's
// flushes run on their own.
#include "home_board_rig.h"

#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/main_page.h"
#include "support/loopback.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kw;
using bench::HomeBoardRig;

constexpr double kMb = 1024.0 * 1024.0;
constexpr int kPushEveryMs = 100;  // ten a second per panel
constexpr int kCpuRounds = 100;    // ten seconds
constexpr int kMemoryRounds = 20;

// The run's figures: median and p99 of samples, in their unit.
struct Samples {
  std::vector<double> values;
  double at(double q) const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5))];
  }
  double median() const { return at(0.5); }
  double p99() const { return at(0.99); }
};

void report(const std::string& what, const std::string& figures, std::optional<bool> aimMet = std::nullopt,
            const std::string& aim = {}) {
  std::string line = "[bench][home] " + what + ": " + figures;
  if (aimMet) line += "; aim " + aim + ": " + (*aimMet ? "met" : "NOT met");
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string fixed(double value, int digits = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Runs the event loop for ms of real time.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct PushRun {
  double wallSeconds = 0;
  double cpuSeconds = 0;   // the UI thread's, sends included
  double sendSeconds = 0;  // the imitation's sends
  int pushes = 0;
};

// rounds of one push to each panel every kPushEveryMs, the loop running
// between them.
PushRun runPushes(HomeBoardRig& rig, int rounds) {
  PushRun run;
  QEventLoop loop;
  QTimer ticker;
  int done = 0;
  qint64 sendNs = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    sendNs += rig.pushRound();
    if (++done == rounds) loop.quit();
  });
  const qint64 cpu0 = bench::threadCpuNs();
  QElapsedTimer wall;
  wall.start();
  ticker.start(kPushEveryMs);
  loop.exec();
  run.cpuSeconds = double(bench::threadCpuNs() - cpu0) / 1e9;
  run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
  run.sendSeconds = double(sendNs) / 1e9;
  run.pushes = rounds * rig.panelCount();
  return run;
}

// The root built and its home page painted; false, the run skipped, if not.
bool showRoot(benchmark::State& state, HomeBoardRig& rig) {
  MainPage* page = rig.buildRoot();
  if (!page) {
    state.SkipWithError("the root holds no main page");
    return false;
  }
  bench::PaintWatch watch(page->tabPage(0));
  if (!bench::runUntilPainted(watch)) {
    state.SkipWithError("the home page was never painted");
    return false;
  }
  return true;
}

bool loaded(benchmark::State& state, HomeBoardRig& rig) {
  if (rig.waitLoaded()) return true;
  state.SkipWithError("the panels did not load their candles from the imitation");
  return false;
}

// ------------------------------------------------------------------ memory

void BM_HomeBoardMemory(benchmark::State& state) {
  for (auto _ : state) {
    HomeBoardRig rig(0);
    if (!showRoot(state, rig)) return;
    runFor(500);
    const qint64 empty = bench::residentBytes();
    rig.openPanels(1, QStringLiteral("1m"));
    if (!loaded(state, rig)) return;
    runPushes(rig, kMemoryRounds);
    const qint64 one = bench::residentBytes();
    rig.openPanels(3, QStringLiteral("1m"));
    if (!loaded(state, rig)) return;
    runPushes(rig, kMemoryRounds);
    const qint64 four = bench::residentBytes();

    const double perPanel = double(four - empty) / 4 / kMb;
    const double marginal = double(four - one) / 3 / kMb;
    state.counters["empty_MB"] = double(empty) / kMb;
    state.counters["one_MB"] = double(one) / kMb;
    state.counters["four_MB"] = double(four) / kMb;
    state.counters["per_panel_MB"] = perPanel;
    state.counters["after_first_MB"] = marginal;
    report("resident memory", "empty board " + fixed(double(empty) / kMb) + " MB, one panel " + fixed(double(one) / kMb) +
                                  " MB, four panels " + fixed(double(four) / kMb) + " MB; per panel " + fixed(perPanel) +
                                  " MB (each after the first " + fixed(marginal) + " MB)",
           double(four) / kMb <= 75, "at most 75 MB with four panels");
  }
}
BENCHMARK(BM_HomeBoardMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- first frame

// Watches every chart panel's paints, wherever and whenever it is made.
class PanelPaints : public QObject {
 public:
  PanelPaints() { qApp->installEventFilter(this); }
  ~PanelPaints() override { qApp->removeEventFilter(this); }
  int painted() const { return int(panels_.size()); }

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() == QEvent::Paint && dynamic_cast<ChartBoardPanel*>(object)) panels_.insert(object);
    return false;
  }

 private:
  QSet<QObject*> panels_;
};

// The number of board panels when the widget is first painted.
class PanelsAtFirstPaint : public QObject {
 public:
  PanelsAtFirstPaint(QWidget* widget, const HomeBoardRig& rig) : rig_(rig) { widget->installEventFilter(this); }
  std::optional<int> panels;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !panels) panels = rig_.panelCount();
    return false;
  }

 private:
  const HomeBoardRig& rig_;
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_HomeFirstFrame(benchmark::State& state) {
  const int panels = int(state.range(0));
  Samples frame, panelFrame, history;
  int panelsInFirstFrame = 0;  // of the last run
  for (auto _ : state) {
    HomeBoardRig rig(panels);
    PanelPaints panelPaints;
    const auto start = std::chrono::steady_clock::now();
    MainPage* page = rig.buildRoot();
    if (!page) {
      state.SkipWithError("the root holds no main page");
      return;
    }
    bench::PaintWatch watch(page->tabPage(0));
    PanelsAtFirstPaint probe(page->tabPage(0), rig);
    if (!bench::runUntilPainted(watch)) {
      state.SkipWithError("the home page was never painted");
      return;
    }
    const double frameMs = std::chrono::duration<double, std::milli>(*watch.frameEnd - start).count();
    panelsInFirstFrame = probe.panels.value_or(0);
    state.SetIterationTime(frameMs / 1000);
    frame.values.push_back(frameMs);
    if (panels == 0) continue;
    if (!test::pumpUntil([&] { return panelPaints.painted() >= panels; }, 10'000)) {
      state.SkipWithError("the default panels were never painted");
      return;
    }
    panelFrame.values.push_back(msSince(start));
    if (!loaded(state, rig)) return;
    history.values.push_back(msSince(start));
  }
  state.counters["median_ms"] = frame.median();
  state.counters["p99_ms"] = frame.p99();
  std::string figures = "median " + fixed(frame.median()) + " ms, p99 " + fixed(frame.p99()) + " ms";
  if (panels > 0) {
    state.counters["panels_painted_ms"] = panelFrame.median();
    state.counters["history_loaded_ms"] = history.median();
    state.counters["panels_in_first_frame"] = panelsInFirstFrame;
    figures += "; panels made by its paint: " + std::to_string(panelsInFirstFrame) + "; panels painted at " + fixed(panelFrame.median()) + " ms, history loaded at " +
               fixed(history.median()) + " ms (medians)";
  }
  report("home page first frame in process, " + std::to_string(panels) + " default panels", figures,
         frame.median() < 500, "under 500 ms");
}
BENCHMARK(BM_HomeFirstFrame)->ArgName("panels")->Arg(0)->Arg(4)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------- the terminal's own start

const char* const kDefaultFuturesSymbols[] = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"};

QString kweltPath() {
  const QString chosen = qEnvironmentVariable("KW_BENCH_KWELT");
  return chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kwelt") : chosen;
}

// One throw-away home of the terminal, its exchanges on the imitation.
class KweltHome {
 public:
  explicit KweltHome(const test::BinanceImitation& binance) {
    for (const char* sub : {"config", "data", "cache", "state", "runtime"}) QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_ = QProcessEnvironment::systemEnvironment();
    const auto in = [&](const char* sub) { return dir_.filePath(QString::fromLatin1(sub)); };
    env_.insert(QStringLiteral("HOME"), dir_.path());
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), in("config"));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), in("data"));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), in("cache"));
    env_.insert(QStringLiteral("XDG_STATE_HOME"), in("state"));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), in("runtime"));
    env_.insert(QStringLiteral("KWELT_SECRET_FALLBACK"), QStringLiteral("1"));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Every other exchange at a refusing local port: nothing reaches a peer.
    for (const char* exchange : {"BYBIT", "OKX", "BITGET", "HTX"}) {
      env_.insert(QStringLiteral("KWELT_ENDPOINT_%1_HOST").arg(QLatin1String(exchange)), QStringLiteral("127.0.0.1:9"));
    }
    for (const auto& [name, value] : binance.endpointEnvironment()) {
      if (value.isEmpty()) env_.remove(QString::fromLatin1(name));
      else env_.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
  }

  struct Start {
    std::optional<double> firstFrameMs;
    qint64 residentBytes = 0;  // once the panels' streams are subscribed, if asked
    QString lastLines;
  };
  // From process start to "[startup] first frame"; with `streams`, then
  // waits until the imitation has them all subscribed and reads the
  // process's resident memory a second later.
  Start run(test::BinanceImitation& binance, const QStringList& streams = {}) {
    Start result;
    QProcess process;
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
      output += process.readAllStandardOutput();
      if (!result.firstFrameMs && output.contains("[startup] first frame")) loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    process.start(kweltPath(), {});
    loop.exec();
    if (output.contains("[startup] first frame")) result.firstFrameMs = msSince(start);
    if (result.firstFrameMs && !streams.isEmpty()) {
      const auto subscribed = [&] {
        const QStringList now = binance.subscriptions(-1);
        return std::all_of(streams.begin(), streams.end(), [&](const QString& s) { return now.contains(s); });
      };
      if (test::pumpUntil(subscribed, 15'000)) {
        runFor(1000);
        result.residentBytes = bench::residentBytes(QByteArray::number(process.processId()));
      }
    }
    result.lastLines = QString::fromLocal8Bit(output.right(2000));
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(2000);
    return result;
  }

  // The stored chart lists emptied: the board opens nothing.
  bool emptyTheBoard() {
    QDirIterator files(dir_.path(), {QStringLiteral("database.db")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!files.hasNext()) return false;
    try {
      SQLite::Database db(files.next().toStdString(), SQLite::OPEN_READWRITE);
      return db.exec("UPDATE configs SET value = '[]' WHERE key IN ('chartSymbols', 'futuresChartSymbols')") == 2;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  QTemporaryDir dir_;
  QProcessEnvironment env_;
};

void BM_KweltProcessFirstFrame(benchmark::State& state) {
  const int panels = int(state.range(0));
  bench::ensureApplication();
  if (!QFileInfo(kweltPath()).isExecutable()) {
    state.SkipWithError("no kwelt beside the benchmarks (build the kwelt target, or set KW_BENCH_KWELT)");
    return;
  }
  // The terminal's start-up default: futures, four 15-minute charts.
  test::BinanceImitation binance;
  QStringList streams;
  const QList<test::BinanceKline> rows = [] {
    QList<test::BinanceKline> out;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 newest = now - now % 900'000;
    for (int i = 0; i < HomeBoardRig::kCandles; ++i) {
      const qint64 open = newest - qint64(HomeBoardRig::kCandles - 1 - i) * 900'000;
      const QString price = QString::number(100 + i % 7);
      out << test::BinanceKline{open, price, QString::number(108), QString::number(99), price, QStringLiteral("3"),
                                open + 899'999};
    }
    return out;
  }();
  for (const char* symbol : kDefaultFuturesSymbols) {
    binance.setKlines(test::BinanceMarket::UsdtFutures, QString::fromLatin1(symbol), QStringLiteral("15m"), rows);
    streams << QString::fromLatin1(symbol).toLower() + QStringLiteral("@kline_15m");
  }
  KweltHome home(binance);
  // The first run makes the home's files and database; it is not counted.
  if (!home.run(binance).firstFrameMs || (panels == 0 && !home.emptyTheBoard())) {
    state.SkipWithError("the terminal's first run failed, or its chart lists could not be emptied");
    return;
  }
  Samples frame;
  qint64 resident = 0;
  for (auto _ : state) {
    const KweltHome::Start start = home.run(binance, panels > 0 && resident == 0 ? streams : QStringList());
    if (!start.firstFrameMs) {
      std::fprintf(stderr, "%s\n", start.lastLines.toLocal8Bit().constData());
      state.SkipWithError("kwelt printed no first-frame line within 30 s");
      return;
    }
    if (start.residentBytes) resident = start.residentBytes;
    state.SetIterationTime(*start.firstFrameMs / 1000);
    frame.values.push_back(*start.firstFrameMs);
  }
  state.counters["median_ms"] = frame.median();
  state.counters["p99_ms"] = frame.p99();
  std::string figures = "median " + fixed(frame.median()) + " ms, p99 " + fixed(frame.p99()) + " ms";
  if (resident) {
    state.counters["kwelt_rss_MB"] = double(resident) / kMb;
    figures += "; the process's resident memory with its four panels live: " + fixed(double(resident) / kMb) + " MB";
  }
  report(std::string("kwelt process start to first frame, ") + (panels ? "four default panels" : "empty board"), figures,
         frame.median() < 500, "under 500 ms");
}
BENCHMARK(BM_KweltProcessFirstFrame)->ArgName("panels")->Arg(4)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// -------------------------------------------------------------- tab switch

void BM_HomeTabSwitch(benchmark::State& state) {
  const int panels = int(state.range(0));
  HomeBoardRig rig(panels);
  if (!showRoot(state, rig) || !loaded(state, rig)) return;
  Samples frame;
  for (auto _ : state) {
    const std::optional<double> seconds = bench::switchTabSeconds(*rig.page(), 0, 1);
    if (!seconds) {
      state.SkipWithError("the home tab was never painted");
      return;
    }
    state.SetIterationTime(*seconds);
    frame.values.push_back(*seconds * 1000);
  }
  state.counters["median_ms"] = frame.median();
  state.counters["p99_ms"] = frame.p99();
  report("back to the home tab, " + std::to_string(panels) + " loaded panels",
         "median " + fixed(frame.median(), 2) + " ms, p99 " + fixed(frame.p99(), 2) + " ms", frame.median() < 50,
         "under 50 ms");
}
BENCHMARK(BM_HomeTabSwitch)->ArgName("panels")->Arg(0)->Arg(4)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- UI-thread CPU

void BM_HomeBoardUiCpu(benchmark::State& state) {
  const int panels = int(state.range(0));
  for (auto _ : state) {
    HomeBoardRig rig(0);
    if (!showRoot(state, rig)) return;
    rig.openPanels(panels, QStringLiteral("1m"));
    if (!loaded(state, rig)) return;
    runFor(1000);  // the loads' tail and the first repaints, off the count
    PushRun run;
    if (panels > 0) {
      run = runPushes(rig, kCpuRounds);
    } else {
      const qint64 cpu0 = bench::threadCpuNs();
      QElapsedTimer wall;
      wall.start();
      runFor(kCpuRounds * kPushEveryMs);
      run.cpuSeconds = double(bench::threadCpuNs() - cpu0) / 1e9;
      run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    }
    state.SetIterationTime(run.wallSeconds);
    const double board = run.cpuSeconds - run.sendSeconds;
    state.counters["ui_cpu_ms"] = board * 1000;
    state.counters["ui_cpu_pct"] = 100 * board / run.wallSeconds;
    state.counters["sends_ms"] = run.sendSeconds * 1000;
    std::string figures = fixed(board * 1000) + " ms of CPU in " + fixed(run.wallSeconds, 2) + " s (" +
                          fixed(100 * board / run.wallSeconds, 2) + " % of one core)";
    if (run.pushes > 0) {
      state.counters["per_push_us"] = board * 1e6 / run.pushes;
      figures += ", " + fixed(board * 1e6 / run.pushes) + " us per push over " + std::to_string(run.pushes) +
                 " pushes; the imitation's sends took " + fixed(run.sendSeconds * 1000) + " ms more";
    }
    report(panels ? "UI thread, four panels on live 1m candles" : "UI thread, idle main page with an empty board",
           figures);
  }
}
BENCHMARK(BM_HomeBoardUiCpu)->ArgName("panels")->Arg(4)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
