#include "pages/main/home/resources/resource_blueprint_nodes.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/tables/collapsible_tree_row.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/home/resources/resource_node_test_support.h"
#include "pages/main/home_test_support.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"
#include "support/scoped_machine_zone.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_chart_presentation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDrag>
#include <QMimeData>

namespace kw {
namespace {

using test::awaitSync;

BlueprintDocument documentOf(const char* id, const char* name, Value metadata = Value::map()) {
  return *BlueprintDocument::create(
      {.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .metadata = std::move(metadata)});
}

Value scope(const char* key, const char* value) { return Value::object({{QString::fromLatin1(key), Value(value)}}); }

class BlueprintNodesTest : public test::ResourceTreeFixture {
 public:
  void SetUp() override {
    ResourceTreeFixture::SetUp();
    editor = std::make_unique<test::RecordingEditor>(*mounts.manager, *mounts.store);
    host.editor = editor.get();
  }
  void showFolders(const std::vector<BlueprintDocument>& local, const std::vector<BlueprintDocument>& market) {
    const auto shared = [](const std::vector<BlueprintDocument>& documents) {
      std::vector<BlueprintDocumentPtr> out;
      for (const BlueprintDocument& document : documents) out.push_back(std::make_shared<const BlueprintDocument>(document));
      return out;
    };
    show({{.id = QStringLiteral("resource_blueprints_root"),
           .title = QStringLiteral("blueprint"),
           .children = buildBlueprintFolderNodes(host, shared(local), shared(market)),
           .expanded = true}});
  }

