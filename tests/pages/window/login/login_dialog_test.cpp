#include "pages/window/login/login_dialog.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/main/app_bar/app_bar_hooks.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/window/login/login_controller.h"
#include "pages/window/maker_service_dialog_test.h"

#include <QLineEdit>
#include <QTest>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

const QString kLoginPath = QStringLiteral("/api/auth/login");
const QString kEmail = QStringLiteral("ann@x.io");
const QString kPassword = QStringLiteral(" pw ");

// The login window against the loopback maker's service.
class LoginDialogTest : public test::MakerServiceDialogTest {
 protected:
  void SetUp() override {
    MakerServiceDialogTest::SetUp();
    window.resize(800, 560);
    open<LoginDialog>(LoginDialog::show(&window));
  }

  LoginDialog* dialog() const { return window.findChild<LoginDialog*>(); }
  void type(const QString& email, const QString& password) {
    dialog()->controller().emailController()->setText(email);
    dialog()->controller().passwordController()->setText(password);
  }
  void clickLogin() { QTest::mouseClick(dialog()->loginButton(), Qt::LeftButton); }
};

TEST_F(LoginDialogTest, ASuccessfulLoginSendsTheFieldsAndClosesTheWindow) {
  maker.answer("POST", kLoginPath, HttpAnswer::json(R"({"code":0,"data":{"token":"tok-1","email":"ann@x.io"}})"));
  type(QStringLiteral("  ") + kEmail + QStringLiteral(" "), kPassword);
  const QString tag = dialog()->controllerTag();
  EXPECT_TRUE(tag.startsWith(LoginController::kTagPrefix));
  EXPECT_TRUE(ServiceRegistry::instance().isRegistered<LoginController>(tag));
  clickLogin();
  ASSERT_TRUE(settle([&] { return closed<LoginDialog>(); }));
  EXPECT_TRUE(auth->isLoggedIn());
  ASSERT_EQ(maker.requestsTo(kLoginPath).size(), 1);
  // Trimmed e-mail, the password as typed.
  EXPECT_TRUE(maker.requestsTo(kLoginPath)[0].body.contains(R"("email":"ann@x.io","password":" pw ")"));
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<LoginController>(tag));
  EXPECT_EQ(alert(), nullptr);
}

// The market's installed panel depends on the session: the window waits for
// its reload, then the market list reloads too.
TEST_F(LoginDialogTest, ASuccessfulLoginReloadsTheMarketsPanelBeforeClosingThenTheMarket) {
  const QString installedPath = QStringLiteral("/api/user/extend/list");
  const QString marketPath = QStringLiteral("/api/extend/list");
  ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
  ServiceRegistry::instance().lazyPut<ExtensionController>([] { return std::make_unique<ExtensionController>(); });
  maker.answer("POST", kLoginPath, HttpAnswer::json(R"({"code":0,"data":{"token":"tok-1"}})"));
  const QByteArray installed = R"({"code":0,"data":[{"id":"1"}]})";
  maker.answer("GET", installedPath, {HttpAnswer::json(installed).held(), HttpAnswer::json(installed)});
  type(kEmail, kPassword);
  clickLogin();
  ASSERT_TRUE(settle([&] { return maker.heldCount() > 0; }));
  EXPECT_FALSE(closed<LoginDialog>());
  EXPECT_TRUE(maker.requestsTo(marketPath).isEmpty());
  maker.releaseHeld();
  ASSERT_TRUE(settle([&] { return closed<LoginDialog>(); }));
  ASSERT_TRUE(settle([&] { return !maker.requestsTo(marketPath).isEmpty(); }));
  ASSERT_TRUE(settle([&] { return !find<ExtensionController>().state().isLoading.current(); }));
}

