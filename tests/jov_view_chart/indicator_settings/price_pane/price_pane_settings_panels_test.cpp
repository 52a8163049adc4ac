#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/price_pane/donchian_settings_panel.h"
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"
#include "jov_view_chart/indicator_settings/indicator_settings_registry.h"
#include "jov_view_chart/indicator_settings/settings_panel_driving.h"
#include "jov_view_chart/indicator_settings/price_pane/sar_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/super_trend_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/vwap_settings_panel.h"
#include "jov_view_chart/indicators/indicator_factory.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"
#include "jov_view_chart/paint_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using Series = std::vector<std::optional<double>>;

constexpr QRgb kPicked = test::kFirstPaletteColor;
// The same pick over a tint keeps the tint's opacity.
constexpr QRgb kPickedTint = 0x22292929;

template <typename Renderer>
std::shared_ptr<Renderer> make(const char* name) {
  return std::dynamic_pointer_cast<Renderer>(createIndicator(QString::fromLatin1(name)));
}

class PricePaneSettingsPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 700);
    window_.show();
    QApplication::setActiveWindow(&window_);
  }
  void TearDown() override {
    if (dialog_) delete dialog_.data();
  }
  QWidget* open(const IndicatorRendererPtr& renderer, std::shared_ptr<const JovChartStyle> style = nullptr) {
    if (dialog_) delete dialog_.data();
    dialog_ = showIndicatorSettingsDialog(&window_, IndicatorInstance::fromRenderer(renderer), [this] { ++changes_; },
                                          std::move(style));
    return dialog_->panel();
  }
  static void type(ChartInputWidget* input, const QString& text) { test::typeInto(input, text); }
  static void click(QWidget* widget) { test::clickCentre(widget); }
  static void pickFirstColour(ChartColorPickerDropdown* swatch) { test::pickFirstColor(swatch); }
  void pressReset() { click(dialog_->resetButton()); }
  static std::vector<QString> labels(QWidget* panel) { return test::panelLabels(panel); }

  QWidget window_;
  QPointer<IndicatorSettingsDialog> dialog_;
  int changes_ = 0;
};

TEST_F(PricePaneSettingsPanelsTest, EachPricePaneKindOpensItsOwnPanelFromTheRegistry) {
  struct KindCase {
    const char* name;
    std::function<bool(QWidget*)> isItsPanel;
  };
  const KindCase cases[] = {
      {"VWAP", [](QWidget* p) { return dynamic_cast<VWAPSettingsPanel*>(p) != nullptr; }},
      {"DonChian", [](QWidget* p) { return dynamic_cast<DonchianSettingsPanel*>(p) != nullptr; }},
      {"SuperTrend", [](QWidget* p) { return dynamic_cast<SuperTrendSettingsPanel*>(p) != nullptr; }},
      {"SAR", [](QWidget* p) { return dynamic_cast<SARSettingsPanel*>(p) != nullptr; }},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(c.name));
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(IndicatorSettingsRegistry::hasPanel(renderer->rendererType()));
    EXPECT_TRUE(c.isItsPanel(open(renderer)));
    EXPECT_TRUE(dialog_->resetButton()->isButtonEnabled());
    delete dialog_.data();
    EXPECT_FALSE(IndicatorSettingsRegistry::hasPanel(renderer->rendererType() + QStringLiteral("X")));
  }
}

TEST_F(PricePaneSettingsPanelsTest, EveryLabelIsAChartStringOfTheStylesLanguageSaveTheBadgeNames) {
  for (const std::shared_ptr<const JovChartLocalizations>& language :
       {JovChartEnLocalizations::shared(),
        JovChartZhCnLocalizations::shared()}) {
    const JovChartLocalizations& t = *language;
    SCOPED_TRACE(t.period.toStdString());
    const std::pair<const char*, std::vector<QString>> cases[] = {
        {"VWAP", {t.period}},
        {"DonChian", {t.period, "UP", "MB", "DN"}},
        {"SuperTrend", {t.period, t.multiplier, t.upColor, t.downColor, t.upBackground, t.downBackground}},
        {"SAR", {t.start, t.maximum, t.color}},
    };
    for (const auto& [name, expected] : cases) {
      SCOPED_TRACE(name);
      QWidget* panel =
          open(createIndicator(name), std::make_shared<const JovChartStyle>(JovChartStyle{.localizations = language}));
      EXPECT_EQ(labels(panel), expected);
    }
  }
}

