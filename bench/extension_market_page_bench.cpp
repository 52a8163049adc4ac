// The extension market tab's frames as a user meets them, the market's
// lists served by the loopback maker service and loaded before the clock
// runs (aims in brackets):
// - BM_ExtensionMarketTabEnter: entering the market tab of the main page
//   with 200 market extensions and 20 of them in "My Extensions", up to
//   the end of the pass that paints it. Run it beside BM_MainTabSwitch/3
//   (the same switch with no market registered: the not-available page)
//   and BM_MainTabSwitch/0 in one run. [50 ms]
// - BM_ExtensionDetailsFirstFrame: selecting an extension whose
//   description is 20 kB of markdown, with 100 comments (a third of them
//   with two replies) listed: building the details page and its first
//   painted frame. [32 ms]
// - BM_ExtensionMarketListScroll: one wheel step down the list of 200
//   cards, every picture loaded, and the frame that paints it; from the
//   top again once the end is reached. [16 ms each; worst_ms is the
//   slowest step]
// A frame is the window system's paint pass on the offscreen platform, as
// in main_page_bench.
#include "main_view_harness.h"

#include "pages/main/controllers/extension_controller.h"
#include "pages/main/extension/extension_details_page.h"
#include "pages/main/extension/extension_market_cards.h"
#include "pages/main/extension/extension_page.h"
#include "pages/main/extension/extension_thumbnail.h"
#include "pages/main/extension/market_pictures.h"
#include "pages/main/main_page.h"
#include "pages/main/my_app.h"
#include "services/auth/auth_service.h"
#include "services/settings/preferences_store.h"
#include "services/system/extension_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"
#include "support/maker_market_service.h"
#include "support/memory_secure_key_store.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace kw;

using bench::MainViewHarness;
using bench::PaintWatch;
using bench::runUntilPainted;
using bench::settle;
using test::HttpAnswer;
using test::MakerMarketService;

constexpr int kMarketExtensions = 200;
constexpr int kInstalled = 20;
constexpr int kMarketTab = 3;

QByteArray extensionRecord(int index, bool withPicture) {
  const QByteArray n = QByteArray::number(index);
  const QByteArray picture = withPicture ? R"(,"thumbnails":"/pics/)" + n + R"(.png")" : QByteArray();
  return R"({"id":")" + n + R"(","pid":"p-)" + n + R"(","title":"Extension )" + n + R"(","market":")" +
         (index % 3 == 0 ? "futures" : index % 3 == 1 ? "spot" : "all") + R"(","mode":")" +
         (index % 2 ? "blueprint" : "script") + R"(","download_count":)" + QByteArray::number(index * 37) +
         R"(,"score":)" + QByteArray::number(1 + index % 5) + R"(,"version":"1.)" + n +
         R"(.0","describe":"Places a ladder of limit orders around the price and re-arms each filled level.",)"
         R"("categories":[{"id":)" +
         QByteArray::number(1 + index % 4) + R"(,"title":"Category )" + QByteArray::number(1 + index % 4) +
         R"("}],"author_name":"Maker )" + QByteArray::number(index % 7) + R"(","update_time":"1699000000")" +
         picture + "}";
}

QByteArray listBody(int count, bool withPictures) {
  QByteArrayList items;
  for (int i = 0; i < count; ++i) items << extensionRecord(i, withPictures);
  return R"({"code":0,"data":{"list":[)" + items.join(",") + "]}}";
}

