#include "kit/widgets/dialogs/app_alert_dialog_view.h"

#include "common/i18n/translation.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace kw {
namespace {

using Answer = std::optional<std::optional<bool>>;  // empty: still open

QCoro::Task<void> record(QCoro::Task<std::optional<bool>> shown, std::shared_ptr<Answer> answer) {
  answer->emplace(co_await std::move(shown));
}

// One alert on its way: what it answered, once it has.
struct Shown {
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();
  QCoro::Task<void> task;
};

AppAlertCard* topAlert(const QWidget* window) {
  const std::vector<DialogRoute*> stack = DialogRoute::stackOf(window);
  if (stack.empty()) return nullptr;
  return qobject_cast<AppAlertCard*>(stack.back()->card()->child());
}

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// A card on its own, shown at its natural size (a hidden widget is laid
// out only once it shows).
void showAlone(AppAlertCard& card) {
  card.resize(card.sizeHint());
  card.show();
  testing::pumpEvents(2);
}

// A shell that only answers which view holds the keyboard.
class FocusShell : public KitWindowShell {
 public:
  explicit FocusShell(std::function<QWidget*()> focused) : focused_(std::move(focused)) {}
  std::optional<qint64> viewIdOf(const QWidget*) const override { return std::nullopt; }
  void requestViewFocus(qint64) override {}
  QCoro::Task<bool> activateWindowByViewId(qint64) override { co_return false; }
  QCoro::Task<bool> focusCurrentWindow() override { co_return false; }
  QWidget* focusedView() const override { return focused_(); }

 private:
  std::function<QWidget*()> focused_;
};

// The main window shown and holding the keyboard, English texts, manual
// time, and a presenter that counts its error cues.
class AppAlertDialogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    previousShell_ = KitWindowShell::install(nullptr);
    main_->setObjectName(QStringLiteral("main"));
    main_->resize(600, 400);
    main_->show();
    QApplication::setActiveWindow(main_.get());
    testing::pumpEvents();
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    ServiceRegistry::instance().setOverlayContext(nullptr);
    KitWindowShell::install(previousShell_);
    testing::pumpEvents();
  }

  Shown open(QObject* context, AppAlertType type, AppAlertOptions named = {},
             QString message = QStringLiteral("no_available_accounts")) {
    Shown shown;
    shown.task = record(view_.present(context, AppAlert{type, std::move(message), std::move(named)}), shown.answer);
    return shown;
  }
  // Past the opening or closing fade.
  void settle() { time_->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs); }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> main_ = std::make_unique<QWidget>();
  std::shared_ptr<KitWindowShell> previousShell_;
  int cues_ = 0;
  AppAlertDialogView view_{[this] { ++cues_; }};
};

struct CueCase {
  AppAlertType type;
  int cues;
};

TEST_F(AppAlertDialogViewTest, ErrorAndWarningSoundTheErrorCueOnceSuccessAndCautionNever) {
  const CueCase cases[] = {{AppAlertType::error, 1}, {AppAlertType::warning, 1}, {AppAlertType::success, 0},
                           {AppAlertType::caution, 0}};
  for (const CueCase& c : cases) {
    SCOPED_TRACE(toString(c.type).toStdString());
    cues_ = 0;
    Shown shown = open(main_.get(), c.type);
    settle();
    EXPECT_EQ(cues_, c.cues);
    AppAlertCard* card = topAlert(main_.get());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->icon()->assetPath(), AppAlertCard::iconPath(c.type));
    click(card->closeButton());
    time_->runPending();
    settle();
    EXPECT_EQ(cues_, c.cues) << "closing sounds nothing";
    EXPECT_EQ(*shown.answer, Answer(false));
  }
}

struct ButtonsCase {
  AppAlertType type;
  std::optional<bool> showCancelButton;
  bool cancelShown;
};

