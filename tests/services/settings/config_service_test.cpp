/*
 * Runs the settings service against real files in a throwaway home folder. Most tests put a
 * config.toml in place, drive init() to completion with awaitSync, and then check both the applied
 * values and the bytes left on disk. Update tests go on to call the update methods and often
 * delete the file first, so that its reappearance proves a write. The interface locale and the
 * service registry are shared by the whole process: the fixture restores the first, and tests that
 * fill the second reset it themselves.
 */
#include "services/settings/config_service.h"

#include "common/i18n/translation.h"
#include "common/utils/app_support_paths.h"
#include "services/settings/config_chart_toolbar_settings.h"
#include "foundation/service_registry.h"
#include "foundation/scheduler.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

using test::awaitSync;
using test::ScopedEnv;

// The exact text expected for default settings. It is compared byte for byte, so key order,
// spacing, upper-case colour digits and the final newline all count. A changed default or a new
// key has to be entered here too, and the rewrite test edits this text by substring.
const char* const kCanonical =
    "[general]\n"
    "default_data_source = \"Binance\"\n"
    "app_locale = \"en_US\"\n"
    "time_zone = \"Asia/Shanghai\"\n"
    "time_format = \"yyyy_mm_dd\"\n"
    "\n"
    "[trading]\n"
    "auto_trading_enabled = true\n"
    "\n"
    "[chart]\n"
    "chart_style = \"hollowCandles\"\n"
    "pointer_mode = \"crosshair\"\n"
    "show_grid = true\n"
    "show_current_price = true\n"
    "show_trade_lines = false\n"
    "show_ohlc = true\n"
    "show_price_axis = true\n"
    "price_axis_alignment = \"right\"\n"
    "price_precision = 2\n"
    "show_time_axis = true\n"
    "base_color = \"#FFFF5714\"\n"
    "background_color = \"#00000000\"\n"
    "up_color = \"#FF34CE81\"\n"
    "down_color = \"#FFE02D2D\"\n"
    "grid_color = \"#FF5F5C5C\"\n"
    "axis_text_color = \"#6AFFFFFF\"\n"
    "entry_trade_line_color = \"#FF38BDF8\"\n"
    "take_profit_trade_line_color = \"#FF22C55E\"\n"
    "stop_loss_trade_line_color = \"#FFEF4444\"\n"
    "limit_order_trade_line_color = \"#FFF59E0B\"\n";

// A file that is missing or cannot be opened reads as empty, just like an empty file. Tests that
// need to tell these apart ask QFileInfo::exists.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Makes the parent folders first, because tests call it before any service has created the support
// folder. A failed ASSERT_TRUE marks the test as failed but returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// lstat does not follow a symbolic link, so the mode is that of the path itself. The mask drops
// the file type and keeps the permission, set-id and sticky bits, so a comparison with 0600 also
// demands that no special bit is set.
mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 07777;
}

// A private home and temporary folder, manual time and a saved interface
// locale for every test.
class ConfigServiceTest : public ::testing::Test {
 protected:
  // Every test begins without a locale, so locale().has_value() later tells whether the service
  // chose one.
  void SetUp() override {
    saved_ = Translations::instance().locale();
    Translations::instance().clearLocale();
  }
  void TearDown() override {
    if (saved_) Translations::instance().setLocale(*saved_);
    else Translations::instance().clearLocale();
  }

  QString supportDir() const { return home.path() + "/.local/share/com.kwelt.desktop"; }
  QString configPath() const { return supportDir() + "/config.toml"; }

  // With null content the disk is left as it is, so a second call within a test acts as a restart
  // on the file the first one wrote. init() has finished on return, and its error is thrown from
  // here.
  std::unique_ptr<ConfigService> started(const QByteArray* content = nullptr) {
    if (content) writeFile(configPath(), *content);
    auto service = std::make_unique<ConfigService>();
    awaitSync(service->init());
    return service;
  }

  // The two folders must be declared before env, whose initializer reads their paths. Members are
  // destroyed in reverse order, so env also goes before the folders are deleted.
  QTemporaryDir home;
  QTemporaryDir tmp;
  ScopedEnv env{{"HOME", home.path().toLocal8Bit()}, {"TMPDIR", tmp.path().toLocal8Bit()}};
  ScopedManualTime time{1'700'000'000'123};
  // Empty when no locale was set before the test, in which case TearDown clears the locale instead
  // of setting one.
  std::optional<Locale> saved_;
};

