#include "app_test_support.h"

#include "services/database/database_service.h"
#include "services/settings/data_folder_lock.h"
#include "services/system/audio_service.h"
#include "common/utils/app_alert_dialog.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "services/keystore/secure_key_store.h"
#include "engine/engine_application.h"
#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/damaged_file_error.h"
#include "foundation/scheduler.h"
#include "foundation/socket_error.h"
#include "pages/main/my_app.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "common/utils/app_support_paths.h"
#include "foundation/json_writer.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/startup_failure/startup_failure_page.h"
#include "support/scoped_locale.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace kw {
namespace {

using testing::pumpUntil;
using testing::StartupTest;

struct IgnorableCase {
  const char* text;
  bool socketType;
  bool ignorable;
};

TEST(IgnorableSocketErrorTest, FollowsTheTable) {
  const IgnorableCase cases[] = {
      {"SocketException: Reading from a CLOSED socket", false, true},
      {"SocketException: reading from a closed socket", true, true},
      {"StateError: closed socket", true, true},
      {"StateError: closed socket", false, false},
      {"Connection refused (OS Error: 111), address = 127.0.0.1, port = 8080", true, true},
      {"Connection Refused, Address = LOCALHOST, port = 8080", true, true},
      {"Connection refused (OS Error: 111), address = 127.0.0.1, port = 8080", false, false},
      {"Connection refused (OS Error: 111), address = 10.1.2.3, port = 8080", true, false},
      {"Connection reset by peer, address = 127.0.0.1", true, false},
      {"", true, false},
  };
  for (const IgnorableCase& c : cases) {
    EXPECT_EQ(isIgnorableSocketError(QString::fromUtf8(c.text), c.socketType), c.ignorable)
        << c.text << " socketType=" << c.socketType;
  }
  EXPECT_TRUE(isIgnorableSocketError(std::make_exception_ptr(SocketError(QStringLiteral("closed socket")))));
  EXPECT_FALSE(isIgnorableSocketError(std::make_exception_ptr(Error(QStringLiteral("closed socket")))));
  EXPECT_FALSE(isIgnorableSocketError(std::exception_ptr()));
}

class ErrorHandlersTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    installErrorHandlers();
  }
  CapturedDiagnostics out;
};

TEST_F(ErrorHandlersTest, TheZoneHandlerPrintsAllButIgnorableSocketErrors) {
  reportZoneError(std::make_exception_ptr(
      SocketError(QStringLiteral("Connection refused (OS Error: 111), address = 127.0.0.1, port = 443"))));
  EXPECT_TRUE(out.lines().isEmpty());

  reportZoneError(std::make_exception_ptr(
                      SocketError(QStringLiteral("Connection refused (OS Error: 111), address = 10.1.2.3, port = 443"))),
                  QStringLiteral("#0 connect"));
  EXPECT_EQ(out.lines(), (QStringList{"Unhandled error: Connection refused (OS Error: 111), address = 10.1.2.3, port = 443",
                                      "#0 connect"}));
}

TEST_F(ErrorHandlersTest, ErrorsEscapingDetachedCoroutinesReachTheZoneHandler) {
  spawn([]() -> QCoro::Task<void> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw Error(QStringLiteral("late failure"));
  }());
  ASSERT_TRUE(pumpUntil([&] { return !out.lines().isEmpty(); }));
  EXPECT_EQ(out.lines(), QStringList{"Unhandled error: late failure"});
}

TEST_F(ErrorHandlersTest, ThePlatformHandlerAnswersWhetherItTookTheError) {
  EXPECT_TRUE(reportPlatformError(std::make_exception_ptr(Error(QStringLiteral("Reading from a closed socket")))));
  EXPECT_TRUE(out.lines().isEmpty());
  EXPECT_FALSE(reportPlatformError(std::make_exception_ptr(Error(QStringLiteral("boom"))), QStringLiteral("#0 x")));
  EXPECT_EQ(out.lines(), (QStringList{"[PlatformError] boom", "#0 x"}));
}

TEST_F(ErrorHandlersTest, TheFrameworkHandlerPrintsItsLineThenTheStandardPresentation) {
  reportFrameworkError({std::make_exception_ptr(Error(QStringLiteral("reading from a closed socket"))), {}, {}});
  EXPECT_TRUE(out.lines().isEmpty());
  reportFrameworkError({std::make_exception_ptr(Error(QStringLiteral("layout overflow"))), {}, QStringLiteral("while painting")});
  ASSERT_GE(out.lines().size(), 2);
  EXPECT_EQ(out.lines().front(), "[FrameworkError] layout overflow");
  EXPECT_GE(out.count(QStringLiteral("layout overflow")), 2);  // the presentation repeats it
}