TEST_F(AppAlertDialogViewTest, TheCancelButtonShowsForCautionOrWhenAskedAndTheButtonsShareTheRow) {
  const ButtonsCase cases[] = {
      {AppAlertType::caution, std::nullopt, true},  {AppAlertType::caution, false, false},
      {AppAlertType::success, std::nullopt, false}, {AppAlertType::error, true, true},
  };
  for (const ButtonsCase& c : cases) {
    SCOPED_TRACE(toString(c.type).toStdString() + " " +
                 (c.showCancelButton ? (*c.showCancelButton ? "true" : "false") : "absent"));
    AppAlertCard card({c.type, QStringLiteral("m"), {.showCancelButton = c.showCancelButton}});
    showAlone(card);
    const int inner = 320 - 2 * AppAlertCard::kPadding;
    ASSERT_EQ(card.cardRect().width(), 320);
    ButtonWidget* confirm = card.confirmButton();
    EXPECT_EQ(confirm->height(), AppAlertCard::kButtonHeight);
    EXPECT_EQ(confirm->label()->text(), "Confirm");
    EXPECT_EQ(confirm->options().defaultDialogAction, std::optional<bool>(true));
    EXPECT_EQ(card.cancelButton() != nullptr, c.cancelShown);
    if (c.cancelShown) {
      EXPECT_EQ(card.cancelButton()->label()->text(), "Cancel");
      EXPECT_EQ(card.cancelButton()->width(), confirm->width());
      EXPECT_EQ(confirm->geometry().right() - card.cancelButton()->geometry().left() + 1, inner);
      EXPECT_EQ(confirm->x() - card.cancelButton()->geometry().right() - 1, AppAlertCard::kButtonGap);
    } else {
      EXPECT_EQ(confirm->width(), inner);
    }
  }
}

TEST_F(AppAlertDialogViewTest, ATitleBarWithTheTitleOrTheTypesOwnAndACloseButtonOfItsOwnSize) {
  AppAlertCard untitled({AppAlertType::caution, QStringLiteral("confirm_delete_account"), {.title = QString()}});
  showAlone(untitled);
  EXPECT_EQ(untitled.title()->text(), "Confirm action") << "an empty title falls back";
  EXPECT_EQ(untitled.message()->text(), "Are you sure you want to delete this account?");
  EXPECT_TRUE(untitled.message()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(untitled.closeButton()->size(), QSize(22, 22));
  EXPECT_EQ(untitled.closeButton()->options().tooltip, std::optional<QString>(QStringLiteral("close_label")));
  EXPECT_EQ(untitled.height(), 180 + 2 * AppAlertCard::kShadowMargin) << "at least minHeight";
  EXPECT_EQ(untitled.icon()->geometry().size(), QSize(42, 42));
  EXPECT_EQ(untitled.message()->x() - untitled.icon()->geometry().right() - 1, AppAlertCard::kIconGap);

  AppAlertCard titled({AppAlertType::success, QStringLiteral("save_success"),
                       {.title = QStringLiteral("tip"), .showCloseButton = false, .minHeight = 0}});
  showAlone(titled);
  EXPECT_EQ(titled.title()->text(), "Tip");
  EXPECT_EQ(titled.closeButton(), nullptr);
  EXPECT_LT(titled.cardRect().height(), 180) << "sized to its content";
}

TEST_F(AppAlertDialogViewTest, ALanguageSwitchTranslatesTheOpenAlertAndFitsItsCardAgain) {
  Shown shown = open(main_.get(), AppAlertType::caution, {}, QStringLiteral("market_switch_partial_failure"));
  settle();
  AppAlertCard* card = topAlert(main_.get());
  ASSERT_NE(card, nullptr);
  const int englishHeight = card->height();
  Translations::instance().setLocale(kLocaleZhCn);
  testing::pumpEvents();
  EXPECT_EQ(card->title()->text(), QStringLiteral("确认操作"));
  EXPECT_EQ(card->message()->text(), QStringLiteral("部分服务切换失败,请检查网络或交易所连接状态。"));
  EXPECT_EQ(card->cancelButton()->label()->text(), QStringLiteral("取消"));
  EXPECT_LT(card->height(), englishHeight) << "two lines instead of three";
  EXPECT_EQ(card->height(), card->sizeHint().height());
  EXPECT_NEAR(card->parentWidget()->geometry().center().y(), main_->rect().center().y(), 1) << "centred again";
  click(card->cancelButton());
  time_->runPending();
  settle();
  EXPECT_EQ(*shown.answer, Answer(false));
}

struct AnswerCase {
  const char* press;
  std::optional<bool> answer;
  int confirms;
};

TEST_F(AppAlertDialogViewTest, EachButtonClosesTheAlertWithItsAnswerOnlyAfterTheClosingFade) {
  const AnswerCase cases[] = {{"confirm", true, 1}, {"cancel", false, 0}, {"close", false, 0}};
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.press);
    int confirms = 0;
    bool openWhenConfirmed = false;
    Shown shown = open(main_.get(), AppAlertType::caution, {.onConfirm = [&] {
                         ++confirms;
                         openWhenConfirmed = !shown.answer->has_value();
                       }});
    settle();
    AppAlertCard* card = topAlert(main_.get());
    ASSERT_NE(card, nullptr);
    const std::string press = c.press;
    click(press == "confirm" ? card->confirmButton() : press == "cancel" ? card->cancelButton() : card->closeButton());
    time_->runPending();
    EXPECT_EQ(confirms, c.confirms);
    if (c.confirms) {
      EXPECT_TRUE(openWhenConfirmed) << "onConfirm runs before the alert closes";
    }
    time_->advance(DialogRoute::kTransitionMs / 2);
    EXPECT_FALSE(shown.answer->has_value()) << "still fading out";
    settle();
    EXPECT_EQ(*shown.answer, Answer(c.answer));
    testing::pumpEvents();
    EXPECT_TRUE(DialogRoute::stackOf(main_.get()).empty());
  }
}