TEST_F(ConfigServiceTest, AFirstStartWithAnEmptyHomeWritesTheCanonicalFile) {
  auto config = started();
  EXPECT_EQ(config->configTomlPath(), configPath());
  EXPECT_EQ(readFile(configPath()), QByteArray(kCanonical));
  // Only the file: the write test left no probe behind.
  EXPECT_EQ(QDir(supportDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"config.toml"});
  // The values were not applied, so the interface language was not chosen.
  EXPECT_FALSE(Translations::instance().locale().has_value());
}

TEST_F(ConfigServiceTest, AWhiteSpaceFileIsReplacedAndItsValuesApplied) {
  // Unlike a missing file, a blank one has its default values applied, which shows in the locale
  // being set to English below.
  const QByteArray blank = " \n\t\n";
  started(&blank);
  EXPECT_EQ(readFile(configPath()), QByteArray(kCanonical));
  EXPECT_EQ(Translations::instance().locale(), kLocaleEnUs);
}

TEST_F(ConfigServiceTest, ABrokenFileIsKeptAsideAndReplacedByTheCurrentValues) {
  // Each of these makes the whole file unreadable as TOML, in contrast to a single bad value,
  // which costs only that value.
  const struct {
    const char* what;
    QByteArray content;
  } cases[] = {
      {"syntax error", "[general\napp_locale = \"zh_CN\"\n"},
      {"not UTF-8", "[general]\napp_locale = \"\xff\xfe\"\n"},
      {"duplicate key", "[general]\ntime_zone = \"UTC\"\ntime_zone = \"UTC\"\n"},
  };
  qint64 step = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The steps are 1, 2 and 3 ms, so each case gets its own time stamp and its own file name. The
    // name is worked out before the start, because the service builds it from the same clock.
    time->advance(++step);
    const QString aside = supportDir() + "/config.invalid." + QString::number(time->nowMs()) + ".toml";
    auto config = started(&c.content);
    EXPECT_EQ(readFile(aside), c.content);
    EXPECT_EQ(readFile(configPath()), QByteArray(kCanonical));
    // The first file asks for zh_CN, yet the result is en_US: nothing is salvaged from a broken
    // file.
    EXPECT_EQ(config->appLocaleId().current(), "en_US");
  }
  // Three files remain, so no case overwrote the file kept by an earlier one.
  EXPECT_EQ(QDir(supportDir()).entryList({"config.invalid.*.toml"}).size(), 3);
}

TEST_F(ConfigServiceTest, TheFileIsRewrittenInTheFixedKeyOrderWithItsValuesAndWithoutUnknownKeys) {
  // Tables and keys stand in another order than the canonical one, with unknown keys at the top,
  // inside a known table and in a table of their own. Keys left out, such as down_color, must come
  // back with their defaults.
  const QByteArray shuffled =
      "unknown_top = 1\n"
      "[chart]\n"
      "up_color = \"#00FF00\"\n"
      "chart_style = \"line\"\n"
      "extra = \"dropped\"\n"
      "price_precision = 5\n"
      "show_trade_lines = true\n"
      "[trading]\n"
      "auto_trading_enabled = false\n"
      "[general]\n"
      "time_format = \"english_date\"\n"
      "time_zone = \"UTC\"\n"
      "app_locale = \"zh_CN\"\n"
      "default_data_source = \"OKX\"\n"
      "[other]\n"
      "x = 1\n";
  auto config = started(&shuffled);
  // Starts from the canonical text and swaps in the given values. replace() changes every
  // occurrence, so each pattern has to match just one place; that is why several include the key
  // name. The six-digit #00FF00 is expected back as #FF00FF00, with full opacity in front.
  QByteArray expected(kCanonical);
  expected.replace("\"Binance\"", "\"OKX\"")
      .replace("\"en_US\"", "\"zh_CN\"")
      .replace("\"Asia/Shanghai\"", "\"UTC\"")
      .replace("\"yyyy_mm_dd\"", "\"english_date\"")
      .replace("auto_trading_enabled = true", "auto_trading_enabled = false")
      .replace("\"hollowCandles\"", "\"line\"")
      .replace("show_trade_lines = false", "show_trade_lines = true")
      .replace("price_precision = 2", "price_precision = 5")
      .replace("up_color = \"#FF34CE81\"", "up_color = \"#FF00FF00\"");
  EXPECT_EQ(readFile(configPath()), expected);

  // Read back by a new start: the same values, the same text.
  auto again = started();
  EXPECT_EQ(readFile(configPath()), expected);
  EXPECT_EQ(again->defaultDataSource().current(), "OKX");
  EXPECT_EQ(again->chartSettings().current().upColor, 0xFF00FF00u);
  EXPECT_EQ(Translations::instance().locale(), kLocaleZhCn);
}

