/*
 * Exercises the feedback window from typed text to HTTP request to alert, with a loopback server
 * standing in for the maker's service. Most tests share a fixture that logs in and opens the
 * window; they queue an answer on maker, fill the fields through the page's controller, click
 * submit and take the alert that follows. A failed submission leaves the window open, which lets
 * one window serve a whole table of cases, while an accepted one closes it and ends its
 * controller. Separate tests cover the footer's hook, the error text on its own and the rendered
 * picture in two languages.
 */
#include "pages/window/feedback/feedback_page.h"

#include "foundation/diagnostics.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/footer/feedback_window_hook.h"
#include "pages/window/feedback/feedback_controller.h"
#include "pages/window/maker_service_dialog_test.h"

#include <QTest>

#include <algorithm>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;

const QString kPath = FeedbackController::kFeedbackPath;
const QString kToken = QStringLiteral("tok-7f3a");
const QString kSubject = QStringLiteral("Chart");
const QString kContent = QStringLiteral("The grid\nflickers");

// Qt's own messages, gathered beside the printed diagnostics.
QStringList g_qtMessages;
// A message handler is a plain function pointer and can carry no state, which is why the gathered
// lines live in a global list that a test clears before use.
void gatherQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_qtMessages << text; }

// The feedback window, logged in, against the loopback maker's service.
class FeedbackPageTest : public test::MakerServiceDialogTest {
 protected:
  // The login comes before the window opens, so each test starts with a session and an open page.
  void SetUp() override {
    MakerServiceDialogTest::SetUp();
    logIn(kToken);
    open<FeedbackPage>(FeedbackPage::show(&window));
  }

  // An empty token means logged out: no token and loggedIn false. A token of blanks is stored as
  // it is with loggedIn true, so the page itself has to notice that it is useless.
  void logIn(const QString& token) {
    auth->token().set(token.isEmpty() ? std::nullopt : std::optional<SecretText>(SecretText(token)));
    auth->loggedIn().set(!token.isEmpty());
  }
  // Null once the window has closed and its page is destroyed.
  FeedbackPage* page() const { return window.findChild<FeedbackPage*>(); }
  // Replaces the whole text of both fields, so cases in a loop do not add to each other.
  void type(const QString& subject, const QString& content) {
    page()->controller().subjectController()->setText(subject);
    page()->controller().contentController()->setText(content);
  }
  void clickSubmit() { QTest::mouseClick(page()->submitButton(), Qt::LeftButton); }

  // As a member it is in place before SetUp opens the window and lasts until the fixture is
  // destroyed, so contact settings of the machine running the test do not reach the page.
  test::ScopedEnv contactsUnset{{FeedbackController::kSupportEmailEnv, ""}, {FeedbackController::kTelegramEnv, ""}};
};

// An accepted answer (its code a number or a text): the trimmed texts go
// out, the window closes and the confirmation shows over its window.
TEST_F(FeedbackPageTest, AnAcceptedSubmissionClosesTheWindowAndConfirms) {
  maker.answer("POST", kPath, HttpAnswer::json(R"({"code":"0","msg":"ok"})"));
  // Only the outer blanks go: "  Chart " is sent as "Chart", while the line break inside the
  // content stays.
  type(QStringLiteral("  ") + kSubject + QStringLiteral(" "), QStringLiteral("\n") + kContent + QStringLiteral("  \n"));
  // Taken before the click, because the page is gone once the submission is accepted and the tag
  // is still needed to check that the controller went too.
  const QString tag = page()->controllerTag();
  EXPECT_TRUE(tag.startsWith(FeedbackController::kTagPrefix));
  EXPECT_TRUE(ServiceRegistry::instance().isRegistered<FeedbackController>(tag));
  clickSubmit();
  ASSERT_TRUE(settle([&] { return closed<FeedbackPage>(); }));
  ASSERT_EQ(maker.requestsTo(kPath).size(), 1);
  EXPECT_EQ(maker.requestsTo(kPath)[0].method, "POST");
  // Inside the raw string \n is a backslash and an n, the JSON escape of the line break. The body
  // is compared as a whole, so the order of the keys and the lack of spaces count as well.
  EXPECT_EQ(maker.requestsTo(kPath)[0].body, R"({"subject":"Chart","content":"The grid\nflickers"})");
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<FeedbackController>(tag));
  const auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->type, AppAlertType::success);
  EXPECT_EQ(shown->title, QStringLiteral("submit_success"));
  EXPECT_EQ(shown->message, QStringLiteral("Your feedback has been submitted. Thank you!"));
}