TEST_F(ErrorHandlersTest, EventDeliveryErrorsGoToTheFrameworkOrThePlatformHandler) {
  QWidget widget;
  QObject object;
  QEvent paint(QEvent::Paint);
  EngineApplication::handleDeliveryError(&widget, &paint, std::make_exception_ptr(Error(QStringLiteral("paint failed"))));
  EXPECT_EQ(out.count(QStringLiteral("[FrameworkError] paint failed")), 1);
  EXPECT_EQ(out.count(QStringLiteral("Unhandled exception")), 0);

  out.clear();
  QEvent timer(QEvent::Timer);
  EngineApplication::handleDeliveryError(&object, &timer, std::make_exception_ptr(Error(QStringLiteral("tick failed"))));
  EXPECT_EQ(out.count(QStringLiteral("[PlatformError] tick failed")), 1);
  EXPECT_EQ(out.count(QStringLiteral("Unhandled exception: tick failed")), 1);

  out.clear();
  EngineApplication::handleDeliveryError(&object, &timer,
                                         std::make_exception_ptr(SocketError(QStringLiteral("closed socket"))));
  EXPECT_TRUE(out.lines().isEmpty());
}

class MainTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    mainView = engine.createView();
    previous = UiEngine::current();
    UiEngine::setCurrent(&engine);
  }
  void TearDown() override {
    delete mainView;
    UiEngine::setCurrent(previous);
    StartupTest::TearDown();
  }

  UiEngine engine{QStringLiteral("test")};
  EngineView* mainView = nullptr;
  UiEngine* previous = nullptr;
  // A failed start sets the language of its settings file.
  test::ScopedLocale keptLocale;
};

struct FailingDatabase : DatabaseService {
  QCoro::Task<void> init() override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw Error(QStringLiteral("unable to open database file"));
  }
};

StartupFailurePage* failurePage(EngineView* view) {
  return view ? qobject_cast<StartupFailurePage*>(view->content()) : nullptr;
}

TEST_F(MainTest, AFailedStartPrintsOneUnhandledErrorLineAndShowsTheFailurePageInsteadOfTheRoot) {
  ServiceRegistry::instance().put<DatabaseService>(std::make_unique<FailingDatabase>());
  CapturedDiagnostics out;
  mainView->show();

  testing::await(kw::main({}));

  EXPECT_EQ(out.count(QStringLiteral("Unhandled error: ")), 1) << out.joined().toStdString();
  EXPECT_EQ(out.count(QStringLiteral("Unhandled error: unable to open database file")), 1);
  StartupFailurePage* page = failurePage(mainView);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state(),
            (StartupFailureState{StartupFailureKind::other, QStringLiteral("unable to open database file"), {}}));
  EXPECT_EQ(engine.exitCode(), 1);
  EXPECT_TRUE(engine.findChildren<MyApp*>().isEmpty());
  testing::pumpEvents();
  EXPECT_EQ(out.count(QStringLiteral("[startup] failure shown: other")), 1) << out.joined().toStdString();
  EXPECT_EQ(out.count(QStringLiteral("[startup] first frame")), 0);
}

TEST_F(MainTest, AKeyStoreThatCannotAnswerIsToldByItsTypeInTheSettingsFilesLanguage) {
  QFile config(supportRoot_.path() + QStringLiteral("/config.toml"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[general]\napp_locale = \"zh_CN\"\n");
  config.close();
  secureStore_->failReads = true;
  CapturedDiagnostics out;

  testing::await(kw::main({}));

  EXPECT_EQ(out.count(QStringLiteral("Unhandled error: keyring locked")), 1) << out.joined().toStdString();
  StartupFailurePage* page = failurePage(mainView);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state().kind, StartupFailureKind::keyStore);
  const auto* title = page->findChild<QLabel*>(QStringLiteral("startupFailureTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Kwelt 无法启动"));
}

// A start-up that fails before its first wait does so inside the engine's
// run, before the runner has made the main view.
class EarlyStartupFailureTest : public StartupTest {};