TEST_F(ConfigServiceTest, UpdatesSurviveARestart) {
  {
    // The inner scope destroys the first service, so only the file can carry the values over to
    // the second.
    auto config = started();
    awaitSync(config->updateChartSettings(config->chartSettings().current().copyWith([](AppChartSettings& s) {
      s.pointerMode = ChartPointerMode::mouse;
      s.priceAxisAlignment = PriceAxisAlignment::left;
      s.backgroundColor = 0x0A0B0C0D;
      s.showGrid = false;
    })));
    // The surrounding spaces are trimmed before the value is stored, as the check after the
    // restart shows.
    awaitSync(config->updateTimeFormatId(" dd_mm_yyyy "));
    awaitSync(config->updateAutoTradingEnabled(false));
  }
  auto config = started();
  const AppChartSettings s = config->chartSettings().current();
  EXPECT_EQ(s.pointerMode, ChartPointerMode::mouse);
  EXPECT_EQ(s.priceAxisAlignment, PriceAxisAlignment::left);
  EXPECT_EQ(s.backgroundColor, 0x0A0B0C0Du);
  EXPECT_FALSE(s.showGrid);
  EXPECT_EQ(config->timeFormatId().current(), "dd_mm_yyyy");
  EXPECT_FALSE(config->autoTradingEnabled().current());
  // The top byte 0x0A is the opacity and is written with its leading zero, giving eight digits.
  EXPECT_TRUE(readFile(configPath()).contains("background_color = \"#0A0B0C0D\"\n"));
}

