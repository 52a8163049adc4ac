// The trade mount from its editor to the order records, on the loopback
// Binance: the editor over the real blueprint controller, mount store, live
// manager, live gateway and order service; the order record controller over
// the same temporary database.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"

#include "blueprint_app/services/gateway/binance_live_order_fixture.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "foundation/json_writer.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"
#include "pages/window/blueprints_order/order_record_database.h"
#include "services/accounts/api_account_service.h"
#include "services/platform/landed_exchanges.h"
#include "support/alert_answer_script.h"

#include <QWidget>

namespace kw {
namespace {

// The gateway's market reads: a last price to size the order by; orders,
// accounts and order rows reach the registered services.
class PricedMarket final : public BlueprintLiveRuntimeGatewayServices {
 public:
  std::optional<double> lastKlineClose(const QString&) const override { return 100.0; }
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString, QString, int, QString, QString) const override {
    co_return std::vector<KLineEntity>{};
  }
};

class TradeMountLiveBinanceTest : public test::BinanceLiveOrderFixture {
 protected:
  void SetUp() override {
    BinanceLiveOrderFixture::SetUp();
    ASSERT_TRUE(data.isValid());
    test::installLandedExchanges();
    ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
    test::storeBinanceAccount(kKey, kSecret,
                              {{QStringLiteral("name"), QStringLiteral("main")},
                               {QStringLiteral("status"), 1},
                               {QStringLiteral("isDefault"), 1}});
    ConfigService::to().futuresSymbolCatalog().assign(
        {Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                        {QStringLiteral("mode"), QStringLiteral("USDT")},
                        {QStringLiteral("max_lever"), 125}})});
    AppAlertDialog::installPresenter(script);
    bindings->current = Value::object({{QStringLiteral("id"), QStringLiteral("1")},
                                       {QStringLiteral("platform"), QStringLiteral("Binance")},
                                       {QStringLiteral("name"), QStringLiteral("main")}});
    const QString folder = data.path();
    store = std::make_unique<BlueprintTradeMountService>([folder]() -> QCoro::Task<QString> { co_return QString(folder); });
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = market;
    options.bindingServices = bindings;
    options.notificationServices = std::make_shared<test::RecordingNotifications>();
    options.logFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    options.clock = &time;
    options.scheduler = &time;
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
    manager->onInit();
    BlueprintControllerOptions editorOptions;
    editorOptions.workspaceFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    editorOptions.syncBundledTemplates = [](QString) -> QCoro::Task<void> { co_return; };
    editorOptions.defaultExecutionAccountKey = [] { return QString(); };
    editorOptions.candleIntervalSetting = [] { return QString(); };
    controller = std::make_unique<BlueprintController>(*manager, *store, std::move(editorOptions));
    controller->workspaceService().replaceAll({document}, {});
    controller->state().activeBlueprintId.set(document->id());
  }
  void TearDown() override {
    if (editor) editor->close();
    editor.reset();
    controller->onClose();
    controller.reset();
    manager.reset();
    store.reset();
    AppAlertDialog::installPresenter(nullptr);
    BinanceLiveOrderFixture::TearDown();
  }

  // Saves a new futures mount on BTCUSDT with leverage 20, trading at once.
  void saveMount(const QString& mode) {
    editor = std::make_unique<BlueprintTradeMountEditorController>(BlueprintTradeMountEditorInputs{
        .controller = controller.get(),
        .blueprintId = document->id(),
        .symbol = QStringLiteral("BTCUSDT"),
        .marketType = QStringLiteral("futures")});
    editor->setWindowContext(&window);
    editor->setRuntimeMode(mode);
    editor->setAutoTradingEnabled(true);
    editor->leverageInput().setText(QStringLiteral("20"));
    runBySeconds(editor->save());
  }
  int verifiedCalls(const QString& path) const {
    int calls = 0;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) {
      if (call.path == path && call.verified) ++calls;
    }
    return calls;
  }
  QString mountId() const { return store->mounts().size() == 1 ? store->mounts().items()[0].id : QString(); }

  QTemporaryDir data;
  std::shared_ptr<PricedMarket> market = std::make_shared<PricedMarket>();
  BlueprintLiveRuntimeGateway gateway{market, &time};
  std::shared_ptr<test::ManagerBindingServices> bindings = std::make_shared<test::ManagerBindingServices>();
  std::shared_ptr<test::AlertAnswerScript> script = std::make_shared<test::AlertAnswerScript>();
  BlueprintDocumentPtr document = test::buyOnEveryBar();
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
  std::unique_ptr<BlueprintController> controller;
  QWidget window;
  std::unique_ptr<BlueprintTradeMountEditorController> editor;
};

