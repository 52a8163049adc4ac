/*
 * Checks that createIndicator() turns each catalogue name into the right renderer with the right
 * defaults, and throws on names outside the catalogue. One table drives the first test: every row
 * is built, inspected, wrapped in an IndicatorInstance and built again, and its name is collected
 * so the whole list can be held against IndicatorFactory::names(). The colour test goes past the
 * common interface by casting to four concrete types. The last test feeds near misses of valid
 * names and reads the text of the error.
 */
#include "jov_view_chart/indicators/indicator_factory.h"

#include "foundation/errors.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

// One catalogue entry with what its renderer must report. An empty optional means the renderer
// must report no such name at all, which differs from reporting an empty string.
struct Made {
  const char* name;
  const char* kind;
  bool isMain;
  std::optional<QString> shortName;
  std::optional<QString> displayName;
  const char* instanceName;
};

// A null pointer becomes an empty optional. The pointer is tested first because fromUtf8 would
// turn null into an ordinary, present QString.
std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

TEST(IndicatorFactoryTest, MakesEveryCatalogueNameWithItsDefaults) {
  const Made cases[]{
      {"MACD", "MACDRenderer", false, {}, text("Moving Average Convergence Divergence"), "MACD"},
      {"MA", "MARenderer", true, {}, text("Moving Average"), "MA"},
      {"RSI", "RSIRenderer", false, {}, text("Relative Strength Index"), "RSI"},
      {"BOLL", "BollRenderer", true, {}, text("Bollinger Bands"), "Boll"},
      {"EMA", "EMARenderer", true, {}, text("Exponential Moving Average"), "EMA"},
      {"WMA", "WMARenderer", true, {}, text("Weighted Moving Average"), "WMA"},
      {"VWAP", "VWAPRenderer", true, {}, text("Volume Weighted Average Price"), "VWAP"},
      {"SuperTrend", "SuperTrendRenderer", true, {}, text("SuperTrend"), "SuperTrend"},
      {"SAR", "SARRenderer", true, {}, text("Parabolic SAR"), "SAR"},
      {"ATR", "ATRRenderer", false, {}, text("Average True Range"), "ATR"},
      {"CCI", "CCIRenderer", false, {}, text("Commodity Channel Index"), "CCI"},
      {"DonChian", "DonChianRenderer", true, {}, text("Donchian Channel"), "DonChian"},
      {"KDJ", "KDJRenderer", false, {}, text("Stochastic KDJ"), "KDJ"},
      {"MFI", "MFIRenderer", false, {}, text("Money Flow Index"), "MFI"},
      {"OBV", "OBVRenderer", false, {}, text("On Balance Volume"), "OBV"},
      {"Volume", "VolumeRenderer", false, text("VOL"), {}, "VOL"},
      {"VOL", "VolumeRenderer", false, text("VOL"), {}, "VOL"},
      {"Volume Profile", "VolumeProfileRenderer", true, text("VPVR"), text("Visible Range Volume Profile"), "VPVR"},
      {"VPVR", "VolumeProfileRenderer", true, text("VPVR"), text("Visible Range Volume Profile"), "VPVR"},
      {"Market Profile", "MarketProfileRenderer", true, text("Market Profile"),
       text("Time Price Opportunity Profile"), "Market Profile"},
      {"TPO", "MarketProfileRenderer", true, text("Market Profile"), text("Time Price Opportunity Profile"),
       "Market Profile"},
  };
  // Gathers the table's names in row order for the comparison after the loop.
  QStringList names;
  for (const Made& c : cases) {
    names << c.name;
    const IndicatorRendererPtr renderer = createIndicator(c.name);
    // Stops the test here, as the lines below dereference the renderer.
    ASSERT_TRUE(renderer) << c.name;
    EXPECT_EQ(renderer->rendererType(), c.kind) << c.name;
    EXPECT_EQ(renderer->isMain(), c.isMain) << c.name;
    // Main-pane indicators claim no pane of their own and so report 0, while sub-pane ones ask for
    // 80.
    EXPECT_EQ(renderer->defaultPaneHeight(), c.isMain ? 0 : 80) << c.name;
    EXPECT_EQ(renderer->shortName(), c.shortName) << c.name;
    EXPECT_EQ(renderer->displayName(), c.displayName) << c.name;
    // The instance name can differ from the catalogue name: "BOLL" gives "Boll", and both "Volume"
    // and "VOL" give "VOL".
    EXPECT_EQ(IndicatorInstance::fromRenderer(renderer)->name(), c.instanceName) << c.name;
    EXPECT_NE(createIndicator(c.name)->serial(), renderer->serial()) << c.name << ": a new object each call";
  }
  // Compares content and order, aliases included, so a new catalogue entry needs a table row at
  // the same position.
  EXPECT_EQ(IndicatorFactory::names(), names);
}

TEST(IndicatorFactoryTest, GivesTheColouredKindsTheDefaultStyleColours) {
  const QColor up = QColor::fromRgba(0xFF34CE81);
  const QColor down = QColor::fromRgba(0xFFE02D2D);
  // The cast yields null when the factory returns another type, and the ASSERT below catches that
  // before any colour is read.
  const auto macd = std::dynamic_pointer_cast<MACDRenderer>(createIndicator("MACD"));
  const auto volume = std::dynamic_pointer_cast<VolumeRenderer>(createIndicator("VOL"));
  const auto vpvr = std::dynamic_pointer_cast<VolumeProfileRenderer>(createIndicator("VPVR"));
  const auto tpo = std::dynamic_pointer_cast<MarketProfileRenderer>(createIndicator("TPO"));
  ASSERT_TRUE(macd && volume && vpvr && tpo);
  EXPECT_EQ(std::pair(macd->upColor(), macd->downColor()), std::pair(up, down));
  EXPECT_EQ(std::pair(volume->upColor(), volume->downColor()), std::pair(up, down));
  EXPECT_EQ(std::pair(vpvr->upColor, vpvr->downColor), std::pair(up, down));
  EXPECT_EQ(std::pair(tpo->upColor, tpo->downColor), std::pair(up, down));
}

TEST(IndicatorFactoryTest, RejectsEveryOtherNameWithItsText) {
  // Other letter case, spaces, the empty name and the instance names.
  for (const QString name : {"vol", " MA", "MA ", "", "Boll", "boll", "Market profile", "VPvr", "Renderer"}) {
    // Matching is exact: "vol" fails although "VOL" exists, " MA" is not trimmed, and "Boll" is an
    // instance name rather than a catalogue name.
    try {
      createIndicator(name);
      // Reached only when createIndicator() returns normally, so a missing throw can't pass
      // unnoticed.
      ADD_FAILURE() << name.toStdString() << " made a renderer";
    } catch (const Error& error) {
      // The message repeats the name unchanged, with its letter case and spaces.
      EXPECT_EQ(error.text(), "Unknown indicator: " + name);
    }
  }
}

}  // namespace
}  // namespace kw