  test::MountStoreFolder mounts;
  std::unique_ptr<test::RecordingEditor> editor;
};

TEST_F(BlueprintNodesTest, FoldersListTheirBlueprintsOrTheirPlaceholder) {
  showFolders({}, {});
  EXPECT_EQ(tree->shownIds(), (QStringList{"resource_blueprints_root", "resource_blueprints_local",
                                           "resource_blueprints_local_empty", "resource_blueprints_market",
                                           "resource_blueprints_market_empty"}));
  showFolders({documentOf("a", "A"), documentOf("b", "B")}, {documentOf("m", "M")});
  EXPECT_EQ(tree->shownIds(),
            (QStringList{"resource_blueprints_root", "resource_blueprints_local", "resource_blueprint_a",
                         "resource_blueprint_b", "resource_blueprints_market", "resource_blueprint_m"}));
}

TEST_F(BlueprintNodesTest, EachNodeKindBindsItsCommandsAndOpensItsMenu) {
  editor->notExportable = QStringLiteral("b");
  showFolders({documentOf("a", "A"), documentOf("b", "B")}, {documentOf("m", "M")});
  const struct {
    const char* node;
    QStringList commands;
    QStringList menu;
  } cases[] = {
      {"resource_blueprints_local", {"resource.blueprint.import"}, {"import"}},
      {"resource_blueprint_a",
       {"resource.blueprint.backtest", "resource.blueprint.export", "resource.blueprint.import",
        "resource.blueprint.mount", "resource.blueprint.rename", "resource.delete"},
       {"backtest", "mount_blueprint", "rename", "export", "import", "delete"}},
      {"resource_blueprint_b",
       {"resource.blueprint.backtest", "resource.blueprint.import", "resource.blueprint.mount",
        "resource.blueprint.rename", "resource.delete"},
       {"backtest", "mount_blueprint", "rename", "import", "delete"}},
      // A market blueprint is neither exported nor imported.
      {"resource_blueprint_m",
       {"resource.blueprint.backtest", "resource.blueprint.mount", "resource.blueprint.rename", "resource.delete"},
       {"backtest", "mount_blueprint", "rename", "delete"}},
  };
  for (const auto& c : cases) {
    host.bound.clear();
    host.menus.clear();
    press(QString::fromLatin1(c.node));
    EXPECT_EQ(host.boundCommands(), c.commands) << c.node;
    press(QString::fromLatin1(c.node), Qt::RightButton);
    EXPECT_EQ(host.boundCommands(), c.commands) << c.node;
    EXPECT_EQ(host.menuIds(), c.menu) << c.node;
  }
  host.bound.clear();
  host.menus.clear();
  press(QStringLiteral("resource_blueprints_market"));
  press(QStringLiteral("resource_blueprints_market"), Qt::RightButton);
  EXPECT_TRUE(host.bound.empty());
  EXPECT_TRUE(host.menus.empty()) << "the market folder has no menu";
}

TEST_F(BlueprintNodesTest, DeletingABlueprintAsksFirst) {
  showFolders({documentOf("a", "Alpha")}, {});
  press(QStringLiteral("resource_blueprint_a"));
  alerts->answers = {false, true};
  host.run(QStringLiteral("resource.delete"));
  EXPECT_TRUE(editor->calls.isEmpty());
  host.run(QStringLiteral("resource.delete"));
  EXPECT_EQ(editor->calls, (QStringList{"delete:a"}));
  ASSERT_EQ(alerts->shown.size(), 2u);
  EXPECT_EQ(alerts->shown.front().type, AppAlertType::caution);
  EXPECT_EQ(alerts->shown.front().message, QStringLiteral("Delete blueprint \"Alpha\"? This cannot be undone."));
  EXPECT_EQ(alerts->shown.front().options.title, QStringLiteral("delete_blueprint"));
}

TEST_F(BlueprintNodesTest, RenameHandsTheFieldsTextToTheEditorOnSave) {
  showFolders({}, {documentOf("m", "Market one")});
  press(QStringLiteral("resource_blueprint_m"));
  alerts->answers = {false, true};
  host.run(QStringLiteral("resource.blueprint.rename"));
  host.run(QStringLiteral("resource.blueprint.rename"));
  EXPECT_EQ(editor->calls, (QStringList{"rename:m=Market one"})) << "the field is prefilled; cancel renames nothing";
  EXPECT_EQ(alerts->shown.front().options.title, QStringLiteral("rename_blueprint"));
  EXPECT_EQ(alerts->shown.front().options.width, 360);

  // What the user types while the alert is open is the new name.
  alerts->hold = true;
  alerts->answers = {true};
  auto renaming = host.bound.back().value(QStringLiteral("resource.blueprint.rename"))();
  auto* field = qobject_cast<InputWidget*>(alerts->content.data());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->options().hintText, QStringLiteral("enter_blueprint_name"));
  field->controller()->setText(QStringLiteral("Renamed"));
  alerts->release();
  awaitSync(std::move(renaming));
  EXPECT_EQ(editor->calls.last(), QStringLiteral("rename:m=Renamed"));
}

TEST_F(BlueprintNodesTest, MountAndBacktestCompileFirstAndAskForTheirWindows) {
  ServiceRegistry::instance().reset();
  MainController& main = ServiceRegistry::instance().put(std::make_unique<MainController>());
  showFolders({documentOf("a", "A")}, {});
  QStringList reported;
  setZoneErrorHandler([&](std::exception_ptr e, const QString&) { reported << describeException(e); });
  doubleClick(QStringLiteral("resource_blueprint_a"));
  setZoneErrorHandler({});
  EXPECT_EQ(editor->calls, (QStringList{"compileMount:a"}));
  // Without the window manager the mount window's opener fails with its state error.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains(tr(QStringLiteral("blueprint_trade_mount_window_manager_not_registered"))));
  // Without the window manager the backtest window's opener fails with its state error.
  EXPECT_THROW(host.run(QStringLiteral("resource.blueprint.backtest")), Error);
  EXPECT_EQ(editor->calls, (QStringList{"compileMount:a", "openTab:a", "compileBacktest"}));
  EXPECT_EQ(main.activeIndex(), 2) << "the backtest opens the editor tab";
  EXPECT_TRUE(alerts->shown.empty());

  editor->compiles = false;
  alerts->shown.clear();
  host.run(QStringLiteral("resource.blueprint.mount"));
  host.run(QStringLiteral("resource.blueprint.backtest"));
  EXPECT_TRUE(alerts->shown.empty()) << "a failed compile opens nothing";
  ServiceRegistry::instance().reset();
}

TEST_F(BlueprintNodesTest, WithoutAnEditorTheNodesShowTheNamesAndTheActionsOnlyCloseTheMenu) {
  host.editor = nullptr;
  showFolders({documentOf("a", "A")}, {});
  press(QStringLiteral("resource_blueprint_a"), Qt::RightButton);
  EXPECT_EQ(host.menuIds(), (QStringList{"backtest", "mount_blueprint", "rename", "import", "delete"}));
  for (const char* command : {"resource.blueprint.backtest", "resource.blueprint.mount", "resource.blueprint.rename",
                              "resource.blueprint.import", "resource.delete"}) {
    host.run(QString::fromLatin1(command));
  }
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(host.menuClosings, 5);
}

TEST_F(BlueprintNodesTest, TheProductsEditorRenamesAndDeletesAndStoresMounts) {
  BlueprintControllerOptions options;
  const QString folder = mounts.folder.path() + QStringLiteral("/blueprint");
  options.workspaceFolder = [folder]() -> QCoro::Task<QString> {
    QDir().mkpath(folder);
    co_return QString(folder);
  };
  options.fileOffload = [](std::function<void()> work) -> QCoro::Task<void> {
    work();
    co_return;
  };
  BlueprintController product(*mounts.manager, *mounts.store, options);
  host.editor = &product;
  const auto a = std::make_shared<const BlueprintDocument>(documentOf("a", "A"));
  const QString file = folder + QStringLiteral("/a.blueprint");
  QDir().mkpath(folder);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.write(blueprint_workspace_files::encodeWorkspaceDocument(*a));
  written.close();
  product.workspaceService().replaceAll({a}, {{QStringLiteral("a"), file}});
  showFolders({*a}, {});
  EXPECT_TRUE(product.canExportBlueprint(QStringLiteral("a")));
  EXPECT_FALSE(product.canExportBlueprint(QStringLiteral("b")));
  press(QStringLiteral("resource_blueprint_a"));
  alerts->hold = true;
  alerts->answers = {true};
  auto renaming = host.bound.back().value(QStringLiteral("resource.blueprint.rename"))();
  auto* field = qobject_cast<InputWidget*>(alerts->content.data());
  ASSERT_NE(field, nullptr);
  field->controller()->setText(QStringLiteral("Renamed"));
  alerts->release();
  awaitSync(std::move(renaming));
  ASSERT_NE(product.blueprintById(QStringLiteral("a")), nullptr);
  EXPECT_EQ(product.blueprintDisplayName(*product.blueprintById(QStringLiteral("a"))), QStringLiteral("Renamed"));
  alerts->answers = {true};
  host.run(QStringLiteral("resource.delete"));
  const QStringList shown = alerts->messages();
  ASSERT_EQ(shown.size(), 2) << shown.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("window_not_available_yet")));
  EXPECT_EQ(product.blueprintById(QStringLiteral("a")), nullptr);
  EXPECT_FALSE(QFile::exists(file));
  // A mount of the deleted blueprint is stored as it is, and cannot start.
  BlueprintTradeMount orphan;
  orphan.id = QStringLiteral("m1");
  orphan.blueprintId = QStringLiteral("a");
  orphan.symbol = QStringLiteral("BTCUSDT");
  EXPECT_TRUE(awaitSync(product.saveTradeMount(orphan)));
  EXPECT_FALSE(awaitSync(product.startTradeMount(QStringLiteral("m1"))));
  const std::vector<BlueprintTradeMount> stored = mounts.reread();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().status, BlueprintTradeMountStatus::error);
  EXPECT_EQ(stored.front().lastError, tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")));
}

