#include "app_test_support.h"

#include "common/services/database/database_service.h"
#include "engine/engine_application.h"
#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/socket_error.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QWidget>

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
};

struct FailingDatabase : DatabaseService {
  QCoro::Task<void> init() override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw Error(QStringLiteral("unable to open database file"));
  }
};

TEST_F(MainTest, AFailingDatabaseLeavesNoRootAndOneUnhandledErrorLine) {
  ServiceRegistry::instance().put<DatabaseService>(std::make_unique<FailingDatabase>());
  CapturedDiagnostics out;

  testing::await(kw::main({}));

  EXPECT_EQ(out.count(QStringLiteral("Unhandled error: ")), 1) << out.joined().toStdString();
  EXPECT_EQ(out.count(QStringLiteral("Unhandled error: unable to open database file")), 1);
  EXPECT_EQ(mainView->content(), nullptr);
  EXPECT_TRUE(engine.findChildren<QWidget*>().isEmpty());
  testing::pumpEvents();
  EXPECT_EQ(out.count(QStringLiteral("[startup] first frame")), 0);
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

}  // namespace
}  // namespace kw