// Every failure of the service: a plain-text error alert in the user's
// language, the window open with the typed fields.
TEST_F(LoginDialogTest, AFailedLoginShowsAPlainTextAlertAndKeepsTheFields) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    QString message;
  };
  const Case cases[] = {
      {"non-zero code", HttpAnswer::json(R"({"code":7,"msg":"<b>locked</b> account"})"),
       QStringLiteral("<b>locked</b> account")},
      {"the service's key, quoted", HttpAnswer::json(R"({"code":1,"msg":"'email_or_password_error'"})"),
       QStringLiteral("Email or password is incorrect")},
      {"non-zero code, no text", HttpAnswer::json(R"({"code":2})"), QStringLiteral("Login failed")},
      {"body not JSON", HttpAnswer::text("surely not json"), QStringLiteral("Login failed")},
      {"HTML error page",
       HttpAnswer::text("<html><body><h1>502 Bad Gateway</h1></body></html>", 502)
           .withHeader("Content-Type", "text/html"),
       QStringLiteral("Login failed, please try again later")},
      {"status 500", HttpAnswer::json(R"({"msg":"down"})", 500), QStringLiteral("Login failed, please try again later")},
      {"no answer", HttpAnswer::dropped(), QStringLiteral("Network unavailable, please try again later")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maker.answer("POST", kLoginPath, c.answer);
    type(kEmail, kPassword);
    clickLogin();
    const auto shown = takeAlert();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->type, AppAlertType::error);
    EXPECT_EQ(shown->title, QStringLiteral("login_failed"));
    EXPECT_EQ(shown->message, c.message);
    EXPECT_EQ(shown->format, Qt::PlainText);
    EXPECT_FALSE(auth->isLoggedIn());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->emailField()->text(), kEmail);
    EXPECT_EQ(dialog()->passwordField()->text(), kPassword);
    EXPECT_TRUE(dialog()->loginButton()->reacts());
  }
}

TEST_F(LoginDialogTest, AnInvalidFormSendsNothingAndWarns) {
  const std::pair<const char*, const char*> cases[] = {
      {"ann@x", "pw"}, {"ann@x.i", "pw"}, {"ann x@y.io", "pw"}, {"", "pw"}, {"ANN@X.IO", ""},
  };
  for (const auto& [email, password] : cases) {
    SCOPED_TRACE(email);
    type(QString::fromLatin1(email), QString::fromLatin1(password));
    clickLogin();
    const auto shown = takeAlert();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->type, AppAlertType::warning);
    EXPECT_EQ(shown->message, *password ? QStringLiteral("Please enter a valid email address")
                                        : QStringLiteral("Please enter your password"));
    EXPECT_EQ(dialog()->emailField()->text(), QString::fromLatin1(email));
  }
  EXPECT_TRUE(maker.requestsTo(kLoginPath).empty());
}

TEST_F(LoginDialogTest, TheButtonWaitsWhileTheRequestRunsAndTheEyeShowsThePassword) {
  EXPECT_EQ(dialog()->passwordField()->lineEditor()->echoMode(), QLineEdit::Password);
  // A focused field takes its tap a turn later, on the scheduler.
  const auto clickEye = [&] {
    QTest::mouseClick(dialog()->eyeButton(), Qt::LeftButton);
    time->advance(1);
  };
  clickEye();
  EXPECT_FALSE(dialog()->passwordField()->options().obscureText);
  EXPECT_EQ(dialog()->passwordField()->lineEditor()->echoMode(), QLineEdit::Normal);
  clickEye();
  EXPECT_TRUE(dialog()->passwordField()->options().obscureText);

  HttpAnswer held = HttpAnswer::json(R"({"code":3,"msg":"no"})");
  held.hold = true;
  maker.answer("POST", kLoginPath, held);
  type(kEmail, kPassword);
  clickLogin();
  ASSERT_TRUE(settle([&] { return maker.requestsTo(kLoginPath).size() == 1; }));
  EXPECT_TRUE(dialog()->controller().isSubmitting().current());
  EXPECT_FALSE(dialog()->loginButton()->reacts());
  EXPECT_TRUE(dialog()->loginButton()->options().loading);
  clickLogin();  // ignored while the first one runs

  maker.releaseHeld();
  const auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->message, QStringLiteral("no"));
  EXPECT_TRUE(dialog()->loginButton()->reacts());
  EXPECT_EQ(maker.requestsTo(kLoginPath).size(), 1);
}

