/*
 * Drives the settings window with real mouse clicks over a ConfigService that stores its file in a
 * temporary home. Most tests open a bare SettingsFrame whose close action only counts, edit the
 * window's drafts, then press Confirm or Cancel and compare three things: the drafts, the
 * published values and the number of writes to the file. One test goes through the window manager
 * instead, to check tabs and closing on real windows. Edits reach the service only through
 * Confirm, so the order of clicks, confirm and checks matters throughout.
 */
#include "common/utils/app_alert_dialog.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/settings/settings_content.h"
#include "pages/window/settings/settings_dialog.h"
#include "pages/window/settings/settings_rows.h"
#include "pages/window/settings/settings_standalone_page.h"
#include "services/settings/config_service.h"
#include "support/recorded_alerts.h"
#include "support/scoped_env.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;

// Counts the times a file in a folder is replaced or written and closed,
// from the kernel's own notes: nothing is missed and nothing waited for.
class FileWrites {
 public:
  // The watch is on the folder, because a file replaced by a rename is a new inode that a watch on
  // the old file would not report. Events from a folder watch carry the bare file name, so only
  // that part of the path is kept, in the bytes the kernel uses.
  explicit FileWrites(const QString& path)
      : name_(QFileInfo(path).fileName().toLocal8Bit()), fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  // The descriptor belongs to this object alone; copying is ruled out below, since a copy would
  // close it a second time.
  ~FileWrites() { ::close(fd_); }
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;

  // The writes since the last call.
  int take() {
    int writes = 0;
    alignas(inotify_event) char buffer[8192];
    // One read may not empty the queue, so it reads on until nothing is left. The descriptor does
    // not block: read then returns -1 and the loop ends instead of waiting.
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events for other names in the folder, such as a temporary file written beside the real
        // one, are passed over. An event without a name has len 0, and its name must not be read.
        if (event->len > 0 && name_ == event->name) ++writes;
        // Events vary in length: a fixed header, then len bytes of name with its padding. Stepping
        // by the header alone would land inside the name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return writes;
  }

 private:
  QByteArray name_;
  int fd_;
};

