#include "pages/main/footer/footer_widgets.h"

#include "common/i18n/translation.h"
#include "common/utils/time_zone_utils.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/main_footer.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QFontMetricsF>
#include <QTest>

#include <memory>

namespace kw {
namespace {

constexpr qint64 kStart = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC

class FooterWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(1000, 300);
    footer_ = new FooterWidgets(
        {.latencyMs = &latency_,
         .timeZoneId = &zone_,
         .timeFormatId = &format_,
         .version = &version_,
         .chooseTimeZone = [this](const QString& id) { chosen_.push_back(id); },
         .openFeedback = [this](QWidget* footer) { feedbackFrom_.push_back(footer); }},
        window_.get());
    footer_->setGeometry(0, 300 - footer_->sizeHint().height(), 1000, footer_->sizeHint().height());
    window_->show();
    testing::pumpEvents(3);
  }
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString clockText() const { return footer_->clockText()->text(); }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_{kStart};
  ObservableValue<std::optional<qint64>> latency_;
  ObservableValue<QString> zone_{QStringLiteral("Asia/Shanghai")};
  ObservableValue<QString> format_{QStringLiteral("yyyy_mm_dd")};
  ObservableValue<QString> version_{QStringLiteral("--")};
  std::vector<QString> chosen_;
  std::vector<QWidget*> feedbackFrom_;
  std::unique_ptr<QWidget> window_;
  FooterWidgets* footer_ = nullptr;
};

TEST_F(FooterWidgetsTest, TheClockTicksEverySecondAndFollowsTheZoneAndTheDateFormat) {
  EXPECT_EQ(clockText(), QStringLiteral("2023-11-15 06:13:20"));
  time_->advance(999);
  EXPECT_EQ(clockText(), QStringLiteral("2023-11-15 06:13:20"));
  time_->advance(1);
  EXPECT_EQ(clockText(), QStringLiteral("2023-11-15 06:13:21"));

  struct Case {
    const char* zone;
    const char* format;
    const char* expected;
  };
  for (const Case& c : {Case{"UTC", "yyyy_mm_dd", "2023-11-14 22:13:21"},
                        Case{"America/New_York", "yyyy_mm_dd", "2023-11-14 17:13:21"},
                        Case{"Asia/Shanghai", "dd_mm_yyyy", "15/11/2023 06:13:21"},
                        Case{"Asia/Shanghai", "mm_dd_yyyy", "11/15/2023 06:13:21"}}) {
    zone_.set(QString::fromLatin1(c.zone));
    format_.set(QString::fromLatin1(c.format));
    EXPECT_EQ(clockText(), QString::fromLatin1(c.expected)) << c.zone << " " << c.format;
  }
}

TEST_F(FooterWidgetsTest, TheZoneFaceShowsTheOptionLabelOrTheRawId) {
  EXPECT_EQ(footer_->timeZoneLabel()->text(), FooterWidgets::resolveTimeZoneLabel(QStringLiteral("Asia/Shanghai")));
  EXPECT_EQ(FooterWidgets::resolveTimeZoneLabel(QStringLiteral("UTC")), QStringLiteral("(UTC+0) UTC"));
  zone_.set(QStringLiteral("Mars/Olympus"));
  EXPECT_EQ(footer_->timeZoneLabel()->text(), QStringLiteral("Mars/Olympus"));
}

TEST_F(FooterWidgetsTest, LatencyChangesSwapTheSignalAndTheText) {
  EXPECT_EQ(footer_->latencyIcon()->assetPath(), QStringLiteral("assets/svg/signal_0.svg"));
  EXPECT_EQ(footer_->latencyText()->text(), QStringLiteral("--"));
  latency_.set(86);
  EXPECT_EQ(footer_->latencyIcon()->assetPath(), QStringLiteral("assets/svg/signal_4.svg"));
  EXPECT_EQ(footer_->latencyText()->text(), QStringLiteral("86ms"));
  latency_.set(3200);
  EXPECT_EQ(footer_->latencyIcon()->assetPath(), QStringLiteral("assets/svg/signal_1.svg"));
  EXPECT_EQ(footer_->latencyText()->textColor(), QColor::fromRgba(0xFFED201D));
  latency_.set(std::nullopt);  // socket down or the ping timed out
  EXPECT_EQ(footer_->latencyText()->text(), QStringLiteral("--"));
}

TEST_F(FooterWidgetsTest, TheVersionFollowsTheAppInfo) {
  EXPECT_EQ(footer_->versionText()->text(), QStringLiteral("--"));
  version_.set(QStringLiteral("0.1.0"));
  EXPECT_EQ(footer_->versionText()->text(), QStringLiteral("0.1.0"));
}