TEST_F(PricePaneSettingsPanelsTest, EveryPeriodFieldTakesAnyWholeNumberAboveZeroAndAppliesEachValidKeystroke) {
  struct KindCase {
    const char* name;
    std::function<ChartInputWidget*(QWidget*)> field;
    std::function<int(const IndicatorRenderer&)> period;
  };
  const KindCase kinds[] = {
      {"VWAP", [](QWidget* p) { return static_cast<VWAPSettingsPanel*>(p)->periodInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const VWAPRenderer&>(r).period(); }},
      {"DonChian", [](QWidget* p) { return static_cast<DonchianSettingsPanel*>(p)->periodInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const DonChianRenderer&>(r).period(); }},
      {"SuperTrend", [](QWidget* p) { return static_cast<SuperTrendSettingsPanel*>(p)->periodInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const SuperTrendRenderer&>(r).period(); }},
  };
  // Typed over a field showing "25"; a valid prefix applies on the way.
  struct TypedCase {
    const char* text;
    int period;
  };
  const TypedCase typed[] = {{"21", 21},  {"0", 25},      {"abc", 25},   {"-3", 25},   {"", 25},   {"0x10", 25},
                             {"1e3", 1},  {"5001", 5001}, {"5000", 5000}, {" 7 ", 7},  {"1", 1}};
  for (const KindCase& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(kind.name));
    ChartInputWidget* field = kind.field(open(renderer));
    for (const TypedCase& c : typed) {
      SCOPED_TRACE(c.text);
      type(field, QStringLiteral("25"));
      ASSERT_EQ(kind.period(*renderer), 25);
      const int before = changes_;
      type(field, QString::fromLatin1(c.text));
      EXPECT_EQ(kind.period(*renderer), c.period);
      EXPECT_EQ(field->effectiveController()->text(), QString::fromLatin1(c.text));
      if (c.period == 25) {
        EXPECT_EQ(changes_, before);
      }
    }
  }
}

TEST_F(PricePaneSettingsPanelsTest, EveryRealFieldTakesPlainDecimalsAboveZeroWithNoCeiling) {
  struct FieldCase {
    const char* name;
    const char* shown;  // the default's text as the field opens
    std::function<ChartInputWidget*(QWidget*)> field;
    std::function<double(const IndicatorRenderer&)> value;
  };
  const FieldCase fields[] = {
      {"SuperTrend", "3.0", [](QWidget* p) { return static_cast<SuperTrendSettingsPanel*>(p)->multiplierInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const SuperTrendRenderer&>(r).multiplier(); }},
      {"SAR", "0.02", [](QWidget* p) { return static_cast<SARSettingsPanel*>(p)->stepInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const SARRenderer&>(r).step(); }},
      {"SAR", "0.2", [](QWidget* p) { return static_cast<SARSettingsPanel*>(p)->maxStepInput(); },
       [](const IndicatorRenderer& r) { return static_cast<const SARRenderer&>(r).maxStep(); }},
  };
  // Typed over a field showing "3".
  struct TypedCase {
    const char* text;
    double value;
  };
  const TypedCase typed[] = {{"2.5", 2.5}, {"2.", 2.0}, {".5", 0.5},  {"0", 3.0},   {"0.0", 3.0}, {"-1", 3.0},
                             {"1e3", 1.0}, {"0x2", 3.0}, {"inf", 3.0}, {"nan", 3.0}, {"", 3.0},   {"1.2.3", 1.2},
                             {"250000", 250000}};
  for (const FieldCase& f : fields) {
    SCOPED_TRACE(f.shown);
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(f.name));
    ChartInputWidget* field = f.field(open(renderer));
    EXPECT_EQ(field->effectiveController()->text(), QString::fromLatin1(f.shown));
    for (const TypedCase& c : typed) {
      SCOPED_TRACE(c.text);
      type(field, QStringLiteral("3"));
      type(field, QString::fromLatin1(c.text));
      EXPECT_DOUBLE_EQ(f.value(*renderer), c.value);
    }
  }
}