// The settings window over the real settings service on a temporary home.
class SettingsWindowTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    // The service goes into the registry and loads its settings before a frame is built. HOME
    // already points at the temporary folder, as env is a member and is set before SetUp runs.
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    windowing_test::result(config->init());
    AppAlertDialog::installPresenter(alerts);
  }
  void TearDown() override {
    // The window goes first, while the service and the manager are still there for its widgets;
    // the base class takes the rest down last.
    host.reset();
    AppAlertDialog::installPresenter(nullptr);
    WindowingTest::TearDown();
  }

  // The frame alone in a window of its own size; the close action counts.
  SettingsFrame& openFrame(int tab = 0) {
    // A second call replaces the host, which deletes the earlier frame with it. References and
    // control pointers taken from that frame must not be used afterwards; tests that loop look
    // them up again.
    host = std::make_unique<QWidget>();
    host->resize(600, 500);
    frame = new SettingsFrame(
        QStringLiteral("Settings"), tab, [this] { ++closes; }, host.get());
    frame->resize(host->size());
    host->show();
    pumpEvents();
    return *frame;
  }
  SettingsContent& content() const { return *frame->content(); }
  template <class T>
  T* control(const char* name) const {
    // Searches the current frame by object name and type together. The chart tab is built when
    // first shown, so its controls are found only after clickTab(1) or openFrame(1).
    T* found = frame->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void clickTab(int index) {
    QTest::mouseClick(&content(), Qt::LeftButton, {}, content().navRect(index).center());
    // Runs the whole slide, so the steps that follow do not work on a half-moved highlight.
    advance(SettingsContent::kSlideMs);
  }
  void toggle(const char* name) {
    auto* toggle = control<AppToggleSwitch>(name);
    // Aims at the switch as drawn, whose rectangle may be smaller than the widget that holds it.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchRect().center().toPoint());
  }
  // Opens the select and clicks the row of that value.
  void choose(const char* name, const QString& value) {
    auto* select = control<SelectWidget>(name);
    QTest::mouseClick(select->field(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(select->isOpen()) << name;
    const auto& items = select->options().items;
    for (size_t i = 0; i < items.size(); ++i) {
      // Matches the stored value and not the label, so the helper works in either language. Row i
      // of the menu stands for item i, so the two lists must keep the same order.
      if (items[i].value == Value(value)) {
        QTest::mouseClick(select->dropdown()->menu()->rows()[i], Qt::LeftButton, {}, QPoint(5, 5));
        return;
      }
    }
    ADD_FAILURE() << "no choice " << value.toStdString() << " in " << name;
  }
  void click(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    advance(1);  // a focused control hands the tap on through the scheduler
  }
  void confirm() {
    click(content().confirmButton());
    pumpEvents();
  }
  bool switchValue(const char* name) const { return control<AppToggleSwitch>(name)->options().value; }

  // The order matters: env reads the paths of both folders when it is built, so they are declared
  // before it. Members are destroyed in reverse, so env goes before the folders are removed.
  QTemporaryDir home;
  QTemporaryDir tmp;
  test::ScopedEnv env{{"HOME", home.path().toLocal8Bit()}, {"TMPDIR", tmp.path().toLocal8Bit()}};
  ConfigService* config = nullptr;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  std::unique_ptr<QWidget> host;
  SettingsFrame* frame = nullptr;
  int closes = 0;
};

// Differs from the defaults in, among others, grid, trade lines, chart style, axis side and price
// precision (5 against 2), so a restore that misses one of these shows up in the comparison.
AppChartSettings unusualChart() {
  return AppChartSettings{}.copyWith([](AppChartSettings& s) {
    s.chartStyle = ChartStyle::bars;
    s.pointerMode = ChartPointerMode::mouse;
    s.showGrid = false;
    s.showTradeLines = true;
    s.priceAxisAlignment = PriceAxisAlignment::left;
    s.pricePrecision = 5;
    s.baseColor = 0xFF123456;
    s.backgroundColor = 0xFF000000;
  });
}

// Every edit of both tabs goes out in one write, and only once the file
// holds all of them are the new values published.
TEST_F(SettingsWindowTest, ConfirmWritesEveryEditOnceAndCloses) {
  openFrame();
  const QString path = config->configTomlPath();
  // Created after the service has loaded and the frame is open, so just the writes of this test's
  // steps are counted.
  FileWrites writes(path);
  Lifetime watching;
  std::vector<QString> fileLocaleWhenPublished;
  std::vector<bool> confirmReactedWhilePublishing;
  config->appLocaleId().changes(
      [&](const QString&) {
        // Reads the file from inside the notification. Finding zh_CN there shows that the write
        // came before the publishing; in the other order the old language would still be in the
        // file.
        fileLocaleWhenPublished.push_back(ConfigService::readAppLocaleId(path));
        // While the save is under way the button must not react, or a second press could start
        // another write.
        confirmReactedWhilePublishing.push_back(content().confirmButton()->reacts());
      },
      watching);
  int chartPublished = 0;
  config->chartSettings().changes([&](const AppChartSettings&) { ++chartPublished; }, watching);
  int switched = 0;
  config->interfaceLocaleSwitched().subscribe([&](const Locale&) { ++switched; }, watching);

  choose("system_language", QStringLiteral("zh_CN"));
  choose("time_zone", QStringLiteral("UTC"));
  choose("time_format", QStringLiteral("mm_dd_yyyy"));
  clickTab(1);
  toggle("show_grid");
  choose("chart_type", QStringLiteral("line"));
  choose("pointer_mode", QStringLiteral("mouse"));
  EXPECT_EQ(writes.take(), 0) << "edits stay in the window until Confirm";
  EXPECT_EQ(config->appLocaleId().current(), QStringLiteral("en_US"));

  confirm();
  EXPECT_EQ(writes.take(), 1);
  EXPECT_EQ(closes, 1);
  // The one element shows two things: subscribing did not send the current value, and Confirm
  // published the language once. It also holds the new value, already on disk.
  EXPECT_EQ(fileLocaleWhenPublished, std::vector<QString>{QStringLiteral("zh_CN")});
  EXPECT_EQ(confirmReactedWhilePublishing, std::vector<bool>{false});
  // Three chart edits (grid, type, pointer mode) arrive as one change, since the draft is handed
  // over whole.
  EXPECT_EQ(chartPublished, 1);
  EXPECT_EQ(switched, 1);
  EXPECT_EQ(Translations::instance().locale(), std::optional<Locale>(kLocaleZhCn));
  EXPECT_EQ(config->timeZoneId().current(), QStringLiteral("UTC"));
  EXPECT_EQ(config->timeFormatId().current(), QStringLiteral("mm_dd_yyyy"));
  const AppChartSettings stored = config->chartSettings().current();
  EXPECT_FALSE(stored.showGrid);
  EXPECT_EQ(stored.chartStyle, ChartStyle::line);
  EXPECT_EQ(stored.pointerMode, ChartPointerMode::mouse);

  // What a new start reads back.
  auto reread = std::make_unique<ConfigService>();
  // A second service shares no memory with the first, so its values can come only from the file.
  windowing_test::result(reread->init());
  EXPECT_EQ(reread->appLocaleId().current(), QStringLiteral("zh_CN"));
  EXPECT_EQ(reread->timeFormatId().current(), QStringLiteral("mm_dd_yyyy"));
  EXPECT_EQ(reread->chartSettings().current().toTomlMap(), stored.toTomlMap());
}

// Restore default changes only the window's copies: Cancel keeps the stored
// settings, Confirm writes every default (price precision included).
TEST_F(SettingsWindowTest, RestoreDefaultThenCancelOrConfirm) {
  for (const bool confirming : {false, true}) {
    SCOPED_TRACE(confirming ? "confirm" : "cancel");
    // Each round stores the same unusual settings again, so the second does not depend on how the
    // first ended. The write counter is made later, after this write.
    windowing_test::result(config->updateSettings(
        {QStringLiteral("zh_CN"), QStringLiteral("UTC"), QStringLiteral("english_date"), unusualChart()}));
    closes = 0;
    openFrame(1);
    EXPECT_FALSE(switchValue("show_grid"));
    FileWrites writes(config->configTomlPath());
    click(content().restoreButton());
    EXPECT_TRUE(switchValue("show_grid"));
    EXPECT_FALSE(switchValue("order_horizontal_line"));
    EXPECT_EQ(control<SelectWidget>("chart_type")->displayText(), QStringLiteral("Hollow Candles"));
    // Read from the draft because the chart tab is the one on screen: restoring resets the general
    // values as well, not just the visible tab.
    EXPECT_EQ(content().generalDraft().timeZoneId, QStringLiteral("Asia/Shanghai"));
    EXPECT_EQ(writes.take(), 0);

    click(confirming ? content().confirmButton() : content().cancelButton());
    pumpEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(writes.take(), confirming ? 1 : 0);
    // Confirm turns precision 5 into 2 and zh_CN into en_US; Cancel leaves 5 and zh_CN, although
    // the window already showed the defaults.
    const AppChartSettings expected = confirming ? AppChartSettings{} : unusualChart();
    EXPECT_EQ(config->chartSettings().current().toTomlMap(), expected.toTomlMap());
    EXPECT_EQ(config->chartSettings().current().pricePrecision, confirming ? 2 : 5);
    EXPECT_EQ(config->appLocaleId().current(), confirming ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
    EXPECT_EQ(config->timeZoneId().current(), confirming ? QStringLiteral("Asia/Shanghai") : QStringLiteral("UTC"));
    EXPECT_EQ(config->timeFormatId().current(),
              confirming ? QStringLiteral("yyyy_mm_dd") : QStringLiteral("english_date"));
  }
}

// Only the order-line switch follows a change made elsewhere while the
// window is open; the other edits stay.
TEST_F(SettingsWindowTest, TheOrderLineSwitchFollowsTheStoredSettings) {
  openFrame(1);
  // Two edits are made first. If a change from outside reloaded the whole draft, both switches
  // would jump back to their stored state, and the checks in the loop would fail.
  toggle("show_grid");
  toggle("show_ohlc");
  for (const bool shown : {true, false}) {
    windowing_test::result(config->updateChartSettings(
        config->chartSettings().current().copyWith([&](AppChartSettings& s) { s.showTradeLines = shown; })));
    EXPECT_EQ(switchValue("order_horizontal_line"), shown);
    EXPECT_FALSE(switchValue("show_grid"));
    EXPECT_FALSE(switchValue("show_ohlc"));
  }
  // The loop ends with the stored value false, so this click turns the switch on. Confirm then
  // writes it together with the earlier grid edit.
  toggle("order_horizontal_line");
  confirm();
  EXPECT_TRUE(config->chartSettings().current().showTradeLines);
  EXPECT_FALSE(config->chartSettings().current().showGrid);
}

TEST_F(SettingsWindowTest, HidingThePriceAxisDisablesItsPositionSelect) {
  openFrame(1);
  auto* position = control<SelectWidget>("price_axis_position");
  toggle("show_price_axis");
  EXPECT_FALSE(position->isEnabled());
  ASSERT_NE(qobject_cast<QGraphicsOpacityEffect*>(position->graphicsEffect()), nullptr);
  EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(position->graphicsEffect())->opacity(), 0.55);
  EXPECT_EQ(position->displayText(), QStringLiteral("Right"));
  // A disabled parent disables its children too, so the field gets no press and the list stays
  // shut. The chosen side is still displayed, only dimmed.
  QTest::mouseClick(position->field(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(position->isOpen());

  toggle("show_price_axis");
  EXPECT_TRUE(position->isEnabled());
  // The effect is taken away entirely, not left in place at full opacity.
  EXPECT_EQ(position->graphicsEffect(), nullptr);
  choose("price_axis_position", QStringLiteral("left"));
  confirm();
  EXPECT_EQ(config->chartSettings().current().priceAxisAlignment, PriceAxisAlignment::left);
}

// The swatches show the copies; a fully transparent colour shows the
// no-colour sign. A colour touched in the picker is the row's new copy.
TEST_F(SettingsWindowTest, ColourRowsShowTheirColourOrTheNoColourSign) {
  openFrame(1);
  const auto swatch = [&](const char* name) {
    return qobject_cast<SettingsColorSwatch*>(control<ColorPickerDropdown>(name)->trigger());
  };
  ASSERT_NE(swatch("background_color"), nullptr);
  // The default background is 0x00000000, with alpha 0, hence the sign; the primary colour is not
  // fully transparent and shows as itself.
  EXPECT_TRUE(swatch("background_color")->showsNoColorSign());
  EXPECT_FALSE(swatch("primary_color")->showsNoColorSign());
  EXPECT_EQ(swatch("rise_color")->shownColor(), QColor::fromRgba(0xFF34CE81));

  auto* picker = control<ColorPickerDropdown>("background_color");
  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->triggerRect().center());
  ASSERT_TRUE(picker->isOpen());
  ColorPickerPanel* panel = picker->panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->options().title, QStringLiteral("choose_color"));
  const auto& swatches = panel->picker()->swatches();
  // Guards the index 3 used next.
  ASSERT_GT(swatches.size(), 3u);
  QTest::mouseClick(swatches[3], Qt::LeftButton, {}, QPoint(4, 4));
  const QColor picked = panel->draftColor();
  // The picked colour must be visible, or the check that the no-colour sign has gone would prove
  // nothing.
  ASSERT_GT(picked.alpha(), 0);
  // Taken while picking, before the picker's own confirm.
  EXPECT_EQ(content().chartDraft().backgroundColor, picked.rgba());
  EXPECT_FALSE(swatch("background_color")->showsNoColorSign());
  click(panel->confirmButton());
  EXPECT_FALSE(picker->isOpen());
  EXPECT_EQ(content().chartDraft().backgroundColor, picked.rgba());
  EXPECT_EQ(swatch("background_color")->shownColor(), picked);
  // The picker's confirm closes only the picker. The window's own Confirm has not been pressed, so
  // the stored colour is still the transparent default.
  EXPECT_EQ(config->chartSettings().current().backgroundColor, 0x00000000u);
}

// What the general selects show for stored values, known or not.
TEST_F(SettingsWindowTest, TheGeneralSelectsShowUnknownValuesByTheirId) {
  struct Case {
    const char* locale;
    const char* zone;
    const char* format;
    const char* shownLocale;
    const char* shownZone;
    const char* shownFormat;
  };
  // In the second row "ZH-cn" is recognised despite its case and hyphen, while the unknown zone
  // and format are shown by their raw ids. In the third, an empty id shows the prompt to select
  // instead of a blank field.
  const Case cases[] = {
      {"en_US", "UTC", "yyyy_mm_dd", "English", "(UTC+0) UTC", "YYYY-MM-DD"},
      {"ZH-cn", "Mars/Olympus", "week_date", "Simplified Chinese", "Mars/Olympus", "week_date"},
      {"system", "", "", "Follow system", "Please select", "Please select"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // Plain setters: nothing is normalised or written.
    config->appLocaleId().set(QString::fromLatin1(c.locale));
    config->timeZoneId().set(QString::fromLatin1(c.zone));
    config->timeFormatId().set(QString::fromLatin1(c.format));
    openFrame();
    EXPECT_EQ(control<SelectWidget>("system_language")->displayText(), QString::fromLatin1(c.shownLocale));
    EXPECT_EQ(control<SelectWidget>("time_zone")->displayText(), QString::fromLatin1(c.shownZone));
    EXPECT_EQ(control<SelectWidget>("time_format")->displayText(), QString::fromLatin1(c.shownFormat));
  }
}

// One list per window, "UTC" first, then by the offset at the window's
// opening; a zone with summer time moves with the date.
TEST_F(SettingsWindowTest, TimeZonesAreOrderedByTodaysOffset) {
  openFrame();
  const std::vector<AppTimeZoneOption>& options = content().timeZoneOptions();
  // Compares addresses, not contents: both calls must return the same list, so it is not built
  // anew on each call.
  EXPECT_EQ(&options, &content().timeZoneOptions());
  ASSERT_GT(options.size(), 100u);
  EXPECT_EQ(options[0].label, QStringLiteral("(UTC+0) UTC"));
  const auto labelOf = [](const std::vector<AppTimeZoneOption>& list, const QString& id) {
    for (const AppTimeZoneOption& option : list) {
      if (option.id == id) return option.label;
    }
    return QString();
  };
  // The manual clock stands in November 2023.
  EXPECT_EQ(labelOf(options, QStringLiteral("America/New_York")), QStringLiteral("(UTC-5) America / New York"));
  EXPECT_EQ(labelOf(options, QStringLiteral("Asia/Shanghai")), QStringLiteral("(UTC+8) Asia / Shanghai"));
  const auto offsetOf = [](const AppTimeZoneOption& option) {
    // Cuts the offset out of the label. In "(UTC+5:30) X" the bracket is at index 9, so 5
    // characters from index 4 give "+5:30", which splits into 5 and 30 and makes 330 minutes.
    const QString text = option.label.mid(4, option.label.indexOf(u')') - 4);
    const QStringList parts = text.split(u':');
    const int hours = parts[0].toInt();
    const int minutes = parts.size() > 1 ? parts[1].toInt() : 0;
    // The minutes take the sign of the hours: "-3:30" is -180 - 30 = -210. For "-0:30" the hours
    // read as plain 0, so the sign has to come from the text, giving -30.
    return hours * 60 + (hours < 0 || text.startsWith(u'-') ? -minutes : minutes);
  };
  // Starts at 2 because entry 0 is UTC, which stands outside the order; the first pair compared is
  // entries 1 and 2. Equal offsets must have strictly rising labels, so a repeated entry fails as
  // well.
  for (size_t i = 2; i < options.size(); ++i) {
    const int before = offsetOf(options[i - 1]);
    const int now = offsetOf(options[i]);
    EXPECT_TRUE(before < now || (before == now && options[i - 1].label < options[i].label))
        << options[i - 1].label.toStdString() << " before " << options[i].label.toStdString();
  }
  const qint64 july2024 = 1'720'000'000'000;
  // New York is on summer time in July, so the same zone reads -4 here and -5 at the November
  // clock above.
  EXPECT_EQ(labelOf(AppTimeZoneUtils::buildOptions(july2024), QStringLiteral("America/New_York")),
            QStringLiteral("(UTC-4) America / New York"));
}

// A failed write alerts in plain words and keeps the window open with its
// edits; nothing is published and the stored file stays whole.
TEST_F(SettingsWindowTest, AFailedWriteAlertsAndKeepsTheWindowAndItsEdits) {
  openFrame(1);
  const QString path = config->configTomlPath();
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  toggle("show_grid");
  choose("chart_type", QStringLiteral("area"));
  // A folder where the file should be: the write fails, root or not.
  ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".kept")));
  ASSERT_TRUE(QDir().mkpath(path));

  confirm();
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& alert = alerts->shown[0].alert;
  EXPECT_EQ(alert.type, AppAlertType::error);
  EXPECT_TRUE(alert.message.startsWith(QStringLiteral("Save failed: "))) << alert.message.toStdString();
  // The alert must not repeat the settings text that was being written.
  EXPECT_FALSE(alert.message.contains(QStringLiteral("show_grid")));
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(switchValue("show_grid"));
  EXPECT_EQ(control<SelectWidget>("chart_type")->displayText(), QStringLiteral("Area"));
  EXPECT_TRUE(config->chartSettings().current().showGrid);
  EXPECT_EQ(config->chartSettings().current().chartStyle, ChartStyle::hollowCandles);
  // Confirm must react again after the failure, otherwise the retry below could not be made.
  EXPECT_TRUE(content().confirmButton()->reacts());
  {
    QFile kept(path + QStringLiteral(".kept"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
  }

  // rmdir removes only an empty folder, so this also shows that the failed save left nothing in
  // it. The second confirm then writes a new file from the edits still held in the window.
  ASSERT_TRUE(QDir().rmdir(path));
  confirm();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(config->chartSettings().current().showGrid);
  EXPECT_EQ(config->chartSettings().current().chartStyle, ChartStyle::area);
}

// Open screens follow what is confirmed: the home charts' pointer mode and
// the language of every shown text.
TEST_F(SettingsWindowTest, AConfirmedChangeReachesTheOpenScreens) {
  HomeController home;
  home.onInit();
  TextWidget label({.text = QStringLiteral("general_tab")});
  // Fixes the starting text, so that the later difference is due to the confirmed language.
  ASSERT_EQ(label.text(), QStringLiteral("General"));
  openFrame();
  choose("system_language", QStringLiteral("zh_CN"));
  clickTab(1);
  choose("pointer_mode", QStringLiteral("mouse"));
  confirm();
  EXPECT_EQ(home.pointerMode.current(), ChartPointerMode::mouse);
  EXPECT_EQ(label.text(), Translations::instance().tr(QStringLiteral("general_tab")));
  // Needed beside the line above: if the lookup still gave the English text, that comparison alone
  // would pass.
  EXPECT_NE(label.text(), QStringLiteral("General"));
  home.onClose();
}

// The page reads the tab from its window's arguments, clamped; reopening
// on the same tab keeps the window, another tab replaces it; Cancel
// closes the window.
TEST_F(SettingsWindowTest, TheWindowOpensOnItsTabAndClosesThroughTheManager) {
  // Without a builder for this scene and a collection host, the manager would hold entries but no
  // page widgets to inspect.
  find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::settings,
                                                     [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                       return new SettingsStandalonePage(entry.title(), parent);
                                                     });
  auto collection =
      std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  const auto pages = [] {
    std::vector<SettingsStandalonePage*> out;
    // allWidgets includes hidden widgets, so an empty result means the pages are destroyed, not
    // merely out of sight.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<SettingsStandalonePage*>(w)) out.push_back(page);
    }
    return out;
  };
  const auto openWith = [&](Value argument) {
    // Bypasses openWindow, whose option is an int, to place raw values such as text or nothing at
    // all in the arguments. The rest of the request stays as the dialog makes it.
    AppWindowOpenRequest request = SettingsDialog::windowRequest({});
    request.arguments = Value::object({{SettingsDialog::kTabArgument, std::move(argument)}});
    auto task = manager->openWindow(std::move(request));
    drive(task);
    windowing_test::result(std::move(task));
    pumpEvents();
  };
  const auto closeAll = [&] {
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() != AppWindowSceneType::settings) continue;
      auto task = manager->closeWindow(entry.windowId());
      drive(task);
    }
    pumpEvents();
  };
  struct Case {
    Value argument;
    int tab;
  };
  // With two tabs, 5 is clamped to 1 and -1 to 0. "abc" and the empty value fall back to 0, and "
  // 1 " is read as 1.
  const Case cases[] = {{Value(qint64{5}), 1},
                        {Value(qint64{-1}), 0},
                        {Value(QStringLiteral("abc")), 0},
                        {Value(QStringLiteral(" 1 ")), 1},
                        {Value(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    openWith(c.argument);
    ASSERT_EQ(pages().size(), 1u);
    EXPECT_EQ(pages()[0]->frame()->content()->tabIndex(), c.tab);
    closeAll();
    ASSERT_TRUE(pages().empty());
  }

  const auto openTab = [&](int tab) {
    auto task = SettingsDialog::openWindow({.initialTabIndex = tab});
    drive(task);
    windowing_test::result(std::move(task));
    pumpEvents();
    EXPECT_EQ(pages().size(), 1u);
    return pages().empty() ? nullptr : pages()[0];
  };
  SettingsStandalonePage* first = openTab(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->frame()->content()->tabIndex(), 1);
  // The same pointer shows that the page itself was kept, with its state, and not rebuilt in a
  // kept window.
  EXPECT_EQ(openTab(1), first);
  SettingsStandalonePage* other = openTab(0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->frame()->content()->tabIndex(), 0);
  EXPECT_EQ(other->frame()->titleBar()->options().leftTitle, std::optional<QString>(QStringLiteral("Settings")));

  // No counting close action here: the press has to travel from the page to the manager, which
  // drops the window's id and its widgets.
  click(other->frame()->content()->cancelButton());
  advance(50);
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(manager->managedWindowIds().isEmpty());
  collection.reset();
}

// A press on an entry selects its tab; the highlight slides there in
// 180 ms. The title bar's close button closes without writing.
TEST_F(SettingsWindowTest, TheNavigationSelectsItsTabAndTheBarCloses) {
  openFrame();
  EXPECT_DOUBLE_EQ(content().highlightTop(), 30);
  EXPECT_EQ(content().chartTab(), nullptr) << "built when first shown";
  // Clicks directly, because clickTab would run the slide to its end and hide the half-way state
  // checked below.
  QTest::mouseClick(&content(), Qt::LeftButton, {}, content().navRect(1).center());
  EXPECT_EQ(content().tabIndex(), 1);
  ASSERT_NE(content().chartTab(), nullptr);
  EXPECT_TRUE(content().chartTab()->isVisible());
  EXPECT_FALSE(content().generalTab()->isVisible());
  // Half of the 180 ms: the highlight must lie strictly between 30, the first entry, and 72, the
  // second.
  advance(90);
  EXPECT_GT(content().highlightTop(), 30);
  EXPECT_LT(content().highlightTop(), 72);
  // The other half plus one frame, so that the animation gets the tick on which it lands exactly
  // on 72.
  advance(90 + KitAnimation::kFrameMs);
  EXPECT_DOUBLE_EQ(content().highlightTop(), 72);
  // An unsaved edit, there so that closing from the bar has something to discard.
  toggle("show_grid");

  FileWrites writes(config->configTomlPath());
  ButtonWidget* close = frame->titleBar()->rightPart();
  ASSERT_NE(close, nullptr);
  click(close);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(writes.take(), 0);
  EXPECT_TRUE(config->chartSettings().current().showGrid);
}

TEST_F(SettingsWindowTest, ATooSmallWindowShowsOnlyItsBackground) {
  openFrame();
  EXPECT_TRUE(frame->content()->isVisible());
  host->resize(300, 500);
  // The frame is in no layout and does not follow its host, so it is resized by hand. Width 300 is
  // too narrow at any height tried, 170 is too low even at full width, and 320 by 180 is enough to
  // show the content again.
  frame->resize(300, 500);
  EXPECT_FALSE(frame->content()->isVisible());
  EXPECT_FALSE(frame->titleBar()->isVisible());
  frame->resize(600, 170);
  EXPECT_FALSE(frame->content()->isVisible());
  frame->resize(320, 180);
  EXPECT_TRUE(frame->content()->isVisible());
}

}  // namespace
}  // namespace kw