// A picture as the market serves one: 256 pixels square, its own colour.
QByteArray picturePng(int index) {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(QColor::fromHsv((index * 37) % 360, 160, 200));
  QPainter painter(&image);
  painter.fillRect(QRect(32, 32, 192, 96), QColor(255, 255, 255, 120));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// About 20 kB of markdown: headings, paragraphs with emphasis and links,
// lists, quotes and code blocks.
QString longDescription() {
  QString text;
  for (int section = 0; text.size() < 20 * 1024; ++section) {
    const QString n = QString::number(section + 1);
    text += QStringLiteral("## Section %1\n\n").arg(n);
    text += QStringLiteral(
        "The grid places **limit orders** at fixed steps around the price and re-arms each level once it "
        "fills. See [the guide](https://example.invalid/guide/%1) for the *parameters*, and keep the step above "
        "the fees so that every round trip pays.\n\n")
                .arg(n);
    text += QStringLiteral("- Levels: 5 to 50\n- Step: percent or price\n- Stop: below the lowest level\n\n");
    text += QStringLiteral("> Works best in ranging markets; trend filters stop it in a breakout.\n\n");
    text += QStringLiteral("```\nlevels = %1\nstep = 0.5%\nstop = -3%\n```\n\n").arg(10 + section);
  }
  return text;
}

MarketExtensionComment comment(int index, int depth) {
  MarketExtensionComment c;
  c.authorName = QStringLiteral("Trader %1").arg(index);
  c.score = depth == 0 ? 1 + index % 5 : 0;
  c.details = QStringLiteral("Steady fills on BTCUSDT over two weeks; the defaults were sound and the step "
                             "needed only a small change for the fees (%1).")
                  .arg(index);
  c.createdAt = QStringLiteral("2023-11-10 08:00:00");
  if (depth == 0 && index % 3 == 0) {
    for (int r = 0; r < 2; ++r) c.replies << comment(index * 10 + r, 1);
  }
  return c;
}

// The market controller over the loopback maker service, with a user's
// session, in a fresh registry; its lists loaded.
class MarketRig {
 public:
  explicit MarketRig(MainViewHarness& harness, bool withPictures) : harness_(harness) {
    market_.answer("GET", MakerMarketService::kMarketList,
                   HttpAnswer::json(listBody(kMarketExtensions, withPictures)));
    market_.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(listBody(kInstalled, withPictures)));
    for (int i = 0; withPictures && i < kMarketExtensions; ++i) {
      market_.server().answer("GET", QStringLiteral("/pics/%1.png").arg(i), HttpAnswer::of(200, picturePng(i)));
    }
    http_ = &test::putIsolatedHttpService();
    auto starting = http_->init();
    test::pumpUntil([&] { return starting.isReady(); });
    auto& auth = ServiceRegistry::instance().put(std::make_unique<AuthService>(
        std::make_shared<test::MemorySecureKeyStore>(),
        std::make_shared<PreferencesStore>([this] { return data_.path() + QStringLiteral("/preferences.json"); })));
    auth.token().set(SecretText(QStringLiteral("tok-1")));
    auth.loggedIn().set(true);
    ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
    controller_ = &ServiceRegistry::instance().put(std::make_unique<ExtensionController>());
    MarketPictures::shared().clear();
  }
  ~MarketRig() {
    quiet();
    MarketPictures::shared().clear();
  }
  MarketRig(const MarketRig&) = delete;
  MarketRig& operator=(const MarketRig&) = delete;

  ExtensionController& controller() { return *controller_; }
  // Lets every load and request end: loopback answers land, due timers run.
  bool quiet() {
    ManualScheduler* manual = harness_.manualTime();
    return test::pumpUntil([&] {
      manual->runPending();
      return !controller_->state().isLoading.current() && http_->requestsInFlight() == 0;
    });
  }
  // The first load, which the controller starts on its next turn.
  bool loaded() {
    harness_.manualTime()->runPending();
    return quiet() && controller_->state().marketExtensions.size() == static_cast<size_t>(kMarketExtensions);
  }

 private:
  MainViewHarness& harness_;
  QTemporaryDir data_;
  MakerMarketService market_;
  HttpService* http_ = nullptr;
  ExtensionController* controller_ = nullptr;
};

// The market page alone in the main view, its lists loaded and painted.
struct PageRig {
  MainViewHarness harness;
  MarketRig market;
  ExtensionPage* page = nullptr;

  explicit PageRig(bool withPictures) : market(harness, withPictures) {
    if (!market.loaded()) return;
    page = new ExtensionPage(market.controller());
    harness.view().setContent(page);
    PaintWatch watch(page);
    if (!runUntilPainted(watch)) page = nullptr;
    // The refresh the page starts after its first frame.
    if (!market.quiet()) page = nullptr;
    settle();
  }
};