TEST_F(BlueprintNodesTest, ADraggedBlueprintCarriesItsId) {
  const auto data = BlueprintTradeMountDragPayload::fromDocument(documentOf("bp-7", "B")).toMimeData();
  EXPECT_EQ(BlueprintTradeMountDragPayload::fromMimeData(data.get()),
            BlueprintTradeMountDragPayload{.blueprintId = QStringLiteral("bp-7")});
  QMimeData text;
  text.setText(QStringLiteral("bp-7"));
  EXPECT_EQ(BlueprintTradeMountDragPayload::fromMimeData(&text), std::nullopt);
}

TEST(BlueprintMountMarket, TheScopeDecidesWhichMarketsAMountMayUse) {
  const struct {
    Value metadata;
    bool spot;
    bool futures;
  } cases[] = {
      {Value::map(), true, true},
      {scope("projectMarketScope", "spot"), true, false},
      {scope("projectMarketScope", " SPOT "), true, false},
      {scope("marketScope", "futures"), false, true},
      {scope("marketScope", "contract"), false, true},
      {scope("marketScope", "all"), true, true},
      {scope("marketScope", "options"), true, true},
      {Value::object({{QStringLiteral("projectMarketScope"), Value("spot")}, {QStringLiteral("marketScope"), Value("futures")}}),
       true, false},
  };
  for (const auto& c : cases) {
    const BlueprintDocument document = documentOf("d", "D", c.metadata);
    EXPECT_EQ(blueprintSupportsMountMarket(document, QStringLiteral("Spot")), c.spot);
    EXPECT_EQ(blueprintSupportsMountMarket(document, QStringLiteral("futures")), c.futures);
  }
}