// Every failure of the service: a plain-text error alert in the user's
// language, the window open with the typed fields.
TEST_F(FeedbackPageTest, AFailedSubmissionShowsAPlainTextAlertAndKeepsTheFields) {
  // english and chinese are equal where the service's own text is shown, as that text is not
  // translated.
  struct Case {
    const char* name;
    HttpAnswer answer;
    QString english;
    QString chinese;
  };
  const QString retry = QStringLiteral("Failed to submit feedback, please try again later");
  const QString retryZh = QStringLiteral("反馈提交失败,请稍后重试");
  const QString markup = QStringLiteral("<b>too</b> often");
  const QString closedToday = QStringLiteral("closed for today");
  // The service's msg is used, trimmed, when the code is non-zero or absent. Everything else falls
  // back to the general retry text, including status 500, where neither the code 0 nor the msg
  // "down" in the body counts. A dropped connection has a text of its own.
  const Case cases[] = {
      {"non-zero code", HttpAnswer::json(R"({"code":3,"msg":" <b>too</b> often "})"), markup, markup},
      {"non-zero code, no text", HttpAnswer::json(R"({"code":3})"), retry, retryZh},
      {"text, no code", HttpAnswer::json(R"({"msg":"closed for today"})"), closedToday, closedToday},
      {"code not a number", HttpAnswer::json(R"({"code":"zero"})"), retry, retryZh},
      {"body not JSON", HttpAnswer::text("surely not json"), retry, retryZh},
      {"JSON, not an object", HttpAnswer::json("[0]"), retry, retryZh},
      {"HTML error page",
       HttpAnswer::text("<html><body><h1>502 Bad Gateway</h1></body></html>", 502)
           .withHeader("Content-Type", "text/html"),
       retry, retryZh},
      {"status 500", HttpAnswer::json(R"({"code":0,"msg":"down"})", 500), retry, retryZh},
      {"no answer", HttpAnswer::dropped(), QStringLiteral("Network unavailable, please try again later"),
       QStringLiteral("网络不可用,请稍后重试")},
  };
  for (const bool chinese : {false, true}) {
    // The language changes while the same window stays open, so the text has to be looked up when
    // the failure happens, not when the page is built.
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (chinese ? ", Chinese" : ""));
      maker.answer("POST", kPath, c.answer);
      type(kSubject, kContent);
      clickSubmit();
      const auto shown = takeAlert();
      ASSERT_TRUE(shown.has_value());
      EXPECT_EQ(shown->type, AppAlertType::error);
      EXPECT_EQ(shown->title, QStringLiteral("submit_failed"));
      EXPECT_EQ(shown->message, chinese ? c.chinese : c.english);
      // With plain text, the <b> in the first case is shown as typed instead of being rendered as
      // markup from the service.
      EXPECT_EQ(shown->format, Qt::PlainText);
      ASSERT_NE(page(), nullptr);
      EXPECT_EQ(page()->subjectField()->text(), kSubject);
      EXPECT_EQ(page()->contentField()->text(), kContent);
      // The button must react again after each failure; the next case submits through the same
      // page.
      EXPECT_TRUE(page()->submitButton()->reacts());
    }
  }
}