TEST_F(AppAlertDialogViewTest, EnterPressesConfirmOnceAndTheAnswerIsTrue) {
  int confirms = 0;
  Shown shown = open(main_.get(), AppAlertType::caution, {.onConfirm = [&] { ++confirms; }});
  settle();
  AppAlertCard* card = topAlert(main_.get());
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->confirmButton()->isRegisteredDefaultAction());
  QTest::keyClick(main_.get(), Qt::Key_Return);
  QTest::keyClick(main_.get(), Qt::Key_Return);
  time_->runPending();
  settle();
  EXPECT_EQ(confirms, 1);
  EXPECT_EQ(*shown.answer, Answer(true));
}

TEST_F(AppAlertDialogViewTest, EachAlertClosesItsOwnRouteNeverTheOneOnTop) {
  QPointer<DialogRoute> loading = DialogLoading::open(main_.get(), QStringLiteral("loading_in_progress"));
  Shown shown = open(main_.get(), AppAlertType::error);
  settle();
  loading->close();  // the loading card's caller is done first
  EXPECT_FALSE(shown.answer->has_value()) << "the alert above it stays";
  AppAlertCard* card = topAlert(main_.get());
  ASSERT_NE(card, nullptr);
  click(card->confirmButton());
  time_->runPending();
  settle();
  EXPECT_EQ(*shown.answer, Answer(true));

  QPointer<DialogRoute> again = DialogLoading::open(main_.get(), QStringLiteral("loading_in_progress"));
  Shown over = open(main_.get(), AppAlertType::error);
  settle();
  click(topAlert(main_.get())->closeButton());
  time_->runPending();
  settle();
  EXPECT_EQ(*over.answer, Answer(false));
  ASSERT_EQ(DialogRoute::stackOf(main_.get()).size(), 1u);
  EXPECT_EQ(DialogRoute::stackOf(main_.get()).front(), again.data()) << "the card under it stays for its caller";
  again->close();
}

TEST_F(AppAlertDialogViewTest, AWindowClosedUnderItsAlertEndsTheShowWithNoAnswer) {
  auto window = std::make_unique<QWidget>();
  window->resize(400, 300);
  window->show();
  Shown shown = open(window.get(), AppAlertType::warning);
  settle();
  ASSERT_NE(topAlert(window.get()), nullptr);
  window.reset();
  ASSERT_TRUE(shown.answer->has_value());
  EXPECT_EQ(**shown.answer, std::nullopt);
  EXPECT_EQ(time_->pendingCount(), 0u) << "no timer is left behind";
}

