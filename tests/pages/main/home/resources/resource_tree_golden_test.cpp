// The home tab with the resource tree: the logged-in pill, the warning of
// an account whose last check failed, a running check's spinner, and the
// mounts that hang under the accounts.
#include "pages/main/home/resources/resource_tree_test_support.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/home_page.h"
#include "support/golden_image.h"

#include <QAbstractAnimation>
#include <QPalette>

namespace kw::test {
namespace {

BlueprintTradeMount mount(const char* id, const Value& account, const char* name, BlueprintTradeMountStatus status) {
  BlueprintTradeMount m;
  m.id = QString::fromLatin1(id);
  m.accountKey = AccountKeyUtils::resolve(account);
  m.accountName = account.value(ApiAccountService::kName).toString();
  m.accountPlatform = account.value(ApiAccountService::kPlatform).toString();
  m.blueprintId = QStringLiteral("bp-") + m.id;
  m.blueprintName = QString::fromLatin1(name);
  m.symbol = QStringLiteral("BTCUSDT");
  m.status = status;
  m.createdAtMs = 1'699'990'000'000;
  m.updatedAtMs = m.createdAtMs;
  return m;
}

QCoro::Task<PermissionCheckResult> neverAnswered(std::shared_ptr<Completion> held) {
  co_await held->wait();
  co_return PermissionCheckResult{};
}

class ResourceTreeGoldenTest : public ResourceTreeTest {
 protected:
  void SetUp() override {
    ResourceTreeTest::SetUp();
    auto& r = ServiceRegistry::instance();
    ConfigService& config = find<ConfigService>();
    config.chartSymbols().assign({});
    config.futuresChartSymbols().assign({});
    mounts = &r.put(std::make_unique<BlueprintTradeMountService>());
    auto& runtime = r.put(std::make_unique<BlueprintLiveRuntimeManager>(*mounts));
    r.put(std::make_unique<BlueprintController>(runtime, *mounts));
    home = &r.put(std::make_unique<HomeController>(HomeChartFeeds{}));
  }
  void TearDown() override {
    held->complete();
    ResourceTreeTest::TearDown();
  }

  QImage shot(QWidget& shown) {
    for (int round = 0; round < 3; ++round) {
      testing::pumpEvents(5);
      time->advance(LoadingSpinner::kTurnMs / 4);
      for (QAbstractAnimation* a : shown.findChildren<QAbstractAnimation*>()) a->setCurrentTime(a->totalDuration());
    }
    testing::pumpEvents(5);
    return testing::renderAt(shown);
  }

  BlueprintTradeMountService* mounts = nullptr;
  HomeController* home = nullptr;
  std::shared_ptr<Completion> held = std::make_shared<Completion>();
};

TEST_F(ResourceTreeGoldenTest, TheHomeTabWithTheTree) {
  store(QStringLiteral("spot desk"));
  store(QStringLiteral("futures main"));  // current
  awaitSync(accounts->recordAccountVerdict(QStringLiteral("t"), QStringLiteral("Futures trading permission is not enabled"),
                                           QStringLiteral("futures main"), QStringLiteral("Binance"), qint64(0)));
  const Value current = *cached(QStringLiteral("futures main"));
  const Value other = *cached(QStringLiteral("spot desk"));
  mounts->mounts().assign({mount("m1", current, "Grid breakout", BlueprintTradeMountStatus::running),
                           mount("m2", current, "Mean reversion", BlueprintTradeMountStatus::stopped),
                           mount("m3", other, "Trend follower", BlueprintTradeMountStatus::error)});
  struct Size {
    int width, height;
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const ScopedLocale shown(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    for (const Size size : {Size{1280, 800}, Size{1920, 1080}}) {
      SCOPED_TRACE((language + u' ' + QString::number(size.width)).toStdString());
      QWidget frame;
      frame.resize(size.width, size.height);
      QPalette palette = frame.palette();
      palette.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
      frame.setPalette(palette);
      frame.setAutoFillBackground(true);
      auto* tab = new HomePage(*home, &frame);
      tab->setGeometry(0, 0, size.width, size.height);
      frame.show();
      testing::pumpEvents(5);
      auto* tree = tab->resourcePane()->findChild<ResourceManagementPage*>();
      if (!tree) tree = qobject_cast<ResourceManagementPage*>(tab->resourcePane());
      ASSERT_NE(tree, nullptr);
      // The other account's check is still running.
      tree->controller().setPermissionVerifier(
          [this](SecretText, SecretText, SecretText, QString) { return neverAnswered(held); });
      spawn(tree->controller().checkAccountPermission(AccountKeyUtils::resolve(other), QStringLiteral("spot desk"),
                                                      QStringLiteral("Binance")));
      ASSERT_TRUE(settle([&] { return tree->controller().isChecking(AccountKeyUtils::resolve(other)); }));
      EXPECT_TRUE(testing::matchesGoldenIn(shot(frame), QStringLiteral("pages/main/home/resources/golden"),
                                           QStringLiteral("home_tree_%1x%2_%3").arg(size.width).arg(size.height).arg(language)));
      held->complete();
      ASSERT_TRUE(settle([&] { return !tree->controller().isChecking(AccountKeyUtils::resolve(other)); }));
      held = std::make_shared<Completion>();
      alerts->alerts.clear();
    }
  }
}

// The tree's "Add" is whole in either language, also after a switch on the
// open tab (English to Chinese: "添加" is wider than "Add").
TEST_F(ResourceTreeGoldenTest, TheAddButtonIsWholeAfterALanguageSwitch) {
  const ScopedLocale english(kLocaleEnUs);
  QWidget frame;
  frame.resize(1280, 720);
  auto* tab = new HomePage(*home, &frame);
  tab->setGeometry(0, 0, 1280, 720);
  frame.show();
  testing::pumpEvents(5);
  Translations::instance().setLocale(kLocaleZhCn);
  (void)shot(frame);
  int adds = 0;
  for (const TextWidget* text : frame.findChildren<TextWidget*>()) {
    if (text->sourceText() != QStringLiteral("add") || !text->isVisible()) continue;
    ++adds;
    EXPECT_EQ(text->shownLines().join(QString()), QStringLiteral("添加"));
    EXPECT_GE(text->width(), text->sizeHint().width());
  }
  EXPECT_GT(adds, 0);
  Translations::instance().setLocale(kLocaleEnUs);
}

}  // namespace
}  // namespace kw::test