// The checks stop at the first problem: with both fields empty, only the subject is reported.
// Blanks count as empty in the fields and in the token, so "   " gets the login warning although
// loggedIn is true.
TEST_F(FeedbackPageTest, AnIncompleteFormOrNoLoginSendsNothingAndWarns) {
  struct Case {
    const char* subject;
    const char* content;
    const char* token;
    const char* message;
  };
  const Case cases[] = {
      {" \t ", "text", "tok", "Please enter the feedback subject"},
      {"", "", "tok", "Please enter the feedback subject"},
      {"subject", "\n  \n", "tok", "Please enter the feedback content"},
      {"subject", "text", "", "Please log in before submitting feedback"},
      {"subject", "text", "   ", "Please log in before submitting feedback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    logIn(QString::fromLatin1(c.token));
    type(QString::fromLatin1(c.subject), QString::fromLatin1(c.content));
    clickSubmit();
    const auto shown = takeAlert();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->type, AppAlertType::warning);
    EXPECT_EQ(shown->title, QStringLiteral("submit_failed"));
    EXPECT_EQ(shown->message, QString::fromLatin1(c.message));
    // The field keeps what was typed, blanks included: trimming applies to the check and the
    // request, not to the field.
    EXPECT_EQ(page()->subjectField()->text(), QString::fromLatin1(c.subject));
  }
  // Checked once after the loop and for all paths, so a request sent by any of the cases would
  // show here.
  EXPECT_TRUE(maker.requests().empty());
}

// The token goes out in four headers, X-Auth-Token once, and only to the
// maker's service.
TEST_F(FeedbackPageTest, TheTokenGoesInFourHeadersToTheMakersServiceOnly) {
  // sent is the value expected in the three plain headers, authorization the one in Authorization.
  // Outer blanks are trimmed. A token that already starts with the scheme, in whatever case, goes
  // out unchanged and gets no second "Bearer ".
  struct Case {
    const char* token;
    const char* sent;
    const char* authorization;
  };
  const Case cases[] = {
      {"tok-1", "tok-1", "Bearer tok-1"},
      {"  tok-2 ", "tok-2", "Bearer tok-2"},
      {"bEaReR tok-3", "bEaReR tok-3", "bEaReR tok-3"},
  };
  // A second server is a different origin offering the same path, so only the origin can tell the
  // two requests apart.
  LoopbackHttpServer other{LoopbackHttpServer::Scheme::Https};
  other.answer("POST", kPath, HttpAnswer::json(R"({"code":0})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // Cleared so that the single request expected below, and its element 0, belong to this case.
    maker.clearRequests();
    // The non-zero code makes the submission fail on purpose: the window stays open and the next
    // case can use the same page.
    maker.answer("POST", kPath, HttpAnswer::json(R"({"code":1,"msg":"kept open"})"));
    logIn(QString::fromLatin1(c.token));
    type(kSubject, kContent);
    clickSubmit();
    ASSERT_TRUE(takeAlert().has_value());
    ASSERT_EQ(maker.requestsTo(kPath).size(), 1);
    const test::RecordedRequest sent = maker.requestsTo(kPath)[0];
    EXPECT_EQ(sent.header("Authorization"), c.authorization);
    for (const char* name : {"X-Auth-Token", "access-token", "token"}) EXPECT_EQ(sent.header(name), c.sent) << name;
    // Looking a header up by name yields one value and would hide a duplicate, so the raw list is
    // counted. Header names ignore case in HTTP, and so does the comparison.
    const auto authTokens = std::count_if(sent.headers.cbegin(), sent.headers.cend(), [](const auto& header) {
      return header.first.compare("x-auth-token", Qt::CaseInsensitive) == 0;
    });
    EXPECT_EQ(authTokens, 1);

    // The same headers on a request to another origin are left out.
    auto reply = test::launch(http->post<Value>(other.url(kPath).toString(), Value::map(),
                                                FeedbackController::requestHeaders(QString::fromLatin1(c.token))));
    ASSERT_TRUE(settle([&] { return reply->done; }));
    ASSERT_FALSE(other.requests().isEmpty());
    // This server's requests are not cleared between cases, so the last one is the one just sent.
    for (const char* name : {"Authorization", "X-Auth-Token", "access-token", "token"}) {
      EXPECT_FALSE(other.requests().back().hasHeader(name)) << name;
    }
  }
}

TEST_F(FeedbackPageTest, NoLogLineCarriesTheToken) {
  CapturedDiagnostics printed;
  // The list is global and may hold lines from earlier tests in the same process.
  g_qtMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(gatherQtMessage);
  // The answers are used in turn, the 401 for the first submission and the 500 for the second, so
  // two different failure paths get the chance to log the token.
  maker.answer("POST", kPath,
               QList<HttpAnswer>{HttpAnswer::json(R"({"code":0,"msg":"nope"})", 401), HttpAnswer::json("{}", 500)});
  type(kSubject, kContent);
  clickSubmit();
  ASSERT_TRUE(takeAlert().has_value());
  // The 401 ended the session.
  EXPECT_FALSE(auth->token().current().has_value());
  // Without a new login the second click would stop at the login warning and the 500 would never
  // be reached. The fields need no typing, since a failure keeps them.
  logIn(kToken);
  clickSubmit();
  ASSERT_TRUE(takeAlert().has_value());
  qInstallMessageHandler(previous);
  // Shows that both submissions really carried a request; otherwise the search for the token below
  // could pass because nothing had happened.
  EXPECT_EQ(maker.requestsTo(kPath).size(), 2);
  for (const QString& line : printed.lines() + g_qtMessages) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
}

TEST_F(FeedbackPageTest, TheButtonWaitsWhileTheRequestRuns) {
  // The held answer keeps the request running until releaseHeld(), which gives the test a stable
  // moment to look at the waiting state.
  maker.answer("POST", kPath, HttpAnswer::json(R"({"code":9,"msg":"no"})").held());
  type(kSubject, kContent);
  clickSubmit();
  ASSERT_TRUE(settle([&] { return maker.requestsTo(kPath).size() == 1; }));
  EXPECT_TRUE(page()->controller().isSubmitting().current());
  EXPECT_FALSE(page()->submitButton()->reacts());
  EXPECT_TRUE(page()->submitButton()->options().loading);
  clickSubmit();  // ignored while the first one runs

  maker.releaseHeld();
  const auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->message, QStringLiteral("no"));
  EXPECT_TRUE(page()->submitButton()->reacts());
  // Still one request after the answer has arrived, so the second click was dropped and not queued
  // for later.
  EXPECT_EQ(maker.requestsTo(kPath).size(), 1);
}