TEST_F(PricePaneSettingsPanelsTest, EverySwatchAndTintCheckEditsItsOwnFieldAtOnce) {
  struct ControlCase {
    const char* name;
    const char* control;
    std::function<void(QWidget*)> edit;
    std::function<bool(const IndicatorRenderer&)> edited;  // the field changed, the others kept
  };
  const auto donchian = [](const IndicatorRenderer& r) -> const DonChianRenderer& {
    return static_cast<const DonChianRenderer&>(r);
  };
  const auto trend = [](const IndicatorRenderer& r) -> const SuperTrendRenderer& {
    return static_cast<const SuperTrendRenderer&>(r);
  };
  using D = DonchianSettingsPanel;
  using S = SuperTrendSettingsPanel;
  const ControlCase cases[] = {
      {"VWAP", "colour", [](QWidget* p) { pickFirstColour(static_cast<VWAPSettingsPanel*>(p)->colorSwatch()); },
       [](const IndicatorRenderer& r) { return static_cast<const VWAPRenderer&>(r).color().rgba() == kPicked; }},
      {"DonChian", "UP", [](QWidget* p) { pickFirstColour(static_cast<D*>(p)->colorSwatch(D::upper)); },
       [&](const IndicatorRenderer& r) {
         return donchian(r).upperColor().rgba() == kPicked &&
                donchian(r).middleColor().rgba() == DonChianRenderer::kDefaultMiddleColor &&
                donchian(r).lowerColor().rgba() == DonChianRenderer::kDefaultLowerColor;
       }},
      {"DonChian", "MB", [](QWidget* p) { pickFirstColour(static_cast<D*>(p)->colorSwatch(D::middle)); },
       [&](const IndicatorRenderer& r) {
         return donchian(r).middleColor().rgba() == kPicked &&
                donchian(r).upperColor().rgba() == DonChianRenderer::kDefaultUpperColor &&
                donchian(r).lowerColor().rgba() == DonChianRenderer::kDefaultLowerColor;
       }},
      {"DonChian", "DN", [](QWidget* p) { pickFirstColour(static_cast<D*>(p)->colorSwatch(D::lower)); },
       [&](const IndicatorRenderer& r) {
         return donchian(r).lowerColor().rgba() == kPicked &&
                donchian(r).upperColor().rgba() == DonChianRenderer::kDefaultUpperColor &&
                donchian(r).middleColor().rgba() == DonChianRenderer::kDefaultMiddleColor;
       }},
      {"SuperTrend", "up line", [](QWidget* p) { pickFirstColour(static_cast<S*>(p)->lineSwatch(S::up)); },
       [&](const IndicatorRenderer& r) {
         return trend(r).upColor().rgba() == kPicked &&
                trend(r).downColor().rgba() == SuperTrendRenderer::kDefaultDownColor;
       }},
      {"SuperTrend", "down line", [](QWidget* p) { pickFirstColour(static_cast<S*>(p)->lineSwatch(S::down)); },
       [&](const IndicatorRenderer& r) {
         return trend(r).downColor().rgba() == kPicked &&
                trend(r).upColor().rgba() == SuperTrendRenderer::kDefaultUpColor;
       }},
      {"SuperTrend", "up tint", [](QWidget* p) { pickFirstColour(static_cast<S*>(p)->fillSwatch(S::up)); },
       [&](const IndicatorRenderer& r) {
         return trend(r).upFillColor().rgba() == kPickedTint &&
                trend(r).downFillColor().rgba() == SuperTrendRenderer::kDefaultDownFillColor;
       }},
      {"SuperTrend", "down tint", [](QWidget* p) { pickFirstColour(static_cast<S*>(p)->fillSwatch(S::down)); },
       [&](const IndicatorRenderer& r) {
         return trend(r).downFillColor().rgba() == kPickedTint &&
                trend(r).upFillColor().rgba() == SuperTrendRenderer::kDefaultUpFillColor;
       }},
      {"SuperTrend", "up tint off", [](QWidget* p) { click(static_cast<S*>(p)->fillCheck(S::up)); },
       [&](const IndicatorRenderer& r) { return !trend(r).showUpFill() && trend(r).showDownFill(); }},
      {"SuperTrend", "down tint off", [](QWidget* p) { click(static_cast<S*>(p)->fillCheck(S::down)); },
       [&](const IndicatorRenderer& r) { return trend(r).showUpFill() && !trend(r).showDownFill(); }},
      {"SAR", "colour", [](QWidget* p) { pickFirstColour(static_cast<SARSettingsPanel*>(p)->colorSwatch()); },
       [](const IndicatorRenderer& r) { return static_cast<const SARRenderer&>(r).color().rgba() == kPicked; }},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.control);
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(c.name));
    QWidget* panel = open(renderer);
    const int before = changes_;
    c.edit(panel);
    EXPECT_TRUE(c.edited(*renderer));
    EXPECT_EQ(changes_, before + 1);
  }
}

