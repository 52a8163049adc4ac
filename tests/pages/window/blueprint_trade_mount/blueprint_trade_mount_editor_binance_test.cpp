// The trade-mount save end to end on the exchange side: the editor over the
// real blueprint controller, mount store and BinanceService, the exchange
// table pointed at the loopback Binance.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"

#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "services/accounts/api_account_service.h"
#include "services/transport/http_test_support.h"
#include "support/alert_answer_script.h"
#include "support/binance/market_fixture.h"
#include "support/scoped_locale.h"

namespace kw::test {
namespace {

const QByteArray kKey = "mount-window-key-5c1e";
const QByteArray kSecret = "mount-window-secret-93af";

class TradeMountOnBinanceTest : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    ServiceRegistry::instance().reset();
    market.start();
    ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
    AppAlertDialog::installPresenter(script);
    market.binance.addKey(kKey, kSecret);
    market.config->defaultDataSource().set(QStringLiteral("Binance"));
    market.config->futuresSymbolCatalog().assign({Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                                                                 {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                                 {QStringLiteral("mode"), QStringLiteral("USDT")},
                                                                 {QStringLiteral("max_lever"), 125}})});
    AppConstants::apiAccount().assign(
        {Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("isDefault"), 1},
                        {QStringLiteral("status"), 1}, {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                        {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    trend = trendTemplate();
    openDocuments({trend});
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(kSecret)));
    if (mount) mount->close();
    mount.reset();
    BlueprintControllerFixture::TearDown();
    market.stop();
    AppConstants::apiAccount().clear();
  }

  // Saves a new futures mount on BTCUSDT in that mode with leverage 20.
  void saveMount(const QString& mode) {
    mount = std::make_unique<BlueprintTradeMountEditorController>(BlueprintTradeMountEditorInputs{
        .controller = controller.get(),
        .blueprintId = trend->id(),
        .symbol = QStringLiteral("BTCUSDT"),
        .marketType = QStringLiteral("futures")});
    mount->setWindowContext(&window);
    mount->setRuntimeMode(mode);
    mount->setAutoTradingEnabled(false);
    mount->leverageInput().setText(QStringLiteral("20"));
    auto saving = launch(mount->save());
    ASSERT_TRUE(market.settle([&] { return saving->done; }));
  }
  int leveragePosts() const {
    int posts = 0;
    for (const BinanceSignedCall& call : market.binance.signedCalls()) {
      if (call.path == QLatin1String("/fapi/v1/leverage") && call.verified) ++posts;
    }
    return posts;
  }

  BinanceMarketStack market;
  CapturedDiagnostics diagnostics;
  ScopedLocale english{kLocaleEnUs};
  std::shared_ptr<AlertAnswerScript> script = std::make_shared<AlertAnswerScript>();
  BlueprintDocumentPtr trend;
  QWidget window;
  std::unique_ptr<BlueprintTradeMountEditorController> mount;
};

TEST_F(TradeMountOnBinanceTest, APaperMountSendsNothingAndAConfirmedLiveOneSetsTheLeverageOnce) {
  saveMount(QStringLiteral("paper"));
  EXPECT_EQ(leveragePosts(), 0);
  ASSERT_EQ(store->mounts().size(), 1u);
  EXPECT_FALSE(store->mounts().items()[0].liveConfirmed());

  market.time->advance(1);  // a new mount id
  script->answers = {true, true};  // replace the paper mount, trade live
  saveMount(QStringLiteral("live"));
  EXPECT_EQ(leveragePosts(), 1);
  EXPECT_EQ(market.binance.leverage(QStringLiteral("BTCUSDT")), 20);
  ASSERT_EQ(store->mounts().size(), 1u) << "the paper mount was replaced";
  const BlueprintTradeMount& live = store->mounts().items()[0];
  EXPECT_EQ(live.runtimeMode, BlueprintTradeMountRuntimeMode::live);
  EXPECT_TRUE(live.liveConfirmed());
  EXPECT_EQ(live.leverage(), 20);
}

}  // namespace
}  // namespace kw::test