TEST_F(EarlyStartupFailureTest, IsShownOnceTheMainViewIsMade) {
  UiEngine early{QStringLiteral("early")};
  UiEngine* previous = UiEngine::current();
  UiEngine::setCurrent(&early);
  test::ScopedLocale keptLocale;
  const StartupFailureState state{StartupFailureKind::other, QStringLiteral("failed at once"), {}};

  showStartupFailure(state);
  EXPECT_EQ(early.exitCode(), 1);
  std::unique_ptr<EngineView> view(early.createView());
  StartupFailurePage* page = failurePage(view.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state(), state);
  // Only the main view shows it.
  std::unique_ptr<EngineView> second(early.createView());
  EXPECT_EQ(second->content(), nullptr);
  UiEngine::setCurrent(previous);
}

// Quitting ends the application's loops for good, so it runs in a child
// process of its own.
TEST_F(MainTest, ThePagesButtonEndsTheLoopWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ServiceRegistry::instance().put<DatabaseService>(std::make_unique<FailingDatabase>());
        testing::await(kw::main({}));
        StartupFailurePage* page = failurePage(mainView);
        auto* quit = page ? page->findChild<QPushButton*>(QStringLiteral("startupFailureQuit")) : nullptr;
        if (!quit) std::_Exit(3);
        QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
        QEventLoop loop;
        std::_Exit(loop.exec());
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(StartupFailureOfTest, TellsTheKindByTheErrorsType) {
  const QString support = QStringLiteral("/home/ada/.local/share/com.kwelt.desktop");
  const QString db = support + QStringLiteral("/data/database.db");
  struct Case {
    const char* name;
    std::exception_ptr error;
    StartupFailureState expected;
  };
  const Case cases[] = {
      {"key store", std::make_exception_ptr(SecureStoreUnavailableError(QStringLiteral("no keyring answers"))),
       {StartupFailureKind::keyStore, QStringLiteral("no keyring answers"), {}}},
      {"damaged file", std::make_exception_ptr(DamagedFileError(db, QStringLiteral("file is not a database"))),
       {StartupFailureKind::damagedFile, QStringLiteral("file is not a database"), db}},
      {"data folder in use",
       std::make_exception_ptr(DataFolderInUseError(support, QStringLiteral("the data folder is in use by another Kwelt"))),
       {StartupFailureKind::folderInUse, QStringLiteral("the data folder is in use by another Kwelt"), support}},
      // The text alone never decides.
      {"keyring words in a plain error", std::make_exception_ptr(Error(QStringLiteral("no keyring answers"))),
       {StartupFailureKind::other, QStringLiteral("no keyring answers"), {}}},
      {"standard exception", std::make_exception_ptr(std::runtime_error("bad_alloc-ish")),
       {StartupFailureKind::other, QStringLiteral("bad_alloc-ish"), {}}},
      {"not an exception", std::make_exception_ptr(42), {StartupFailureKind::other, QStringLiteral("unknown error"), {}}},
      {"none", std::exception_ptr(), {StartupFailureKind::other, QStringLiteral("null"), {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(startupFailureOf(c.error), c.expected);
  }
}

TEST_F(MainTest, ShowsTheRootThenReportsTheFirstFrame) {
  ScopedManualTime time;
  CapturedDiagnostics out;
  mainView->resize(400, 300);
  mainView->show();

  testing::await(kw::main({}));
  ASSERT_NE(mainView->content(), nullptr);
  // The main window's page sits inside the window's resize frame.
  const auto pages = mainView->content()->findChildren<QWidget*>();
  EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [](QWidget* w) {
    return std::strcmp(w->metaObject()->className(), "kw::MyApp") == 0;
  }));

  ASSERT_TRUE(pumpUntil([&] { return out.count(QStringLiteral("[startup] first frame")) == 1; }))
      << out.joined().toStdString();
  ASSERT_TRUE(pumpUntil([] { return Global::backgroundTasksStarted(); }));
  time->advance(5000);
  testing::pumpEvents();
  EXPECT_EQ(out.count(QStringLiteral("Unhandled error")), 0) << out.joined().toStdString();
}

struct CountingAudio : AudioService {
  void playError() override { ++errors; }
  int errors = 0;
};

QCoro::Task<void> recordAnswer(QCoro::Task<std::optional<bool>> shown,
                               std::shared_ptr<std::optional<std::optional<bool>>> answer) {
  answer->emplace(co_await std::move(shown));
}

TEST_F(MainTest, AnAlertWithoutAWindowOfItsOwnOpensInTheMainWindowAndSoundsTheErrorCue) {
  ScopedManualTime time;
  auto& audio = static_cast<CountingAudio&>(ServiceRegistry::instance().put<AudioService>(std::make_unique<CountingAudio>()));
  AppAlertDialog::installPresenter(nullptr);  // start-up installs the kit's
  mainView->resize(600, 400);
  mainView->show();

  testing::await(kw::main({}));
  EXPECT_EQ(ServiceRegistry::instance().navigatorContext(), mainView);
  EXPECT_EQ(ServiceRegistry::instance().overlayContext(), mainView);

  auto answer = std::make_shared<std::optional<std::optional<bool>>>();
  QCoro::Task<void> shown =
      recordAnswer(AppAlertDialog::show(nullptr, QStringLiteral("no_available_accounts"), AppAlertType::error), answer);
  time->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  EXPECT_EQ(audio.errors, 1);
  const std::vector<DialogRoute*> stack = DialogRoute::stackOf(mainView->window());
  ASSERT_EQ(stack.size(), 1u);
  auto* card = qobject_cast<AppAlertCard*>(stack.back()->card()->child());
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->closeButton(), Qt::LeftButton, {}, card->closeButton()->rect().center());
  time->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, std::optional<bool>(false));
  EXPECT_EQ(audio.errors, 1) << "closing sounds nothing";
}