// The version's 80 pixels do not hold "Update available": its section grows
// to the words in each language, and back when the language changes.
TEST(FooterUpdateWordsTest, TheUpdateButtonSaysItsWordsWholeInEitherLanguage) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStart};
  ObservableValue<bool> updateAvailable{true};
  QWidget window;
  window.resize(1280, 25);
  auto* footer = new FooterWidgets({.updateAvailable = &updateAvailable}, &window);
  footer->setGeometry(0, 0, 1280, 25);
  window.show();
  for (const Locale& language : {kLocaleEnUs, kLocaleZhCn, kLocaleEnUs}) {
    Translations::instance().setLocale(language);
    testing::pumpEvents(3);
    auto* words = footer->updateButton()->findChild<TextWidget*>();
    ASSERT_NE(words, nullptr);
    const double need =
        QFontMetricsF(words->textFont()).horizontalAdvance(kw::tr(QStringLiteral("update_available_short")));
    EXPECT_GE(words->width(), need) << language.id().toStdString();
    EXPECT_EQ(words->text(), kw::tr(QStringLiteral("update_available_short")));
  }
}

TEST_F(FooterWidgetsTest, TheChooserListsEveryZoneAndReportsThePickedId) {
  const auto& options = AppTimeZoneUtils::supportedOptions();
  AppDropdown* dropdown = footer_->timeZoneDropdown();
  ASSERT_EQ(dropdown->options().items.size(), options.size());
  EXPECT_EQ(dropdown->options().menuWidth, 250);
  EXPECT_EQ(dropdown->options().maxHeight, 800);

  QTest::mouseClick(dropdown, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_NE(dropdown->menu(), nullptr);
  ASSERT_FALSE(dropdown->menu()->rows().empty());
  QTest::mouseClick(dropdown->menu()->rows()[0], Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(chosen_, (std::vector<QString>{options.front().id}));
  EXPECT_EQ(dropdown->menu(), nullptr);
}

TEST_F(FooterWidgetsTest, TheFeedbackButtonOpensTheFeedbackWindowFromTheFooter) {
  QTest::mouseClick(footer_->feedbackButton(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(feedbackFrom_, (std::vector<QWidget*>{footer_}));
}

// Without the services (a page built in a bare registry) the footer still
// builds, with its own defaults, and a picked zone shows at once.
TEST(MainFooterTest, BuildsWithoutServices) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{kStart};
  QWidget window;
  auto* footer = qobject_cast<FooterWidgets*>(createMainFooter(&window));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->parentWidget(), &window);
  EXPECT_EQ(footer->clockText()->text(), QStringLiteral("2023-11-15 06:13:20"));
  EXPECT_EQ(footer->versionText()->text(), QStringLiteral("--"));
  EXPECT_EQ(footer->height(), 25);
}

// Under a palette of one colour the right group paints only that colour: a
// literal in the footer would show as another one. The latency at the left
// keeps its fixed signal colours and is left out.
TEST_F(FooterWidgetsTest, TheRightGroupPaintsOnlyWithThePalette) {
  testing::ScopedKitPalette probe(testing::probePalette());
  testing::pumpEvents(3);
  const QImage picture = testing::renderAt(*footer_);
  int others = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 200; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      if (qAlpha(pixel) > 0 && (pixel & 0xFFFFFF) != 0xFF00FF) ++others;
    }
  }
  EXPECT_EQ(others, 0);
}

struct GoldenCase {
  const char* name;
  bool chinese;
  bool update = false;  // a newer build known: the update button
  int width = 1330;
};

class FooterGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// The footer with a measured latency, a zone, the clock, feedback and the
// version or the update button, at a main window's width.
TEST_P(FooterGoldenTest, MatchesThePicture) {
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time{kStart};
  ObservableValue<std::optional<qint64>> latency{std::optional<qint64>(86)};
  ObservableValue<QString> zone{QStringLiteral("Asia/Shanghai")};
  ObservableValue<QString> format{QStringLiteral("yyyy_mm_dd")};
  ObservableValue<QString> version{QStringLiteral("0.1.0")};
  ObservableValue<bool> updateAvailable{GetParam().update};
  const int width = GetParam().width;
  QWidget window;
  window.resize(width, 25);
  auto* footer = new FooterWidgets({.latencyMs = &latency,
                                    .timeZoneId = &zone,
                                    .timeFormatId = &format,
                                    .version = &version,
                                    .updateAvailable = &updateAvailable},
                                   &window);
  footer->setGeometry(0, 0, width, 25);
  window.show();
  testing::pumpEvents(3);
  EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(window), QStringLiteral("pages/main/footer/golden"),
                                       QStringLiteral("footer_") + QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Languages, FooterGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true},
                                           GoldenCase{"update_en", false, true, 1920},
                                           GoldenCase{"update_zh", true, true, 1920},
                                           GoldenCase{"update_1280_en", false, true, 1280},
                                           GoldenCase{"update_1280_zh", true, true, 1280}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