// A colour changes no cache key, so only the panel's markDirty makes the
// renderer see an older candle rewritten in place.
TEST_F(PricePaneSettingsPanelsTest, AnAppliedEditRecomputesOverTheCandlesAsTheyAreNow) {
  struct KindCase {
    const char* name;
    std::function<ChartColorPickerDropdown*(QWidget*)> swatch;
    std::function<Series(const IndicatorRenderer&)> cached;
    std::function<Series(std::span<const KLineEntity>)> computed;
  };
  const KindCase kinds[] = {
      {"VWAP", [](QWidget* p) { return static_cast<VWAPSettingsPanel*>(p)->colorSwatch(); },
       [](const IndicatorRenderer& r) { return static_cast<const VWAPRenderer&>(r).values(); },
       [](std::span<const KLineEntity> c) { return VWAPRenderer::computeValues(c, VWAPRenderer::kDefaultPeriod); }},
      {"DonChian",
       [](QWidget* p) { return static_cast<DonchianSettingsPanel*>(p)->colorSwatch(DonchianSettingsPanel::middle); },
       [](const IndicatorRenderer& r) { return static_cast<const DonChianRenderer&>(r).channel().upper; },
       [](std::span<const KLineEntity> c) {
         return DonChianRenderer::computeChannel(c, DonChianRenderer::kDefaultPeriod).upper;
       }},
      {"SuperTrend",
       [](QWidget* p) {
         return static_cast<SuperTrendSettingsPanel*>(p)->fillSwatch(SuperTrendSettingsPanel::down);
       },
       [](const IndicatorRenderer& r) { return static_cast<const SuperTrendRenderer&>(r).cached().values; },
       [](std::span<const KLineEntity> c) {
         return SuperTrendRenderer::computeSuperTrend(c, SuperTrendRenderer::kDefaultPeriod,
                                                      SuperTrendRenderer::kDefaultMultiplier)
             .values;
       }},
      {"SAR", [](QWidget* p) { return static_cast<SARSettingsPanel*>(p)->colorSwatch(); },
       [](const IndicatorRenderer& r) { return static_cast<const SARRenderer&>(r).values(); },
       [](std::span<const KLineEntity> c) {
         return SARRenderer::computeSarValues(c, SARRenderer::kDefaultStep, SARRenderer::kDefaultMaxStep);
       }},
  };
  for (const KindCase& kind : kinds) {
    SCOPED_TRACE(kind.name);
    auto candles = std::make_shared<std::vector<KLineEntity>>(test::wavingCandles(40));
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(kind.name));
    renderer->updateData(candles);
    const Series before = kind.cached(*renderer);
    KLineEntity& older = (*candles)[2];
    older.high *= 3;
    older.low /= 3;
    renderer->updateData(candles);
    ASSERT_EQ(kind.cached(*renderer), before) << "the rewrite alone goes unseen";
    ASSERT_NE(kind.computed(*candles), before);

    pickFirstColour(kind.swatch(open(renderer)));
    renderer->updateData(candles);
    EXPECT_EQ(kind.cached(*renderer), kind.computed(*candles));
  }
}

