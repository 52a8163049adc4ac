// Pictures of the live home board for CI's artefacts: the main page with
// its four default panels on the loopback Binance, candles loaded and
// pushes arriving, taken from inside with QWidget::grab on whatever
// platform runs it (scripts/ci-screenshots.sh runs it on xcb under Xvfb).
// In English: the four panels, one maximised, the column arrangement; in
// Chinese: the four panels.
// Usage: kw_home_shots <folder>   Prints one line per picture; exits 1 with
// the reason when a picture could not be taken.
#include "home_board_rig.h"

#include "common/i18n/translation.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/main_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

using namespace kw;

// Runs the event loop for ms of real time: pushes land, slides end.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Live for a moment: one push to each panel every 100 ms.
void liveFor(bench::HomeBoardRig& rig, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    rig.pushRound();
    runFor(100);
  }
}

bool save(bench::HomeBoardRig& rig, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!rig.harness().view().grab().save(path)) return false;
  std::printf("[shots] %s\n", qPrintable(path));
  return true;
}

bool fail(const char* why) {
  std::fprintf(stderr, "[shots] not taken: %s\n", why);
  return false;
}

bool shoot(const QDir& folder, const Locale& locale, const QString& language, bool allViews) {
  bench::HomeBoardRig rig(4);
  Translations::instance().setLocale(locale);
  if (!rig.buildRoot()) return fail("the root holds no main page");
  if (!rig.waitLoaded()) return fail("the panels did not load their candles from the imitation");
  liveFor(rig, 10);
  if (!save(rig, folder, QStringLiteral("home_four_panels_") + language)) return fail("a picture could not be saved");
  if (!allViews) return true;

  HomeController& controller = rig.controller();
  controller.setActiveChartWindowKey(controller.chartWindowKey(*controller.chartWindows.at(0)));
  controller.toggleChartMaximized();
  liveFor(rig, 6);
  if (!save(rig, folder, QStringLiteral("home_maximised_panel_") + language)) return fail("a picture could not be saved");
  controller.toggleChartMaximized();
  controller.requestColumnArrangeWindows();
  liveFor(rig, 6);
  return save(rig, folder, QStringLiteral("home_column_") + language) || fail("a picture could not be saved");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kw_home_shots <folder>\n");
    return 2;
  }
  bench::ensureApplication();
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) return fail("the folder could not be made") ? 0 : 1;
  const bool ok = shoot(folder, kLocaleEnUs, QStringLiteral("en"), true) &&
                  shoot(folder, kLocaleZhCn, QStringLiteral("zh"), false);
  return ok ? 0 : 1;
}
