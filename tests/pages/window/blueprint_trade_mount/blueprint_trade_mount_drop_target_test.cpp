/*
 * Sends synthetic drag events to a chart's drop target and checks what becomes of a dropped
 * blueprint. A drop passes through the payload, the editor's lookup, the market check and the
 * editor's compile before it reaches the window opener, which the fixture replaces with one that
 * records requests. Tests steer the route through the editor's known and compiles settings, then
 * read its calls, the alerts and the requests. showTarget has to run before dragOnto, which sends
 * its events to the current target.
 */
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"

#include "pages/main/home/resources/resource_node_test_support.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drag_payload.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <array>

namespace kw {
namespace {

// A null scope leaves the projectMarketScope entry out, for tests in which the market must not
// stand in the way.
BlueprintDocumentPtr blueprintWithScope(const char* scope) {
  Value metadata = Value::map();
  if (scope != nullptr) metadata = Value::object({{QStringLiteral("projectMarketScope"), Value(scope)}});
  return std::make_shared<const BlueprintDocument>(*BlueprintDocument::create(
      {.id = QStringLiteral("bp-1"), .name = QStringLiteral("Grid"), .metadata = std::move(metadata)}));
}

// The payload class itself builds the mime data, so the tests use the format the target reads. The
// caller has to keep the result alive while events are sent, because Qt's drag events hold just a
// pointer to it.
std::unique_ptr<QMimeData> payloadOf(const char* id) {
  return BlueprintTradeMountDragPayload{.blueprintId = QString::fromLatin1(id)}.toMimeData();
}

// A drop target around a shown chart stand-in, with the editor registered,
// the alerts scripted and the mount window's opener recorded.
class DropTargetTest : public ::testing::Test {
 public:
  void SetUp() override {
    Translation::ensureRegistered();
    AppAlertDialog::installPresenter(alerts);
    auto made = std::make_unique<test::RecordingEditor>(*mounts.manager, *mounts.store);
    editor = made.get();
    ServiceRegistry::instance().put<BlueprintController>(std::move(made));
  }
  // The target goes first, while the presenter and the registered editor it may use are still
  // there. Presenter and registry are shared beyond this fixture and are cleared for the next
  // test.
  void TearDown() override {
    target.reset();
    AppAlertDialog::installPresenter(nullptr);
    ServiceRegistry::instance().reset();
  }