// Where the alert opens while a second window holds the keyboard.
struct ContextCase {
  const char* name;
  enum Given { mainFallback, mainOwn, gone, none } given;
  bool focusInSecond;
  bool shellAnswers;   // the shell's hook names the second window (Qt's focus stays on the main one)
  const char* opensIn;  // "main", "second" or "" (nowhere: no answer at once)
};

TEST_F(AppAlertDialogViewTest, AnAlertOpensInTheFocusedWindowUnlessItsOwnContextIsUsable) {
  const ContextCase cases[] = {
      {"the registry's fallback, focus in the second", ContextCase::mainFallback, true, false, "second"},
      {"the registry's fallback, the shell names the second", ContextCase::mainFallback, false, true, "second"},
      {"a context of its own in the main window", ContextCase::mainOwn, true, false, "main"},
      {"a context that is gone", ContextCase::gone, true, false, "second"},
      {"a gone context, no window focused: the fallback", ContextCase::gone, false, false, "main"},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget second;
    second.setObjectName(QStringLiteral("second"));
    second.resize(400, 300);
    second.show();
    auto* field = new QWidget(&second);
    field->setFocusPolicy(Qt::StrongFocus);
    ServiceRegistry::instance().setNavigatorContext(main_.get());
    ServiceRegistry::instance().setOverlayContext(main_.get());
    auto* own = new QWidget(main_.get());
    if (c.focusInSecond) {
      QApplication::setActiveWindow(&second);
      field->setFocus();
    } else {
      QApplication::setActiveWindow(nullptr);
      if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    }
    KitWindowShell::install(std::make_shared<FocusShell>([&, c]() -> QWidget* { return c.shellAnswers ? &second : nullptr; }));
    if (c.shellAnswers) {
      QApplication::setActiveWindow(main_.get());
      own->setFocus();
    }
    QObject* given = c.given == ContextCase::mainFallback ? static_cast<QObject*>(main_.get())
                     : c.given == ContextCase::mainOwn    ? own
                                                          : nullptr;
    Shown shown = open(given, AppAlertType::success);
    settle();
    const std::string where = c.opensIn;
    EXPECT_EQ(topAlert(&second) != nullptr, where == "second");
    EXPECT_EQ(topAlert(main_.get()) != nullptr, where == "main");
    for (QWidget* window : {static_cast<QWidget*>(&second), main_.get()}) {
      if (AppAlertCard* card = topAlert(window)) click(card->confirmButton());
    }
    time_->runPending();
    settle();
    EXPECT_EQ(*shown.answer, Answer(true));
    delete own;
    KitWindowShell::install(nullptr);
  }
}

TEST_F(AppAlertDialogViewTest, WithNoWindowAnywhereTheAlertEndsAtOnceWithNoAnswer) {
  main_->hide();
  QApplication::setActiveWindow(nullptr);
  Shown shown = open(nullptr, AppAlertType::error);
  ASSERT_TRUE(shown.answer->has_value());
  EXPECT_EQ(**shown.answer, std::nullopt);
  EXPECT_EQ(cues_, 1) << "the cue sounds as the alert is asked for";
}

TEST_F(AppAlertDialogViewTest, CustomContentTakesThePlaceOfTheIconAndTheMessage) {
  auto* content = new QLabel(QStringLiteral("custom"));
  content->setFixedHeight(120);
  QPointer<QLabel> watched = content;
  {
    AppAlertCard card({AppAlertType::caution, QStringLiteral("m"), {.content = content}});
    showAlone(card);
    EXPECT_EQ(card.content(), content);
    EXPECT_EQ(card.icon(), nullptr);
    EXPECT_EQ(card.message(), nullptr);
    EXPECT_EQ(content->geometry(),
              QRect(AppAlertCard::kShadowMargin + AppAlertCard::kPadding,
                    AppAlertCard::kShadowMargin + AppAlertCard::kTitleBarHeight + AppAlertCard::kPadding, 280, 120));
    EXPECT_GE(card.cardRect().height(), 34 + 20 + 120 + 20 + 32 + 20);
  }
  EXPECT_TRUE(watched.isNull()) << "the alert took the content over";
}