TEST_F(FeedbackPageTest, TheContactLinksOpenTheirAddressesOrSayTheyCannot) {
  std::vector<QUrl> urls;
  bool opens = true;
  // The opener replaces the real one, so no browser starts. It refers to urls and opens in this
  // test, so both windows write to one list and changing opens later changes the answer of an
  // opener already installed.
  const auto record = [&](FeedbackController& c) {
    c.setUrlOpener([&](const QUrl& url) {
      urls.push_back(url);
      return opens;
    });
  };
  record(page()->controller());
  QTest::mouseClick(page()->websiteLink(), Qt::LeftButton);
  EXPECT_EQ(urls.size(), 0u);  // nothing configured
  ASSERT_TRUE(takeAlert().has_value());

  // A window opened with the settings in place.
  for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
  ASSERT_TRUE(settle([&] { return closed<FeedbackPage>(); }));
  test::ScopedEnv contacts{{"KWELT_WEBSITE_BASE_URL", "https://kwelt.example/"},
                           {FeedbackController::kSupportEmailEnv, "help@kwelt.example"},
                           {FeedbackController::kTelegramEnv, "https://t.me/kwelt_example"}};
  ASSERT_NE(open<FeedbackPage>(FeedbackPage::show(&window)), nullptr);
  // The reopened window has a new controller, so the opener must be installed again.
  record(page()->controller());
  const auto linkText = [](ButtonWidget* link) { return qobject_cast<TextWidget*>(link->content())->text(); };
  EXPECT_EQ(linkText(page()->emailLink()), QStringLiteral("help@kwelt.example"));
  for (ButtonWidget* link : {page()->websiteLink(), page()->emailLink(), page()->telegramLink()}) {
    QTest::mouseClick(link, Qt::LeftButton);
    time->advance(1);  // a focused field takes the tap a turn later
  }
  // The website loses its trailing slash, the email address gains "mailto:" and the Telegram
  // address is used as configured. The comparison also fixes the order and rules out a second
  // opening by the same click.
  EXPECT_EQ(urls, (std::vector<QUrl>{QUrl(QStringLiteral("https://kwelt.example")),
                                     QUrl(QStringLiteral("mailto:help@kwelt.example")),
                                     QUrl(QStringLiteral("https://t.me/kwelt_example"))}));
  EXPECT_EQ(alert(), nullptr);
  opens = false;
  QTest::mouseClick(page()->telegramLink(), Qt::LeftButton);
  const auto refused = takeAlert();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->type, AppAlertType::error);
  EXPECT_EQ(refused->title, QStringLiteral("open_failed"));
  EXPECT_EQ(refused->message, QStringLiteral("Unable to open the link in the browser"));
}