void BM_ExtensionMarketTabEnter(benchmark::State& state) {
  MainViewHarness harness;
  MarketRig market(harness, false);
  if (!market.loaded()) {
    state.SkipWithError("the market list never loaded");
    return;
  }
  auto* root = new LinuxWindowResizeFrame(new MyApp);
  harness.view().setContent(root);
  MainPage* page = root->findChild<MainPage*>();
  if (!page || !qobject_cast<ExtensionPage*>(page->tabPage(kMarketTab))) {
    state.SkipWithError("the main page holds no market page");
    return;
  }
  auto* marketPage = static_cast<ExtensionPage*>(page->tabPage(kMarketTab));
  for (auto _ : state) {
    const std::optional<double> seconds = bench::switchTabSeconds(*page, kMarketTab, kMarketTab + 1);
    if (!seconds) {
      state.SkipWithError("the tab was never painted");
      break;
    }
    state.SetIterationTime(*seconds);
    // The reload that entering the tab starts, off the clock.
    if (!market.quiet()) {
      state.SkipWithError("the reload did not end");
      break;
    }
    settle();
  }
  state.counters["cards"] = double(marketPage->cards().size());
  state.counters["items"] = double(marketPage->items().size());
}
BENCHMARK(BM_ExtensionMarketTabEnter)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExtensionDetailsFirstFrame(benchmark::State& state) {
  PageRig rig(false);
  if (!rig.page) {
    state.SkipWithError("the market page was never shown");
    return;
  }
  MarketState& market = rig.market.controller().state();
  std::vector<MarketExtensionComment> comments;
  int listed = 0;
  for (int i = 0; i < 100; ++i) {
    comments.push_back(comment(i, 0));
    listed += 1 + int(comments.back().replies.size());
  }
  market.comments.assign(comments);
  MarketExtension selected = market.marketExtensions.at(0);
  selected.detail = longDescription();
  selected.installed = true;
  selected.currentVersion = selected.version;
  int cards = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    market.selectedExtension.set(selected);
    ExtensionDetailsPage* details = rig.page->detailsPage();
    if (!details) {
      state.SkipWithError("no details page");
      break;
    }
    PaintWatch watch(details);
    if (!runUntilPainted(watch)) {
      state.SkipWithError("the details page was never painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*watch.frameEnd - start).count());
    cards = int(details->comments().size());
    market.selectedExtension.set(std::nullopt);
    settle();
  }
  state.counters["markdown_chars"] = double(selected.detail.size());
  state.counters["comments"] = cards;
  state.counters["comment_cards"] = listed;
}
BENCHMARK(BM_ExtensionDetailsFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

bool everyPictureShown(const ExtensionPage& page) {
  const QList<MarketExtensionCard*> cards = page.cards();
  if (cards.size() != kMarketExtensions) return false;
  for (const MarketExtensionCard* card : cards) {
    const auto* thumbnail = card->findChild<ExtensionThumbnail*>();
    if (!thumbnail || thumbnail->showing() != ExtensionThumbnail::Showing::picture) return false;
  }
  return true;
}

void BM_ExtensionMarketListScroll(benchmark::State& state) {
  PageRig rig(true);
  if (!rig.page || !test::pumpUntil([&] { return everyPictureShown(*rig.page); })) {
    state.SkipWithError("the list or its pictures never showed");
    return;
  }
  QScrollArea* scroll = rig.page->listScroll();
  QWidget* viewport = scroll->viewport();
  QScrollBar* bar = scroll->verticalScrollBar();
  QWidget* content = scroll->widget();
  const QPoint at = viewport->rect().center();
  int steps = 0;
  double worst = 0;
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) {
      bar->setValue(0);
      settle();
    }
    PaintWatch watch(content);
    const int before = bar->value();
    const auto start = std::chrono::steady_clock::now();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    if (!runUntilPainted(watch) || bar->value() == before) {
      state.SkipWithError("the step scrolled or painted nothing");
      break;
    }
    const double seconds = std::chrono::duration<double>(*watch.frameEnd - start).count();
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    ++steps;
  }
  // The aim holds for every frame, not the mean.
  state.counters["worst_ms"] = worst * 1000;
  state.counters["step_px"] = bar->singleStep() * QApplication::wheelScrollLines();
  state.counters["list_px"] = content->height();
  state.counters["steps"] = steps;
}
BENCHMARK(BM_ExtensionMarketListScroll)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