struct BadSizeCase {
  const char* name;
  double width;
  double minHeight;
  QObject* (*content)();
};

TEST_F(AppAlertDialogViewTest, BadSizesAndAContentThatIsNoViewGiveAPlainCard) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const BadSizeCase cases[] = {
      {"NaN", nan, nan, [] { return static_cast<QObject*>(nullptr); }},
      {"negative", -50, -1, [] { return static_cast<QObject*>(nullptr); }},
      {"infinite height", 320, inf, [] { return static_cast<QObject*>(nullptr); }},
      {"not a view", 320, 180, [] { return new QObject(); }},
  };
  for (const BadSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown = open(main_.get(), AppAlertType::error, {.content = c.content(), .width = c.width, .minHeight = c.minHeight});
    settle();
    AppAlertCard* card = topAlert(main_.get());
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->message(), nullptr) << "the message shows";
    EXPECT_LE(card->width(), main_->width());
    EXPECT_GT(card->confirmButton()->width(), 0);
    EXPECT_FALSE(testing::renderAt(*card).isNull());
    QTest::keyClick(main_.get(), Qt::Key_Return);
    time_->runPending();
    settle();
    EXPECT_EQ(*shown.answer, Answer(true));
    time_->advance(DefaultDialogActionScope::kEnterLockMs);
  }
}

// ---- The golden sheet ---------------------------------------------------

class SheetGround : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color(KitColorRole::pageBackground)); }
};

// The four alerts, one without its close button, and one whose title and
// message are both far too long.
QImage alertSheet() {
  QWidget window;
  window.resize(680, 640);
  auto* ground = new SheetGround(&window);
  ground->resize(window.size());
  const QString overLong = kw::tr(QStringLiteral("market_switch_partial_failure")) + u' ' +
                           kw::tr(QStringLiteral("network_unavailable_retry_later"));
  const std::vector<AppAlert> alerts{
      {AppAlertType::success, QStringLiteral("save_success")},
      {AppAlertType::error, QStringLiteral("network_unavailable_retry_later")},
      {AppAlertType::warning, QStringLiteral("max_four_indicators"), {.title = QStringLiteral("account_exception")}},
      {AppAlertType::caution, QStringLiteral("confirm_delete_account")},
      {AppAlertType::caution, QStringLiteral("no_available_accounts"),
       {.showCancelButton = false, .showCloseButton = false}},
      {AppAlertType::error, overLong, {.title = overLong}},
  };
  int y[2] = {0, 0};
  for (size_t i = 0; i < alerts.size(); ++i) {
    auto* card = new AppAlertCard(alerts[i], ground);
    const int column = static_cast<int>(i % 2);
    card->move(column * 340, y[column]);
    card->resize(card->sizeHint());
    y[column] += card->height();
  }
  window.show();
  testing::pumpEvents(3);
  return testing::renderAt(window);
}

struct SheetCase {
  const char* name;
  bool chinese;
  bool light;
};

class AppAlertGoldenTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(AppAlertGoldenTest, TheFourAlertsAndAnOverLongOne) {
  Translation::ensureRegistered();
  test::ScopedLocale locale(GetParam().chinese ? kLocaleZhCn : kLocaleEnUs);
  ScopedManualTime time;
  std::optional<testing::ScopedKitPalette> palette;
  if (GetParam().light) palette.emplace(testing::lightPalette());
  EXPECT_TRUE(testing::matchesKitGolden(alertSheet(), QStringLiteral("app_alerts_") + QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Sheets, AppAlertGoldenTest,
                         ::testing::Values(SheetCase{"dark_en", false, false}, SheetCase{"dark_zh", true, false},
                                           SheetCase{"light_en", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