TEST_F(FeedbackPageTest, TheFootersHookOpensItOverTheFootersWindow) {
  QWidget main;
  main.resize(900, 620);
  // The hook is given only this child widget. Finding the page under main shows that it opens over
  // the window containing the footer.
  auto* footer = new QWidget(&main);
  main.show();
  openFeedbackWindowFromFooter(footer);
  ASSERT_TRUE(settle([&] { return main.findChild<FeedbackPage*>() != nullptr; }));
  for (DialogRoute* route : DialogRoute::stackOf(&main)) route->close();
  EXPECT_TRUE(settle([&] {
    // Objects given to deleteLater() are not destroyed by merely waiting at this loop level.
    // Sending the deferred deletions explicitly lets the closed page really disappear, so the
    // lookup can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return main.findChild<FeedbackPage*>() == nullptr;
  }));
}

// The leading "Exception: " is removed, and a text that is then empty or blank is replaced by the
// retry message. Other text is returned untouched, so "<i>as is</i> " keeps its markup and its
// trailing space.
TEST(FeedbackControllerTest, ResolvesTheFailuresText) {
  Translation::ensureRegistered();
  test::ScopedLocale locale{kLocaleEnUs};
  const std::pair<const char*, const char*> cases[] = {
      {"Exception: busy", "busy"},
      {"Exception: ", "Failed to submit feedback, please try again later"},
      {"  ", "Failed to submit feedback, please try again later"},
      {"<i>as is</i> ", "<i>as is</i> "},
  };
  for (const auto& [failure, message] : cases) {
    EXPECT_EQ(FeedbackController::resolveErrorMessage(QString::fromLatin1(failure)), QString::fromLatin1(message))
        << failure;
  }
}

// name serves twice: as the end of the picture's name, such as feedback_en, and as the name of the
// test instance.
struct GoldenCase {
  const char* name;
  bool chinese;
};

class FeedbackPageGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// Language, contacts and time are fixed before the page is built, because each of them can change
// the picture.
TEST_P(FeedbackPageGoldenTest, MatchesThePicture) {
  Translation::ensureRegistered();
  ServiceRegistry::instance().reset();
  test::ScopedLocale locale{GetParam().chinese ? kLocaleZhCn : kLocaleEnUs};
  test::ScopedEnv contacts{{"KWELT_WEBSITE_BASE_URL", "https://kwelt.example"},
                           {FeedbackController::kSupportEmailEnv, "help@kwelt.example"},
                           {FeedbackController::kTelegramEnv, "https://t.me/kwelt_example"}};
  ScopedManualTime time;  // the caret does not blink between two runs
  {
    auto* feedback = new FeedbackPage();
    feedback->controller().subjectController()->setText(QStringLiteral("Chart"));
    EXPECT_TRUE(testing::matchesGoldenIn(test::renderInDialogFrame(feedback, FeedbackPage::kWidth,
                                                                   QStringLiteral("feedback")),
                                         QStringLiteral("pages/window/feedback/golden"),
                                         QStringLiteral("feedback_") + QString::fromLatin1(GetParam().name)));
  }
  ServiceRegistry::instance().reset();
}

// GoogleTest needs instance names that are unique and made of letters, digits or underscores, so a
// new case's name must keep to that as well.
INSTANTIATE_TEST_SUITE_P(Languages, FeedbackPageGoldenTest,
                         ::testing::Values(GoldenCase{"en", false}, GoldenCase{"zh", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