// One file per row; each check reads the applied values.
TEST_F(ConfigServiceTest, EachValueFallsBackAloneByItsRule) {
  using Check = std::function<void(ConfigService&)>;
  // Precision is cut to whole digits and held within 0 to 8: 3.9 gives 3, 12 gives 8 and -3 gives
  // 0. Text is trimmed and read as a decimal number, so " 6 " gives 6, while "abc", "0x5" and nan
  // give the default 2. A colour takes six or eight hex digits after an optional # or 0x prefix,
  // but not both prefixes and no sign. Six digits get FF in front; anything else gives the
  // default.
  const struct {
    // Several rows hold one bad value, and the file is still accepted. Data source names are
    // trimmed but matched by case: " ByBit " is taken, while "okx" falls back to Binance.
    const char* toml;
    Check check;
  } cases[] = {
      {"[chart]\nprice_precision = 12", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 8); }},
      {"[chart]\nprice_precision = -3", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 0); }},
      {"[chart]\nprice_precision = 3.9", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 3); }},
      {"[chart]\nprice_precision = nan", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 2); }},
      {"[chart]\nprice_precision = \" 6 \"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 6); }},
      {"[chart]\nprice_precision = \"abc\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 2); }},
      {"[chart]\nprice_precision = \"0x5\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().pricePrecision, 2); }},
      {"[chart]\nup_color = \"#00FF00\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0xFF00FF00u); }},
      {"[chart]\nup_color = \" 0X1122AABB \"",
       [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0x1122AABBu); }},
      {"[chart]\nup_color = \"#12345\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0xFF34CE81u); }},
      {"[chart]\nup_color = \"#0x112233\"",
       [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0xFF34CE81u); }},
      {"[chart]\nup_color = \"+1234567\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0xFF34CE81u); }},
      {"[chart]\nup_color = \"GGGGGGGG\"", [](auto& c) { EXPECT_EQ(c.chartSettings().current().upColor, 0xFF34CE81u); }},
      {"[chart]\nshow_grid = \"TRUE \"\nshow_ohlc = \"false\"",
       [](auto& c) {
         // Text is accepted for a flag, with case and outer spaces ignored. Both flags default to
         // true, so it is show_ohlc that proves the text was read.
         EXPECT_TRUE(c.chartSettings().current().showGrid);
         EXPECT_FALSE(c.chartSettings().current().showOhlc);
       }},
      {"[chart]\nshow_grid = \"yes\"\nshow_price_axis = 0",
       [](auto& c) {
         // Neither "yes" nor the number 0 counts as a flag, so both keys keep their default of
         // true.
         EXPECT_TRUE(c.chartSettings().current().showGrid);
         EXPECT_TRUE(c.chartSettings().current().showPriceAxis);
         EXPECT_FALSE(c.chartSettings().current().showTradeLines);  // missing
       }},
      {"[chart]\nchart_style = \"Candles\"",
       [](auto& c) { EXPECT_EQ(c.chartSettings().current().chartStyle, ChartStyle::hollowCandles); }},
      {"[chart]\nchart_style = \" kagi \"\npointer_mode = \"mouse\"\nprice_axis_alignment = \"none\"",
       [](auto& c) {
         // All three choices are read from text, and the spaces around kagi do no harm. An unknown
         // name, as in the row before, gives that key's default.
         EXPECT_EQ(c.chartSettings().current().chartStyle, ChartStyle::kagi);
         EXPECT_EQ(c.chartSettings().current().pointerMode, ChartPointerMode::mouse);
         EXPECT_EQ(c.chartSettings().current().priceAxisAlignment, PriceAxisAlignment::none);
       }},
      {"[general]\ndefault_data_source = \"Kraken\"",
       [](auto& c) { EXPECT_EQ(c.defaultDataSource().current(), "Binance"); }},
      {"[general]\ndefault_data_source = \"okx\"", [](auto& c) { EXPECT_EQ(c.defaultDataSource().current(), "Binance"); }},
      {"[general]\ndefault_data_source = \" ByBit \"",
       [](auto& c) { EXPECT_EQ(c.defaultDataSource().current(), "ByBit"); }},
      {"[general]\ndefault_data_source = 5", [](auto& c) { EXPECT_EQ(c.defaultDataSource().current(), "Binance"); }},
      {"[general]\napp_locale = \"zh-TW\"", [](auto& c) { EXPECT_EQ(c.appLocaleId().current(), "zh_CN"); }},
      {"[general]\napp_locale = \"EN-gb\"", [](auto& c) { EXPECT_EQ(c.appLocaleId().current(), "en_US"); }},
      {"[general]\napp_locale = \"System\"", [](auto& c) { EXPECT_EQ(c.appLocaleId().current(), "system"); }},
      {"[general]\ntime_zone = \"Europe/Berlin\"\ntime_format = \" mm_dd_yyyy \"",
       [](auto& c) {
         EXPECT_EQ(c.timeZoneId().current(), "Europe/Berlin");
         EXPECT_EQ(c.timeFormatId().current(), "mm_dd_yyyy");
       }},
      {"[general]\ntime_zone = \"Nowhere/City\"\ntime_format = \"MM_DD_YYYY\"",
       [](auto& c) {
         // Format names are matched by case: the lower-case mm_dd_yyyy of the row before is
         // accepted, and the same name in capitals is not.
         EXPECT_EQ(c.timeZoneId().current(), "Asia/Shanghai");
         EXPECT_EQ(c.timeFormatId().current(), "yyyy_mm_dd");
       }},
      {"general = \"not a table\"\n[trading]\nauto_trading_enabled = \"False\"",
       [](auto& c) {
         // A plain value where a table belongs leaves the general settings at their defaults, and
         // the trading table is still read.
         EXPECT_EQ(c.timeZoneId().current(), "Asia/Shanghai");
         EXPECT_FALSE(c.autoTradingEnabled().current());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    const QByteArray content(c.toml);
    auto config = started(&content);
    c.check(*config);
    // Bad values do not make a file broken: nothing is set aside for any row.
    EXPECT_TRUE(QDir(supportDir()).entryList({"config.invalid.*"}).isEmpty());
  }
}

TEST(ConfigServiceLocaleTest, TheLocaleChoiceFollowsTheAppLocaleValue) {
  // An id beginning with zh in any case becomes zh_CN, even "zhx"; "system" is kept, with spaces
  // and case ignored; the rest, including empty text, becomes en_US. The system language counts
  // only for "system": with "ZH" it gives Chinese, whereas "fr_FR" stays English although the
  // system says zh.
  const struct {
    const char* id;
    const char* system;
    const char* normalized;
    Locale locale;
  } cases[] = {
      {"zh-TW", "en", "zh_CN", kLocaleZhCn},  {"fr_FR", "zh", "en_US", kLocaleEnUs},
      {"", "zh", "en_US", kLocaleEnUs},       {"   ", "en", "en_US", kLocaleEnUs},
      {"SYSTEM", "en", "system", kLocaleEnUs}, {" system ", "ZH", "system", kLocaleZhCn},
      {"ZH_cn", "en", "zh_CN", kLocaleZhCn},  {"EN-gb", "zh", "en_US", kLocaleEnUs},
      {"zhx", "en", "zh_CN", kLocaleZhCn},    {"-zh", "en", "en_US", kLocaleEnUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ConfigService::normalizeAppLocaleId(c.id), c.normalized);
    EXPECT_EQ(ConfigService::resolveConfiguredLocale(c.id, c.system), c.locale);
  }
  EXPECT_TRUE(ConfigService::usesChineseChartStrings(kLocaleZhCn));
  // Only the language part decides, whatever its case; the region TW does not matter.
  EXPECT_TRUE(ConfigService::usesChineseChartStrings({"ZH", "TW"}));
  EXPECT_FALSE(ConfigService::usesChineseChartStrings(kLocaleEnUs));
}

TEST_F(ConfigServiceTest, TheLanguageIsReadAloneFromTheFileAndEnglishWhenItCannotBe) {
  const struct {
    const char* name;
    // nullopt stands for no file at all, as opposed to a file without content.
    std::optional<QByteArray> content;
    const char* expected;
  } cases[] = {
      {"absent", std::nullopt, "en_US"},
      {"Chinese", QByteArray("[general]\napp_locale = \"zh-CN\"\n"), "zh_CN"},
      {"system", QByteArray("[general]\napp_locale = \"System\"\n"), "system"},
      {"no general table", QByteArray("[chart]\nshow_grid = true\n"), "en_US"},
      {"syntax error", QByteArray("[general\napp_locale = \"zh_CN\"\n"), "en_US"},
      {"not UTF-8", QByteArray("[general]\napp_locale = \"zh\xff\"\n"), "en_US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the previous row, so each row starts from its own state.
    QFile::remove(configPath());
    if (c.content) writeFile(configPath(), *c.content);
    // Called without a service object. The id comes back normalized but not resolved, so "system"
    // stays "system".
    EXPECT_EQ(ConfigService::readAppLocaleId(configPath()), c.expected);
    // Read only: a broken file stays where it is, for the service to keep aside.
    EXPECT_EQ(readFile(configPath()), c.content.value_or(QByteArray()));
    // Reading the id must not switch the interface language.
    EXPECT_FALSE(Translations::instance().locale().has_value());
  }
  // A folder exists at this path but cannot be read as a file, which also gives English.
  ASSERT_TRUE(QDir().mkpath(configPath() + "_folder"));
  EXPECT_EQ(ConfigService::readAppLocaleId(configPath() + "_folder"), "en_US");
}

TEST_F(ConfigServiceTest, ALanguageChangeSwitchesTheInterfaceOnlyWhenTheLocaleDiffers) {
  auto config = started();
  // A first start leaves the locale unset, and an unset locale would count as a change. Setting
  // English gives the first update a known locale to differ from.
  Translations::instance().setLocale(kLocaleEnUs);
  Lifetime lifetime;
  std::vector<Locale> switched;
  int chartRebuilds = 0;
  config->interfaceLocaleSwitched().subscribe([&](const Locale& l) { switched.push_back(l); }, lifetime);
  config->chartSettings().changes([&](const AppChartSettings&) { ++chartRebuilds; }, lifetime);

  awaitSync(config->updateAppLocaleId(" zh-TW "));
  EXPECT_EQ(config->appLocaleId().current(), "zh_CN");
  EXPECT_EQ(Translations::instance().locale(), kLocaleZhCn);
  EXPECT_EQ(switched, std::vector<Locale>{kLocaleZhCn});
  // The chart settings did not change, but their listeners are notified so that charts are rebuilt
  // in the new language.
  EXPECT_EQ(chartRebuilds, 1);
  EXPECT_TRUE(readFile(configPath()).contains("app_locale = \"zh_CN\"\n"));

  // With the file gone, its return proves that an update to the same language still writes.
  QFile::remove(configPath());
  awaitSync(config->updateAppLocaleId("zh_CN"));
  EXPECT_EQ(switched.size(), 1u);  // same locale: recorded, not switched
  EXPECT_EQ(chartRebuilds, 2);
  EXPECT_TRUE(QFileInfo::exists(configPath()));

  Translations::instance().clearLocale();
  awaitSync(config->updateAppLocaleId("zh_CN"));
  EXPECT_EQ(switched.size(), 2u);  // no current locale counts as a change
}

TEST_F(ConfigServiceTest, AutoTradingWritesOnlyOnAChange) {
  auto config = started();
  QFile::remove(configPath());
  // The default is already true, so nothing is written and the file stays missing. The language
  // update differs here: it writes even for an equal value.
  awaitSync(config->updateAutoTradingEnabled(true));
  EXPECT_FALSE(QFileInfo::exists(configPath()));
  awaitSync(config->updateAutoTradingEnabled(false));
  EXPECT_TRUE(readFile(configPath()).contains("auto_trading_enabled = false\n"));
}

TEST_F(ConfigServiceTest, AnUnknownTimeZoneStoresTheDefaultAndStillRewritesTheFile) {
  auto config = started();
  // Moves away from the default first, so that the fallback below is a visible change. The
  // listener is added afterwards and therefore counts only the second update.
  awaitSync(config->updateTimeZoneId("UTC"));
  Lifetime lifetime;
  int chartRebuilds = 0;
  config->chartSettings().changes([&](const AppChartSettings&) { ++chartRebuilds; }, lifetime);
  QFile::remove(configPath());
  awaitSync(config->updateTimeZoneId("Mars/Olympus"));
  EXPECT_EQ(config->timeZoneId().current(), "Asia/Shanghai");
  EXPECT_EQ(chartRebuilds, 1);
  // Every value is back at its default, so the new file equals the canonical text.
  EXPECT_EQ(readFile(configPath()), QByteArray(kCanonical));
}

TEST_F(ConfigServiceTest, AFailedWriteReachesTheCallerAndKeepsTheNewValue) {
  auto config = started();
  ASSERT_TRUE(QFile::remove(configPath()));
  // The folder makes the write fail, while the service itself has already started normally.
  ASSERT_TRUE(QDir().mkdir(configPath()));  // a folder where the file belongs
  AppChartSettings next = config->chartSettings().current().copyWith([](AppChartSettings& s) { s.showOhlc = false; });
  EXPECT_THROW(awaitSync(config->updateChartSettings(next)), Error);
  // The new value is not rolled back when saving fails, and defaultShowOhlc() reports it as well.
  EXPECT_FALSE(config->chartSettings().current().showOhlc);
  EXPECT_FALSE(config->defaultShowOhlc());
}

// The settings are the user's own: under the usual umask the file is made,
// and a file an earlier version left open to others rewritten, 0600.
TEST_F(ConfigServiceTest, TheFileInTheSupportFolderIsForItsOwnerOnly) {
  // Under this mask a file created with the usual 0666 would end up as 0644, so 0600 shows that
  // the service narrows the mode itself.
  const mode_t previous = ::umask(022);
  auto config = started();
  EXPECT_EQ(modeOf(configPath()), 0600u);
  ASSERT_TRUE(QFile::setPermissions(configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // The value has to differ from the current one, because an unchanged flag writes nothing and the
  // mode would stay 0644.
  awaitSync(config->updateAutoTradingEnabled(false));
  EXPECT_EQ(modeOf(configPath()), 0600u);
  ::umask(previous);
}

TEST_F(ConfigServiceTest, AnUnwritableSupportFolderFallsBackToThePrivateTemporaryFolder) {
  // A plain file named .local prevents the folders below it from being made, so the usual support
  // folder cannot exist.
  writeFile(home.path() + "/.local", "a file where a folder belongs");
  auto config = started();
  // The folder name carries the effective user id, which gives each user a separate folder under a
  // common temporary path.
  const QString folder = tmp.path() + "/zevadov-" + QString::number(geteuid());
  EXPECT_EQ(config->configTomlPath(), folder + "/config.toml");
  EXPECT_EQ(readFile(folder + "/config.toml"), QByteArray(kCanonical));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder + "/config.toml"), 0600u);
  // A later write keeps the file private.
  awaitSync(config->updateAutoTradingEnabled(false));
  EXPECT_EQ(modeOf(folder + "/config.toml"), 0600u);
}

TEST_F(ConfigServiceTest, StartUpFailsWhenTheFallbackIsNotPrivate) {
  writeFile(home.path() + "/.local", "blocked");
  QTemporaryDir elsewhere;
  // The fallback name exists already, as a symbolic link to another folder. Start-up must fail
  // instead of writing through the link, so the target has to stay empty.
  ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.path() + "/zevadov-" + QString::number(geteuid())));
  ConfigService config;
  EXPECT_THROW(awaitSync(config.init()), Error);
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(ConfigServiceTest, WithoutHomeTheSupportFolderLiesInTheWorkingFolder) {
  QTemporaryDir work;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  {
    // The inner scope ends the service and brings HOME back before the working folder is changed
    // again.
    ScopedEnv noHome{{"HOME", {}}};
    auto config = started();
    // Built from currentPath() because the system may report the working folder with links
    // resolved, in a spelling other than work.path().
    EXPECT_EQ(config->configTomlPath(), QDir::currentPath() + "/.local/share/com.kwelt.desktop/config.toml");
    EXPECT_TRUE(QFileInfo::exists(work.path() + "/.local/share/com.kwelt.desktop/config.toml"));
  }
  // Leaves the folder before work is destroyed and deletes it.
  QDir::setCurrent(before);
}

TEST_F(ConfigServiceTest, TheFullMaskSetsItsViewBeforeShowingAndHidesBeforeClearing) {
  // showFullMask and hideFullMask are static and find the service through the registry, so it has
  // to be registered. init() is not needed for the mask.
  auto& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  QObject view;
  Lifetime lifetime;
  std::vector<std::pair<bool, QObject*>> seen;  // (visible, view) at each change
  // Records both values whichever one changed, so the list shows the combined state a listener
  // sees between the two steps.
  auto note = [&] { seen.push_back({config.fullMaskVisible().current(), config.fullMaskWidget().current().data()}); };
  config.fullMaskVisible().changes([&](bool) { note(); }, lifetime);
  config.fullMaskWidget().changes([&](const QPointer<QObject>&) { note(); }, lifetime);

  ConfigService::showFullMask(&view);
  ConfigService::hideFullMask();
  // In order: view set while hidden, shown, hidden, view cleared. A listener therefore never sees
  // a visible mask without a view.
  const std::vector<std::pair<bool, QObject*>> expected{{false, &view}, {true, &view}, {false, &view}, {false, nullptr}};
  EXPECT_EQ(seen, expected);
  // config refers to the object held by the registry and must not be used after this.
  ServiceRegistry::instance().reset();
}

TEST_F(ConfigServiceTest, TheDefaultChartStyleSourceFollowsTheSettingsAndTheLocale) {
  auto config = started();
  Translations::instance().clearLocale();
  // set() stores directly and skips the checks of the update methods. That is how the unknown zone
  // gets in, so defaultChartStyleSource() has to fall back to the default zone by itself.
  config->appLocaleId().set("zh_CN");
  config->timeZoneId().set("Nowhere/City");
  config->timeFormatId().set("dd_mm_yyyy");
  DefaultChartStyleSource source = config->defaultChartStyleSource();
  EXPECT_EQ(source.locale, kLocaleZhCn);  // no current locale: the configured one
  EXPECT_TRUE(source.chineseChartStrings);
  EXPECT_EQ(source.timeZoneId, "Asia/Shanghai");
  EXPECT_EQ(source.timeFormatId, "dd_mm_yyyy");
  EXPECT_EQ(source.axisPattern, "dd/MM");
  EXPECT_EQ(source.crosshairPattern, "dd/MM/yyyy HH:mm:ss");
  Translations::instance().setLocale(kLocaleEnUs);
  // The current locale wins over the configured one, which is still zh_CN.
  EXPECT_FALSE(config->defaultChartStyleSource().chineseChartStrings);
}

TEST_F(ConfigServiceTest, TheDefaultChartStyleFollowsTheSettingsTheZoneTheFormatAndTheLanguage) {
  auto config = started();
  // The flags are switched off from their default of true, and the ten colours are consecutive
  // numbers, so a value passed to the wrong place shows up.
  config->chartSettings().set(config->chartSettings().current().copyWith([](AppChartSettings& s) {
    s.chartStyle = ChartStyle::baseline;
    s.showGrid = false;
    s.showCurrentPrice = false;
    s.showPriceAxis = false;
    s.priceAxisAlignment = PriceAxisAlignment::left;
    s.pricePrecision = 5;
    s.showTimeAxis = false;
    s.baseColor = 0xFF000001;
    s.backgroundColor = 0xFF000002;
    s.upColor = 0xFF000003;
    s.downColor = 0xFF000004;
    s.gridColor = 0xFF000005;
    s.axisTextColor = 0xFF000006;
    s.entryTradeLineColor = 0xFF000007;
    s.takeProfitTradeLineColor = 0xFF000008;
    s.stopLossTradeLineColor = 0xFF000009;
    s.limitOrderTradeLineColor = 0xFF00000A;
  }));
  config->timeZoneId().set("Europe/Berlin");
  config->timeFormatId().set("dd_mm_yyyy");
  Translations::instance().setLocale(kLocaleZhCn);

  const auto style = config->buildDefaultChartStyle();
  EXPECT_EQ(style->chartStyle, ChartStyle::baseline);
  EXPECT_FALSE(style->showGrid || style->showCurrentPrice || style->showPriceAxis || style->showTimeAxis);
  EXPECT_EQ(style->priceAxisAlignment, PriceAxisAlignment::left);
  EXPECT_EQ(style->pricePrecision, 5);
  const QColor colours[] = {style->baseColor,
                            style->backgroundColor,
                            style->upColor,
                            style->downColor,
                            style->gridColor,
                            style->axisTextColor,
                            style->entryTradeLineColor,
                            style->takeProfitTradeLineColor,
                            style->stopLossTradeLineColor,
                            style->limitOrderTradeLineColor};
  // The array follows the order in which the colours were set: index 0 expects 0xFF000001 and
  // index 9 expects 0xFF00000A. A new colour has to keep both lists in step.
  for (quint32 i = 0; i < std::size(colours); ++i) EXPECT_EQ(colours[i].rgba(), 0xFF000001 + i) << i;
  EXPECT_EQ(style->priceAxisWidth, 60);  // not a setting
  EXPECT_EQ(style->timeZone, JovChartTimeZone::iana("Europe/Berlin"));
  EXPECT_EQ(style->localizations, JovChartZhCnLocalizations::shared());

  // Berlin is one hour ahead of UTC on this winter date. Day 5 and month 3 differ, so swapped date
  // parts would be noticed.
  const qint64 t = QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7), Qt::UTC).toMSecsSinceEpoch();  // 10:05:07 in Berlin
  // Only the unit, the major flag and the interval vary; the instant and the zone stay the same
  // for all labels.
  const auto label = [&](JovTimeAxisUnit unit, bool major, qint64 interval) {
    return JovTimeLabelContext{t, interval, unit, major, style->timeZone};
  };
  EXPECT_EQ(style->timeFormatter(t), "05/03/2024 10:05:07");
  // A minor minute tick shows the time, whereas the major hour tick and the day tick below show
  // the date.
  EXPECT_EQ(style->formatTimeAxisLabel(label(JovTimeAxisUnit::minute, false, 60'000)), "10:05");
  EXPECT_EQ(style->formatTimeAxisLabel(label(JovTimeAxisUnit::hour, true, 60'000)), "05/03");
  EXPECT_EQ(style->formatTimeAxisLabel(label(JovTimeAxisUnit::day, false, 86'400'000)), "05/03");
  // The crosshair label keeps the full date and time, whatever the tick unit.
  EXPECT_EQ(style->formatCrosshairTimeLabel(label(JovTimeAxisUnit::minute, true, 60'000)), "05/03/2024 10:05:07");

  // English for every other language; each build is a new style object.
  Translations::instance().setLocale(kLocaleEnUs);
  const auto english = config->buildDefaultChartStyle();
  EXPECT_EQ(english->localizations, JovChartEnLocalizations::shared());
  // Compares pointers. english still holds the earlier object, so the new one cannot have the same
  // address.
  EXPECT_NE(english, config->buildDefaultChartStyle());
}

TEST(AppChartSettingsTest, CopiesAreNewValuesAndColoursAreWrittenAsEightDigits) {
  ObservableValue<AppChartSettings> settings;
  Lifetime lifetime;
  int notified = 0;
  settings.changes([&](const AppChartSettings&) { ++notified; }, lifetime);
  // The copy has equal contents, yet setting it notifies: listeners are called for every new copy,
  // not only for a different one.
  settings.set(settings.current().copyWith());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(colorText(0), "#00000000");
  EXPECT_EQ(colorText(0xFFFF5714), "#FFFF5714");
  EXPECT_EQ(colorText(0x0000ABCD), "#0000ABCD");
  // Each style must survive the way to its name and back. The loop relies on the values running
  // from 0 without gaps and on kagi being the last; a style added after it would not be covered.
  for (int i = 0; i <= static_cast<int>(ChartStyle::kagi); ++i) {
    EXPECT_EQ(parseChartStyle(enumName(static_cast<ChartStyle>(i))), static_cast<ChartStyle>(i));
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The toolbar's installed answer reads whichever settings service the
// registry holds, so it never reads one the registry has dropped.
TEST_F(ConfigServiceTest, TheToolbarSettingsFollowTheRegistrysServiceAndOutliveIt) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  // Makes sure no service is registered, so the answers for an empty registry come first.
  registry.reset();
  ConfigChartToolbarSettings settings;
  EXPECT_EQ(settings.defaultDataSource().current(), "") << "no service: no data source";
  EXPECT_FALSE(settings.autoTradingEnabled().current());
  awaitSync(settings.updateAutoTradingEnabled(true));
  EXPECT_FALSE(settings.autoTradingEnabled().current()) << "and nothing to update";

  const QByteArray canonical(kCanonical);
  // The registry takes ownership, and the reference is valid only until the reset below. The
  // canonical file turns automatic trading on, which makes the last check meaningful.
  ConfigService& config = registry.put(started(&canonical));
  // Compares addresses: the toolbar hands out the service's own observable, so listeners on either
  // one follow the same value.
  EXPECT_EQ(&settings.autoTradingEnabled(), &config.autoTradingEnabled());
  EXPECT_EQ(settings.defaultDataSource().current(), "Binance");

  registry.reset();
  // The service held true, so false here can only be the answer for an empty registry.
  EXPECT_FALSE(settings.autoTradingEnabled().current()) << "the dropped service is not read";
}

}  // namespace
}  // namespace kw