TEST_F(TradeMountLiveBinanceTest, APaperMountTouchesNoAccount) {
  saveMount(QStringLiteral("paper"));
  ASSERT_FALSE(mountId().isEmpty());
  EXPECT_TRUE(script->shown.empty()) << "no live caution for paper";
  EXPECT_TRUE(binance.signedCalls().isEmpty());
  EXPECT_TRUE(futuresOrders().isEmpty());
  EXPECT_EQ(binance.leverage(QStringLiteral("BTCUSDT")), 0);
}

TEST_F(TradeMountLiveBinanceTest, AConfirmedLiveMountSetsItsLeverageTradesAndItsRecordsPairIntoATrade) {
  script->answers = {true};  // trade live
  saveMount(QStringLiteral("live"));
  ASSERT_EQ(script->shown.size(), 1u) << "the live caution, and nothing failed";
  const QString id = mountId();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(store->mounts().items()[0].liveConfirmed());
  EXPECT_EQ(verifiedCalls(QStringLiteral("/fapi/v1/leverage")), 1);
  EXPECT_EQ(binance.leverage(QStringLiteral("BTCUSDT")), 20);
  ASSERT_TRUE(manager->isRunning(id)) << manager->runtimeSnapshots().current().value(id).lastError.toStdString();

  // The first step's market buy reaches the exchange and its row the database.
  const QList<test::BinanceOrder> placed = futuresOrders();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].side, QStringLiteral("BUY"));
  EXPECT_EQ(placed[0].type, QStringLiteral("MARKET"));
  // Its fill comes back over the user stream to the order row.
  ASSERT_TRUE(binance.fillOrder(test::BinanceMarket::UsdtFutures, kKey, placed[0].orderId, QStringLiteral("100")));
  for (const QByteArray& frame : binance.takeUserEvents(test::BinanceMarket::UsdtFutures, kKey)) {
    orders->ingestUserWsEvent(kAccountKey, WebSocketFrame(QString::fromUtf8(frame)), true, QStringLiteral("Binance"));
  }
  const auto rows = [&] { return test::awaitSync(database->getBlueprintLiveOrders(10, id)); };
  ASSERT_TRUE(test::pumpUntil([&] { return rows().size() == 1 && rows()[0].value("status") == Value("FILLED"); }))
      << json::writeText(Value(rows())).toStdString();
  EXPECT_EQ(rows()[0].value("clientOrderId"), Value(placed[0].clientOrderId));

  // The order records list it as an open trade, and pair it with the
  // closing sell once a refresh reads that.
  BluePrintsOrderRecordController records(id);
  records.onInit();
  ASSERT_TRUE(test::pumpUntil([&] { return records.records().current().size() == 1; }))
      << json::writeText(Value(rows())).toStdString();
  EXPECT_FALSE(records.records().current()[0].isClosed());

  const double quantity = rows()[0].value("quantity").toDouble();
  const QByteArray mount = id.toUtf8();
  test::OrderRecordDatabase::write(
      *database, {"close-1", "SELL", quantity, 110, time.nowMs() + 1, true, "BTCUSDT", mount.constData()});
  time.advance(BluePrintsOrderRecordController::kReloadIntervalMs);
  ASSERT_TRUE(test::pumpUntil([&] {
    return records.records().current().size() == 1 && records.records().current()[0].isClosed();
  }));
  EXPECT_DOUBLE_EQ(records.records().current()[0].profit, 10 * quantity) << json::writeText(Value(rows())).toStdString();
  records.onClose();
}

}  // namespace
}  // namespace kw