TEST_F(PricePaneSettingsPanelsTest, ResetRestoresEachKindsDefaultsInTheFieldsAndTheRenderer) {
  struct ResetCase {
    const char* name;
    std::function<void(IndicatorRenderer&)> change;
    std::function<std::vector<ChartInputWidget*>(QWidget*)> fields;
    std::vector<QString> opened;  // the changed values, as the fields open
    std::vector<QString> reset;
    std::function<bool(const IndicatorRenderer&)> isDefault;
  };
  const QColor odd = QColor::fromRgba(0xFF123456);
  const ResetCase cases[] = {
      {"VWAP",
       [&](IndicatorRenderer& r) {
         auto& v = static_cast<VWAPRenderer&>(r);
         v.setPeriod(33);
         v.setColor(odd);
       },
       [](QWidget* p) { return std::vector{static_cast<VWAPSettingsPanel*>(p)->periodInput()}; },
       {"33"},
       {"14"},
       [](const IndicatorRenderer& r) {
         auto& v = static_cast<const VWAPRenderer&>(r);
         return v.period() == 14 && v.color().rgba() == 0xFFFF9800;
       }},
      {"DonChian",
       [&](IndicatorRenderer& r) {
         auto& d = static_cast<DonChianRenderer&>(r);
         d.setPeriod(7);
         d.setUpperColor(odd);
         d.setMiddleColor(odd);
         d.setLowerColor(odd);
       },
       [](QWidget* p) { return std::vector{static_cast<DonchianSettingsPanel*>(p)->periodInput()}; },
       {"7"},
       {"20"},
       [](const IndicatorRenderer& r) {
         auto& d = static_cast<const DonChianRenderer&>(r);
         return d.period() == 20 && d.upperColor().rgba() == 0xFFF44336 && d.middleColor().rgba() == 0xFFFFEB3B &&
                d.lowerColor().rgba() == 0xFF4CAF50;
       }},
      {"SuperTrend",
       [&](IndicatorRenderer& r) {
         auto& s = static_cast<SuperTrendRenderer&>(r);
         s.setPeriod(12);
         s.setMultiplier(2.5);
         s.setUpColor(odd);
         s.setDownColor(odd);
         s.setShowUpFill(false);
         s.setShowDownFill(false);
         s.setUpFillColor(odd);
         s.setDownFillColor(odd);
       },
       [](QWidget* p) {
         auto* s = static_cast<SuperTrendSettingsPanel*>(p);
         return std::vector{s->periodInput(), s->multiplierInput()};
       },
       {"12", "2.5"},
       {"10", "3.0"},
       [](const IndicatorRenderer& r) {
         auto& s = static_cast<const SuperTrendRenderer&>(r);
         return s.period() == 10 && s.multiplier() == 3.0 && s.upColor().rgba() == 0xFF4CAF50 &&
                s.downColor().rgba() == 0xFFF44336 && s.showUpFill() && s.showDownFill() &&
                s.upFillColor().rgba() == 0x224CAF50 && s.downFillColor().rgba() == 0x22F44336;
       }},
      {"SAR",
       [&](IndicatorRenderer& r) {
         auto& s = static_cast<SARRenderer&>(r);
         s.setStep(0.3);
         s.setMaxStep(0.25);
         s.setColor(odd);
       },
       [](QWidget* p) {
         auto* s = static_cast<SARSettingsPanel*>(p);
         return std::vector{s->stepInput(), s->maxStepInput()};
       },
       {"0.3", "0.25"},
       {"0.02", "0.2"},
       [](const IndicatorRenderer& r) {
         auto& s = static_cast<const SARRenderer&>(r);
         return s.step() == 0.02 && s.maxStep() == 0.2 && s.color().rgba() == 0xFFFF9800;
       }},
  };
  const auto texts = [](const std::vector<ChartInputWidget*>& fields) {
    std::vector<QString> out;
    for (ChartInputWidget* field : fields) out.push_back(field->effectiveController()->text());
    return out;
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IndicatorRendererPtr renderer = createIndicator(QString::fromLatin1(c.name));
    c.change(*renderer);
    const std::vector<ChartInputWidget*> fields = c.fields(open(renderer));
    EXPECT_EQ(texts(fields), c.opened);
    ASSERT_FALSE(c.isDefault(*renderer));
    const int before = changes_;
    pressReset();
    EXPECT_TRUE(c.isDefault(*renderer));
    EXPECT_EQ(texts(fields), c.reset);
    EXPECT_EQ(changes_, before + 1);
  }
}

TEST_F(PricePaneSettingsPanelsTest, ResetShowsTheDefaultsOnTheTintChecks) {
  auto renderer = make<SuperTrendRenderer>("SuperTrend");
  renderer->setShowUpFill(false);
  auto* panel = static_cast<SuperTrendSettingsPanel*>(open(renderer));
  EXPECT_FALSE(panel->fillCheck(SuperTrendSettingsPanel::up)->value());
  EXPECT_TRUE(panel->fillCheck(SuperTrendSettingsPanel::down)->value());
  pressReset();
  EXPECT_TRUE(panel->fillCheck(SuperTrendSettingsPanel::up)->value());
}

}  // namespace
}  // namespace kw