TEST_F(MainTest, StoredRunningMountsRestartWithTheTerminalWithoutTheBlueprintTab) {
  ScopedManualTime time;
  CapturedDiagnostics out;
  // A blueprint that reads no market data, and two paper mounts stored as
  // running: one over it, one over a blueprint that is gone.
  const QString folder = AppSupportPaths::dataDirectory() + QStringLiteral("/blueprint");
  ASSERT_TRUE(QDir().mkpath(folder));
  const BlueprintDocumentPtr document = BlueprintDocument::create(
      {.id = QStringLiteral("bp_start"), .name = QStringLiteral("Start"),
       .nodes = {BlueprintNodeInstance::create(QStringLiteral("start"), QStringLiteral("event.on_start"), {0, 0})}});
  QFile file(folder + QStringLiteral("/1700000000000000_123456.blueprint"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json::write(document->toJson(), {.indent = 2}));
  file.close();
  std::vector<BlueprintTradeMount> mounts(2);
  for (size_t i = 0; i < mounts.size(); ++i) {
    mounts[i].id = i == 0 ? QStringLiteral("m_restore") : QStringLiteral("m_orphan");
    mounts[i].blueprintId = i == 0 ? QStringLiteral("bp_start") : QStringLiteral("bp_gone");
    mounts[i].symbol = QStringLiteral("BTCUSDT");
    mounts[i].status = BlueprintTradeMountStatus::running;
  }
  QFile mountFile(folder + QStringLiteral("/mounts.json"));
  ASSERT_TRUE(mountFile.open(QIODevice::WriteOnly));
  mountFile.write(BlueprintTradeMountService::encodeMountFile(mounts, time->nowMs()));
  mountFile.close();

  mainView->resize(1330, 748);
  mainView->show();
  testing::await(kw::main({}));
  // The editor's start-up is under way without its tab.
  ASSERT_TRUE(isRegistered<BlueprintController>());
  BlueprintController& editor = find<BlueprintController>();
  // The start-up waits on timers of the manual clock as well as on file
  // work on other threads: the loop moves the clock while it waits.
  QTimer clockDriver;
  QObject::connect(&clockDriver, &QTimer::timeout, [&time] { time->advance(100); });
  clockDriver.start(1);
  testing::await(editor.ensureBlueprintWorkspaceLoaded());
  clockDriver.stop();
  ASSERT_TRUE(editor.isWorkspaceLoaded()) << out.joined().toStdString();
  auto& store = find<BlueprintTradeMountService>();
  const auto statusOf = [&store](const QString& id) {
    for (const BlueprintTradeMount& mount : store.mounts().items()) {
      if (mount.id == id) return mount.status;
    }
    return BlueprintTradeMountStatus::stopped;
  };
  EXPECT_TRUE(find<BlueprintLiveRuntimeManager>().isRunning(QStringLiteral("m_restore")));
  EXPECT_EQ(statusOf(QStringLiteral("m_orphan")), BlueprintTradeMountStatus::error);
  EXPECT_EQ(statusOf(QStringLiteral("m_restore")), BlueprintTradeMountStatus::running);
  EXPECT_EQ(find<MainController>().activeIndex(), 0) << "the home tab stays in front";
  EXPECT_EQ(out.count(QStringLiteral("Unhandled error")), 0) << out.joined().toStdString();
}

}  // namespace
}  // namespace kw