// The home board with its charts and the active one.
class Board : public HomeChartPresentation {
 public:
  ChartWindowModel& add(const char* symbol, const char* type, const char* interval) {
    charts.push_back(std::make_unique<ChartWindowModel>(ChartWindowModelArgs{
        .symbol = QString::fromLatin1(symbol), .type = QString::fromLatin1(type), .interval = QString::fromLatin1(interval)}));
    return *charts.back();
  }
  std::vector<ChartWindowModel*> chartWindows() const override {
    std::vector<ChartWindowModel*> out;
    for (const auto& c : charts) out.push_back(c.get());
    return out;
  }
  QString chartWindowKey(const ChartWindowModel& w) const override { return w.type() + u'_' + w.symbol(); }
  QString activeChartWindowKey() const override { return active; }
  QCoro::Task<void> refreshChartData(ChartWindowModel&, bool, bool) override { co_return; }
  QCoro::Task<void> resetChartsForMode() override { co_return; }

  std::vector<std::unique_ptr<ChartWindowModel>> charts;
  QString active;
};

TEST(FocusedChartMountTarget, TheActiveChartIsPassedWhenTheBlueprintTradesItsMarket) {
  test::registerHomeServices();
  Board board;
  Lifetime registration;
  find<HomePresentationBridgeService>().registerChartPresentation(board, registration);
  board.add("eth-usdt", "Spot", "1h");
  board.add("BTC_USDT", "Futures", "15m");
  const BlueprintDocument any = documentOf("a", "A");
  const BlueprintDocument contract = documentOf("c", "C", scope("marketScope", "contract"));

  EXPECT_EQ(focusedChartMountTarget(any), std::nullopt) << "no active chart";
  board.active = QStringLiteral("Spot_eth-usdt");
  EXPECT_EQ(focusedChartMountTarget(any), (BlueprintMountTarget{.chartWindowKey = QStringLiteral("Spot_eth-usdt"),
                                                                .interval = QStringLiteral("1h"),
                                                                .marketType = QStringLiteral("spot"),
                                                                .symbol = QStringLiteral("ETHUSDT")}));
  EXPECT_EQ(focusedChartMountTarget(contract), std::nullopt) << "a futures blueprint on a spot chart";
  board.active = QStringLiteral("Futures_BTC_USDT");
  EXPECT_EQ(focusedChartMountTarget(contract)->symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(focusedChartMountTarget(contract)->marketType, QStringLiteral("futures"));
  board.active = QStringLiteral("Futures_gone");
  EXPECT_EQ(focusedChartMountTarget(any), std::nullopt) << "an unmatched key";
  registration.release();
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(BlueprintNodesTest, PressAndMoveOnABlueprintRowStartsADragOfItsId) {
  showFolders({documentOf("bp-7", "Seven")}, {});
  QWidget* row = tree->row(QStringLiteral("resource_blueprint_bp-7"));
  ASSERT_NE(row, nullptr);
  const QPointF at = QRectF(row->rect()).center();
  const auto send = [&](QEvent::Type type, QPointF where, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, where, row->mapToGlobal(where), button, held, {});
    QCoreApplication::sendEvent(row, &event);
  };
  send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, at + QPointF(2, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(row->findChild<QDrag*>(), nullptr) << "not before the drag distance";
  send(QEvent::MouseMove, at + QPointF(30, 0), Qt::NoButton, Qt::LeftButton);
  // The offscreen platform ends the drag at once, without a drop.
  const QDrag* drag = row->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(BlueprintTradeMountDragPayload::fromMimeData(drag->mimeData()),
            BlueprintTradeMountDragPayload{.blueprintId = QStringLiteral("bp-7")});
  EXPECT_EQ(drag->hotSpot(), QPoint(6, 6)) << "the card's corner at the pointer";
  EXPECT_EQ(row->graphicsEffect(), nullptr) << "the row is whole again once the drag has ended";
  EXPECT_TRUE(editor->calls.isEmpty()) << "a drop elsewhere mounts nothing";
}

}  // namespace
}  // namespace kw