TEST_F(LoginDialogTest, TheLinksOpenTheWebsitesPagesOrSayTheyCannot) {
  std::vector<QUrl> opened;
  bool opens = true;
  dialog()->controller().setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return opens;
  });
  {
    test::ScopedEnv site{{LoginController::kWebsiteEnv, "https://site.example/"}};
    QTest::mouseClick(dialog()->forgotPasswordLink(), Qt::LeftButton);
    QTest::mouseClick(dialog()->registerLink(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://site.example/auth/forgot-password")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://site.example/auth/register")));
    EXPECT_EQ(alert(), nullptr);
    opens = false;
    QTest::mouseClick(dialog()->registerLink(), Qt::LeftButton);
    const auto refused = takeAlert();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->title, QStringLiteral("open_failed"));
    EXPECT_EQ(refused->message, QStringLiteral("Unable to open the link in the browser"));
  }
  // No website configured: nothing opens, the same alert.
  test::ScopedEnv none{{LoginController::kWebsiteEnv, ""}};
  QTest::mouseClick(dialog()->registerLink(), Qt::LeftButton);
  EXPECT_EQ(opened.size(), 3u);
  const auto unset = takeAlert();
  ASSERT_TRUE(unset.has_value());
  EXPECT_EQ(unset->title, QStringLiteral("open_failed"));
}

TEST_F(LoginDialogTest, TheAppBarsLoginHookOpensItOverTheMainWindow) {
  QWidget main;
  main.resize(800, 560);
  main.show();
  ServiceRegistry::instance().setNavigatorContext(&main);
  AppBarHooks{}.openLoginWindow();
  ASSERT_TRUE(settle([&] { return main.findChild<LoginDialog*>() != nullptr; }));
  for (DialogRoute* route : DialogRoute::stackOf(&main)) route->close();
  EXPECT_TRUE(settle([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return main.findChild<LoginDialog*>() == nullptr;
  }));
}

TEST(LoginControllerTest, ResolvesTheFailuresText) {
  Translation::ensureRegistered();
  test::ScopedLocale locale{kLocaleEnUs};
  const std::pair<const char*, const char*> cases[] = {
      {"Exception: 'email_or_password_error'", "Email or password is incorrect"},
      {"\"EMAIL_OR_PASSWORD_ERROR\"", "Email or password is incorrect"},
      {"Exception: ", "Login failed, please try again later"},
      {"   ", "Login failed, please try again later"},
      {"Exception:  locked ", " locked "},
      {"<i>text</i>", "<i>text</i>"},
  };
  for (const auto& [failure, message] : cases) {
    EXPECT_EQ(LoginController::resolveErrorMessage(QString::fromLatin1(failure)), QString::fromLatin1(message))
        << failure;
  }
}

struct GoldenCase {
  const char* name;
  bool chinese;
};

class LoginDialogGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LoginDialogGoldenTest, MatchesThePicture) {
  Translation::ensureRegistered();
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  ScopedManualTime time;  // the caret does not blink between two runs
  {
    auto* login = new LoginDialog();
    login->controller().emailController()->setText(QStringLiteral("ann@x.io"));
    EXPECT_TRUE(testing::matchesGoldenIn(test::renderInDialogFrame(login, LoginDialog::kWidth, QStringLiteral("login")),
                                         QStringLiteral("pages/window/login/golden"),
                                         QStringLiteral("login_") + QString::fromLatin1(GetParam().name)));
  }
  ServiceRegistry::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginDialogGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