  // Calling this again destroys the previous target and puts a new one in its place; recorded
  // requests stay until a test clears them.
  BlueprintTradeMountDropTarget& showTarget(const char* symbol, const char* marketType) {
    target =
        std::make_unique<BlueprintTradeMountDropTarget>(QString::fromLatin1(symbol), QString::fromLatin1(marketType),
                                                        QStringLiteral("1h"), QStringLiteral("chart-7"), new QWidget);
    // The recorder finishes at once, so a request is on the list as soon as the opener has been
    // called, and no window manager is needed.
    target->setWindowOpener([this](BlueprintTradeMountWindowRequest request) -> QCoro::Task<void> {
      requests.push_back(std::move(request));
      co_return;
    });
    // The size has to contain the points dragOnto uses, (200, 150) and (205, 155).
    target->resize(400, 300);
    target->show();
    return *target;
  }
  // The three steps of a drag that ends on the target; whether each was
  // taken.
  std::array<bool, 3> dragOnto(const QMimeData& data) {
    const QPoint at(200, 150);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    // Clearing the flag before sending makes isAccepted tell what the target did, whatever state
    // the event was created in. The same goes for move and drop.
    enter.ignore();
    QApplication::sendEvent(target.get(), &enter);
    // Read between enter and drop, because the drop takes the highlight away again.
    highlightedWhileOver = target->isHighlighted();
    QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    move.ignore();
    QApplication::sendEvent(target.get(), &move);
    // The drop is sent even if enter and move were refused, whereas Qt would not deliver it to a
    // widget that refused the drag. The target thus has to reject an unsuitable payload at each
    // step by itself.
    QDropEvent drop(QPointF(at + QPoint(5, 5)), Qt::CopyAction, &data, Qt::LeftButton, {});
    drop.ignore();
    QApplication::sendEvent(target.get(), &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
  }

  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{1'700'000'000'000};
  std::shared_ptr<test::ScriptedAlerts> alerts = std::make_shared<test::ScriptedAlerts>();
  test::MountStoreFolder mounts;
  test::RecordingEditor* editor = nullptr;
  std::unique_ptr<BlueprintTradeMountDropTarget> target;
  std::vector<BlueprintTradeMountWindowRequest> requests;
  bool highlightedWhileOver = false;
};

TEST_F(DropTargetTest, ADroppedBlueprintAsksForTheMountWindowWithTheChartAsPreset) {
  editor->known = blueprintWithScope(nullptr);
  // The chart's " eth-usdt " and "Spot" have to come out in the request as "ETHUSDT" and "spot".
  showTarget(" eth-usdt ", "Spot");
  const auto data = payloadOf("bp-1");
  EXPECT_EQ(dragOnto(*data), (std::array<bool, 3>{true, true, true}));
  EXPECT_TRUE(highlightedWhileOver);
  EXPECT_FALSE(target->isHighlighted()) << "the highlight goes with the drop";
  // The lookup comes before the compile, and each happens once.
  EXPECT_EQ(editor->calls, (QStringList{"blueprintById:bp-1", "compileMount:bp-1"}));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].blueprintId, QStringLiteral("bp-1"));
  EXPECT_EQ(requests[0].parentWindowId, QString()) << "the main window";
  EXPECT_EQ(requests[0].context.data(), static_cast<QObject*>(target.get()));
  EXPECT_EQ(requests[0].target, (BlueprintMountTarget{.chartWindowKey = QStringLiteral("chart-7"),
                                                      .interval = QStringLiteral("1h"),
                                                      .marketType = QStringLiteral("spot"),
                                                      .symbol = QStringLiteral("ETHUSDT")}));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(DropTargetTest, OnlyADragThatCarriesABlueprintIsTaken) {
  editor->known = blueprintWithScope(nullptr);
  showTarget("BTCUSDT", "Futures");
  QMimeData text;
  // The text is a valid blueprint id, but it comes under the plain-text type, so the target must
  // not take it.
  text.setText(QStringLiteral("bp-1"));
  QMimeData blank;
  // The right type with a blank id: the type alone is not enough for a drag to be taken.
  blank.setData(BlueprintTradeMountDragPayload::kMimeType, QByteArray("  "));
  for (const QMimeData* data : {&text, &blank}) {
    EXPECT_EQ(dragOnto(*data), (std::array<bool, 3>{false, false, false}));
    EXPECT_FALSE(highlightedWhileOver);
  }
  EXPECT_TRUE(editor->calls.isEmpty());
  EXPECT_TRUE(requests.empty());

  // A blueprint dragged over and away again leaves no highlight and no request.
  const auto data = payloadOf("bp-1");
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target.get(), &enter);
  EXPECT_TRUE(target->isHighlighted());
  // Leaving is the other way a drag ends, and with no drop to follow it has to remove the
  // highlight itself.
  QDragLeaveEvent leave;
  QApplication::sendEvent(target.get(), &leave);
  EXPECT_FALSE(target->isHighlighted());
  EXPECT_TRUE(requests.empty());
}

TEST_F(DropTargetTest, ABlueprintThatDoesNotTradeTheChartsMarketIsExplainedAndNotMounted) {
  // The scope "contract" excludes a spot chart, and "all" admits one. The market word in the
  // explanation is the chart's, not the blueprint's.
  const struct {
    const char* scope;
    const char* chartMarket;
    const char* explanation;  // none: the window is asked for
  } cases[] = {
      {"contract", "Spot", "Blueprint Grid cannot be mounted to a Spot chart"},
      {"spot", "Futures", "Blueprint Grid cannot be mounted to a Futures chart"},
      {"futures", "futures", nullptr},
      {"all", "Spot", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    editor->known = blueprintWithScope(c.scope);
    // Calls, alerts and requests pile up in the fixture, so they are emptied before each case;
    // otherwise the counts below would include earlier drops.
    editor->calls.clear();
    alerts->shown.clear();
    requests.clear();
    showTarget("BTCUSDT", c.chartMarket);
    const auto data = payloadOf("bp-1");
    dragOnto(*data);
    if (c.explanation != nullptr) {
      EXPECT_EQ(alerts->messages(), QStringList{QString::fromUtf8(c.explanation)});
      EXPECT_EQ(alerts->shown.at(0).type, AppAlertType::warning);
      // The market check stands before the compile, so a refused blueprint is not compiled at all.
      EXPECT_FALSE(editor->calls.contains(QStringLiteral("compileMount:bp-1")));
      EXPECT_TRUE(requests.empty());
    } else {
      EXPECT_TRUE(alerts->shown.empty());
      EXPECT_EQ(requests.size(), 1u);
    }
  }
}

TEST_F(DropTargetTest, TheEditorDecidesWhatHappensToAnUnknownOrFailingBlueprint) {
  showTarget("BTCUSDT", "Futures");
  const auto data = payloadOf("bp-1");

  // Unknown: its compile reports it; a compile that fails opens nothing.
  editor->known = nullptr;
  editor->compiles = false;
  dragOnto(*data);
  EXPECT_EQ(editor->calls, (QStringList{"blueprintById:bp-1", "compileMount:bp-1"}));
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(alerts->shown.empty());

  // Unknown to the lookup but compiling: the window is asked for.
  editor->compiles = true;
  dragOnto(*data);
  EXPECT_EQ(requests.size(), 1u);

  // Without the editor a drop does nothing.
  requests.clear();
  // The registry owns the editor, so the reset ends its life and the raw pointer is cleared with
  // it. The target stays and must cope with finding no editor.
  ServiceRegistry::instance().reset();
  editor = nullptr;
  dragOnto(*data);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(alerts->shown.empty());
}

// Without a window manager the mount dialog's opener fails, and says why.
TEST_F(DropTargetTest, ADropOnTheMountDialogReachesItsOpener) {
  editor->known = blueprintWithScope(nullptr);
  showTarget("BTCUSDT", "Futures");
  // An empty opener removes the recorder, so the drop falls through to the mount dialog's own
  // opener.
  target->setWindowOpener({});
  QStringList reported;
  // A drop event has no caller that could catch a failed task, so the error ends up in the zone's
  // handler, where it is collected as text.
  setZoneErrorHandler([&](std::exception_ptr e, const QString&) { reported << describeException(e); });
  const auto data = payloadOf("bp-1");
  dragOnto(*data);
  // The handler refers to the local list and has to be removed before that list goes away. Doing
  // so ahead of the ASSERT matters, because a failed ASSERT leaves the test at once.
  setZoneErrorHandler({});
  ASSERT_EQ(reported.size(), 1);
  // Looks for the translated reason inside the description, which leaves room for other text
  // around it.
  EXPECT_TRUE(reported[0].contains(tr(QStringLiteral("blueprint_trade_mount_window_manager_not_registered"))));
  EXPECT_TRUE(alerts->shown.empty());
}

}  // namespace
}  // namespace kw
