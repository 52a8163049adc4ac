/*
 * Tests the two panels that drop from the app bar, the message centre and the user panel, together
 * with the unread badge and the avatar on their buttons. Placement is checked as plain geometry
 * from button rectangle and window size. The other tests click through the page's root view, so a
 * press meets whatever is open, and then read the state from the panels and from the notification
 * and auth services. Those services are the shared state: the panels and the bar follow them while
 * they are on screen.
 */
#include "pages/main/app_bar/app_bar_dropdowns.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "main_page_test_support.h"
#include "pages/main/app_bar/app_bar_message_panel.h"
#include "pages/main/app_bar/app_bar_navigation.h"
#include "pages/main/app_bar/app_bar_unread_badge.h"
#include "pages/main/app_bar/app_bar_user_avatar.h"
#include "pages/main/app_bar/app_bar_user_panel.h"
#include "pages/main/app_bar/app_bar_widgets.h"
#include "pages/main/controllers/main_controller.h"
#include "services/auth/auth_service.h"
#include "services/settings/preferences_store.h"
#include "services/system/app_notification_service.h"
#include "support/memory_secure_key_store.h"

#include <QLabel>
#include <QTemporaryDir>

#include <functional>

namespace kw {
namespace {

// The panel ends at the bell's right edge, stays 6 px away from the bell and 8 px inside the
// window, and is 220 to 360 high. For the first case x is 1000 + 28 - 350 = 678 and y is 20 + 28 +
// 6 = 54.
TEST(AppBarDropdownPlacement, MessageCentreOpensOnTheRoomierSideWithinTheWindow) {
  struct Case {
    const char* name;
    QRect bell;
    QSize window;
    QRect panel;
  };
  // In the third case there are 300 - 134 - 8 = 158 px below and 86 above, so it opens below at
  // the least height, and y becomes 300 - 8 - 220 = 72. In the fourth, 186 px above beat 178
  // below; 194 - 220 would be -26, so the top is held at 8.
  const Case cases[] = {
      {"bell near the top opens below, tallest", QRect(1000, 20, 28, 28), QSize(1330, 900), QRect(678, 54, 350, 360)},
      {"bell near the bottom opens above", QRect(1000, 850, 28, 28), QSize(1330, 900), QRect(678, 484, 350, 360)},
      {"little room below: the least height, pulled up inside", QRect(1000, 100, 28, 28), QSize(1330, 300),
       QRect(678, 72, 350, 220)},
      {"little room above: the least height, kept off the top", QRect(1000, 200, 28, 28), QSize(1330, 420),
       QRect(678, 8, 350, 220)},
      {"a narrow window: 284 wide from the left margin", QRect(250, 10, 28, 28), QSize(300, 700),
       QRect(8, 44, 284, 360)},
      {"no room on either side", QRect(1000, 6, 28, 28), QSize(1330, 40), QRect(678, 8, 350, 220)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppBarDropdowns::messagePanelRect(c.bell, c.window), c.panel) << c.name;
  }
  // A null rectangle stands for a button without a place; the result is then no panel position,
  // not one at the origin.
  EXPECT_EQ(AppBarDropdowns::messagePanelRect(QRect(), QSize(1330, 748)), std::nullopt);
}

TEST(AppBarDropdownPlacement, UserPanelIsCentredUnderTheButtonWithinTheMargins) {
  struct Case {
    const char* name;
    QRect button;
    QSize window;
    QPoint topLeft;
  };
  // The button's middle is at 1114, and half the panel's width of 220 to the left of it gives
  // 1004. In the window of 1130 the limit is 1130 - 8 - 220 = 902. In the short window the top
  // would be 64 but is held at 40 - 8 = 32, so only the top, not the whole height, is kept inside.
  const Case cases[] = {
      {"centred under the button", QRect(1100, 10, 28, 28), QSize(1330, 748), QPoint(1004, 44)},
      {"kept off the right edge", QRect(1100, 10, 28, 28), QSize(1130, 748), QPoint(902, 44)},
      {"kept off the left edge", QRect(0, 10, 28, 28), QSize(1330, 748), QPoint(8, 44)},
      {"top kept inside a short window", QRect(100, 30, 28, 28), QSize(1330, 40), QPoint(8, 32)},
  };
  for (const Case& c : cases) {
    const auto rect = AppBarDropdowns::userPanelRect(c.button, c.window);
    ASSERT_TRUE(rect) << c.name;
    EXPECT_EQ(rect->topLeft(), c.topLeft) << c.name;
    EXPECT_EQ(rect->width(), AppBarDropdowns::kUserPanelWidth) << c.name;
  }
  EXPECT_EQ(AppBarDropdowns::userPanelRect(QRect(), QSize(1330, 748)), std::nullopt);
}

// Blank and null text both end as "--", so the panel has something to show in either case.
TEST(AppBarUserPanelField, TrimsAndMarksAMissingValue) {
  EXPECT_EQ(AppBarUserPanel::formatUserField(QStringLiteral("  a@b.c ")), "a@b.c");
  EXPECT_EQ(AppBarUserPanel::formatUserField(QStringLiteral("   ")), "--");
  EXPECT_EQ(AppBarUserPanel::formatUserField(QString()), "--");
}

// Fixture that shows the whole main page with an auth service of its own, so login state can be
// set directly. The helpers turn widgets into points of the root view, and the tests click there.
class AppBarDropdownsTest : public testing::MainPageTest {
 public:
  void SetUp() override {
    MainPageTest::SetUp();
    // The registry takes ownership and the fixture keeps a plain pointer. The service is put in
    // place before showPage, so the page is built with it already registered.
    auth_ = &ServiceRegistry::instance().put(std::make_unique<AuthService>(
        secure_, std::make_shared<PreferencesStore>([this] { return dir_.path() + QStringLiteral("/prefs.json"); })));
    showPage();
    // The hook counts calls in place of opening a settings window, which is how a test sees that a
    // press got through to the button.
    bar().setHooks({.openSettingsWindow = [this] { ++settingsOpened_; }});
  }

  AppBarWidgets& bar() { return *page_->appBar(); }
  AppBarDropdowns& dropdowns() { return *bar().dropdowns(); }
  QWidget* root() { return view_.get(); }
  QPoint centreOf(QWidget* widget) { return widget->mapTo(root(), widget->rect().center()); }
  // The click goes to the root view at the widget's position and not to the widget itself. An open
  // panel thus gets the chance to see the press as an outside one, which a click sent straight to
  // the button would skip.
  void press(QWidget* widget) { click(root(), centreOf(widget)); }
  void logIn(const QString& email) {
    Value info = Value::map();
    info.insert(QStringLiteral("email"), email);
    // The user info is set before the flag, so whatever reacts to the login already finds the
    // e-mail.
    auth_->userInfo().set(info);
    auth_->loggedIn().set(true);
  }
  // Message, summary and title get different endings, so a test can tell which of them a widget
  // shows.
  AppNotificationRecord push(const QString& title, AppNotificationLevel level, qint64 timeMs) {
    return AppNotificationService::to().push({.level = level,
                                              .message = title + QStringLiteral(" in full"),
                                              .source = QStringLiteral("Strategy A"),
                                              .summary = title + QStringLiteral(" in short"),
                                              .timeMs = timeMs,
                                              .title = title});
  }
  // Accepts a null parent, so a lookup in a panel that is not open gives null and not a crash.
  template <class T>
  static T* named(QWidget* in, const QString& name) {
    return in ? in->findChild<T*>(name) : nullptr;
  }
  // Paints the panel over a plain page colour, because its own window background is left out by
  // the render flags. The pixel ratio of 1 keeps the image size independent of the screen.
  QImage shot(QWidget* panel) {
    QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(KitColor(KitColorRole::pageBackground).resolve());
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  }

  QTemporaryDir dir_;
  std::shared_ptr<test::MemorySecureKeyStore> secure_ = std::make_shared<test::MemorySecureKeyStore>();
  AuthService* auth_ = nullptr;
  int settingsOpened_ = 0;
};

// A press outside an open panel closes it and still acts on what lies under
// it; on the panel's own button it only closes.
TEST_F(AppBarDropdownsTest, OutsidePressesCloseThePanelAndPassThrough) {
  enum class Open { message, user };
  struct Case {
    const char* name;
    Open open;
    std::function<QWidget*(AppBarDropdownsTest&)> target;
    bool messageOpenAfter;
    bool userOpenAfter;
    int settingsOpened;
    int navIndex;
  };
  // Targets are functions, not pointers, because the message panel exists only once it has been
  // opened, long after this table is built.
  const Case cases[] = {
      {"message centre, bell again", Open::message, [](auto& t) { return t.bar().bellButton(); }, false, false, 0, 0},
      {"message centre, user button", Open::message, [](auto& t) { return t.bar().userButton(); }, false, true, 0, 0},
      {"message centre, settings", Open::message, [](auto& t) { return t.bar().settingsButton(); }, false, false, 1,
       0},
      {"message centre, a navigation item", Open::message, [](auto& t) { return t.bar().navigation()->item(2); },
       false, false, 0, 2},
      {"message centre, inside the panel", Open::message,
       [](auto& t) { return static_cast<QWidget*>(t.dropdowns().messagePanel()); }, true, false, 0, 0},
      {"user panel, bell", Open::user, [](auto& t) { return t.bar().bellButton(); }, true, false, 0, 0},
      {"user panel, user button again", Open::user, [](auto& t) { return t.bar().userButton(); }, false, false, 0, 0},
      {"user panel, settings", Open::user, [](auto& t) { return t.bar().settingsButton(); }, false, false, 1, 0},
  };
  // Needed for the user button to open its panel; while logged out it does not.
  logIn(QStringLiteral("trader@example.com"));
  for (const Case& c : cases) {
    // Navigation index and counter are reset for each case, so the expected numbers stand for one
    // press and do not add up over the table.
    kw::find<MainController>().setActiveNavIndex(0);
    settingsOpened_ = 0;
    press(c.open == Open::message ? static_cast<QWidget*>(bar().bellButton()) : bar().userButton());
    ASSERT_EQ(dropdowns().isMessageCentreOpen(), c.open == Open::message) << c.name;
    ASSERT_EQ(dropdowns().isUserPanelOpen(), c.open == Open::user) << c.name;
    press(c.target(*this));
    EXPECT_EQ(dropdowns().isMessageCentreOpen(), c.messageOpenAfter) << c.name;
    EXPECT_EQ(dropdowns().isUserPanelOpen(), c.userOpenAfter) << c.name;
    EXPECT_EQ(settingsOpened_, c.settingsOpened) << c.name;
    EXPECT_EQ(kw::find<MainController>().activeIndex(), c.navIndex) << c.name;
    dropdowns().closeMessageCentre();
    dropdowns().closeUserPanel();
    // Lets the closing run to its end, so that the next case starts without remains of a panel.
    testing::FakeWindowControl::settle();
  }
}

TEST_F(AppBarDropdownsTest, MessageCentreListsMarksAndClearsLive) {
  press(bar().bellButton());
  AppBarMessagePanel* panel = dropdowns().messagePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->size(), QSize(350, 360));
  EXPECT_NE(named<TextWidget>(panel, "noContent"), nullptr);
  EXPECT_EQ(named<ButtonWidget>(panel, "clear_label"), nullptr);

  // Both records arrive while the panel is open, so the list, the badge and the buttons have to
  // update in place. The second is 60 000 ms later and has to come out on top.
  push(QStringLiteral("<b>Filled</b>"), AppNotificationLevel::success, 1'700'000'000'000);
  push(QStringLiteral("Stopped"), AppNotificationLevel::error, 1'700'000'060'000);
  EXPECT_EQ(named<TextWidget>(panel, "noContent"), nullptr);
  const auto titles = panel->findChildren<TextWidget*>(QStringLiteral("notificationTitle"));
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->options().text, "Stopped");  // newest first
  EXPECT_EQ(titles[1]->options().text, "<b>Filled</b>");  // as typed, never markup
  ASSERT_NE(named<TextWidget>(panel, "unreadBadge"), nullptr);
  EXPECT_EQ(named<TextWidget>(panel, "unreadBadge")->options().text, "Unread 2");

  press(named<ButtonWidget>(panel, "mark_all_read"));
  EXPECT_EQ(AppNotificationService::to().unreadCount(), 0);
  EXPECT_EQ(named<TextWidget>(panel, "unreadBadge"), nullptr);
  // With nothing unread there is nothing to mark, so that button goes, while clearing is still
  // offered because the records remain.
  EXPECT_EQ(named<ButtonWidget>(panel, "mark_all_read"), nullptr);
  ASSERT_NE(named<ButtonWidget>(panel, "clear_label"), nullptr);

  press(named<ButtonWidget>(panel, "clear_label"));
  EXPECT_TRUE(AppNotificationService::to().notifications().empty());
  EXPECT_NE(named<TextWidget>(panel, "noContent"), nullptr);
  EXPECT_TRUE(dropdowns().isMessageCentreOpen());
}

TEST_F(AppBarDropdownsTest, TappingARecordMarksItReadAndClosesTheCentre) {
  const AppNotificationRecord record = push(QStringLiteral("Filled"), AppNotificationLevel::info, 1'700'000'000'000);
  // Both records carry the same time, so the order comes from the pushes: the later one goes in
  // front and "Filled" ends up at index 1, the item pressed below.
  push(QStringLiteral("Other"), AppNotificationLevel::warning, 1'700'000'000'000);
  press(bar().bellButton());
  const auto items = dropdowns().messagePanel()->findChildren<QWidget*>(QStringLiteral("notificationItem"));
  ASSERT_EQ(items.size(), 2);
  press(items[1]);
  EXPECT_FALSE(dropdowns().isMessageCentreOpen());
  EXPECT_EQ(AppNotificationService::to().unreadCount(), 1);
  EXPECT_TRUE(AppNotificationService::to().notifications().at(1).read);
  EXPECT_EQ(AppNotificationService::to().notifications().at(1).id, record.id);
  // The message opens after the centre has closed; settling lets it appear before the search. It
  // shows the full message, not the summary.
  testing::FakeWindowControl::settle();
  auto* message = root()->window()->findChild<QLabel*>(QStringLiteral("notificationMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Filled in full");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
}

TEST_F(AppBarDropdownsTest, UserPanelShowsTheEmailAndLogsOut) {
  struct Case {
    const char* name;
    bool loggedIn;
    QString email;
    bool panelOpens;
    QString shown;
  };
  const Case cases[] = {
      {"logged in", true, QStringLiteral(" <i>trader</i>@example.com "), true, QStringLiteral("<i>trader</i>@example.com")},
      {"logged in without an e-mail", true, QString(), true, QStringLiteral("--")},
      {"logged out: the login window instead", false, QString(), false, QString()},
  };
  // The order of the cases matters: each logged-in case ends with a logout, so the last one starts
  // logged out without any setup of its own.
  for (const Case& c : cases) {
    if (c.loggedIn) logIn(c.email);
    press(bar().userButton());
    ASSERT_EQ(dropdowns().isUserPanelOpen(), c.panelOpens) << c.name;
    if (!c.panelOpens) continue;
    EXPECT_EQ(named<TextWidget>(dropdowns().userPanel(), "userEmail")->options().text, c.shown) << c.name;
    press(named<ButtonWidget>(dropdowns().userPanel(), "logout_label"));
    EXPECT_FALSE(dropdowns().isUserPanelOpen()) << c.name;
    EXPECT_FALSE(auth_->isLoggedIn()) << c.name;
    EXPECT_EQ(auth_->userInfo().current().size(), 0) << c.name;
  }
}

TEST_F(AppBarDropdownsTest, GoldenPanelsInEnglishAndChinese) {
  const QString folder = QStringLiteral("pages/main/golden");
  logIn(QStringLiteral("trader@example.com"));
  push(QStringLiteral("Order filled"), AppNotificationLevel::success, 1'700'000'000'000);
  push(QStringLiteral("Strategy stopped"), AppNotificationLevel::error, 1'700'000'060'000);
  // Marks the older record, "Order filled", as read, so one picture covers both the read and the
  // unread look.
  AppNotificationService::to().markRead(AppNotificationService::to().notifications().at(1).id);
  for (const auto& [locale, suffix] : {std::pair{kLocaleEnUs, "en"}, std::pair{kLocaleZhCn, "zh"}}) {
    Translations::instance().setLocale(locale);
    press(bar().bellButton());
    ASSERT_NE(dropdowns().messagePanel(), nullptr);
    testing::FakeWindowControl::settle();
    EXPECT_TRUE(testing::matchesGoldenIn(shot(dropdowns().messagePanel()), folder,
                                         QStringLiteral("message_centre_") + suffix));
    // One press does two things here: it closes the message centre as an outside press and opens
    // the user panel.
    press(bar().userButton());
    ASSERT_NE(dropdowns().userPanel(), nullptr);
    testing::FakeWindowControl::settle();
    EXPECT_TRUE(testing::matchesGoldenIn(shot(dropdowns().userPanel()), folder, QStringLiteral("user_panel_") + suffix));
    // Closed before the language changes, so the next round's first press opens the message centre
    // in the new language.
    dropdowns().closeUserPanel();
  }
}

TEST_F(AppBarDropdownsTest, TheBellBadgeCountsUnreadUpTo99) {
  struct Case {
    int unread;
    QString shown;
  };
  const Case cases[] = {{0, QString()}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")},
                        {100, QStringLiteral("99+")}};
  for (const Case& c : cases) {
    // Each case starts from zero; otherwise the 99 of one case would be added to the count of the
    // next.
    AppNotificationService::to().clear();
    for (int i = 0; i < c.unread; ++i) push(QStringLiteral("n"), AppNotificationLevel::info, 0);
    AppBarUnreadBadge* badge = bar().unreadBadge();
    EXPECT_EQ(badge->text(), c.shown) << c.unread;
    EXPECT_EQ(badge->isVisible(), c.unread > 0) << c.unread;
    if (c.unread == 0) continue;
    // The bell is mapped into the bar's coordinates, in which the badge's geometry is also given.
    // The badge sticks out over the bell's top right corner by the same overhang on both sides.
    const QRect bell(bar().bellButton()->mapTo(&bar(), QPoint()), bar().bellButton()->size());
    EXPECT_EQ(badge->geometry().top(), bell.top() - AppBarUnreadBadge::kOverhang) << c.unread;
    EXPECT_EQ(badge->geometry().right(), bell.right() + AppBarUnreadBadge::kOverhang) << c.unread;
    EXPECT_GE(badge->width(), AppBarUnreadBadge::kMinSide) << c.unread;
  }
}

TEST_F(AppBarDropdownsTest, TheUserButtonShowsTheInitialWhileLoggedIn) {
  struct Case {
    const char* name;
    bool loggedIn;
    QString email;
    QString letter;
  };
  const Case cases[] = {
      {"an e-mail", true, QStringLiteral("  bob@example.com"), QStringLiteral("B")},
      {"no e-mail", true, QString(), QStringLiteral("U")},
      // Two UTF-16 units (a letter outside the basic plane) and a letter with
      // a combining mark are one character each.
      {"a letter outside the basic plane", true, QString::fromUtf8("\xF0\x90\x90\xA8x@example.com"),
       QString::fromUtf8("\xF0\x90\x90\x80")},
      {"a combining mark", true, QString::fromUtf8("e\xCC\x81mile@example.com"), QString::fromUtf8("E\xCC\x81")},
      {"logged out", false, QStringLiteral("bob@example.com"), QString()},
  };
  for (const Case& c : cases) {
    logIn(c.email);
    // Set after logIn, which turns the flag on. The logged-out case thus still has an e-mail
    // stored, which shows that the flag alone hides the avatar.
    auth_->loggedIn().set(c.loggedIn);
    EXPECT_EQ(bar().userAvatar()->isVisible(), c.loggedIn) << c.name;
    if (c.loggedIn) {
      EXPECT_EQ(bar().userAvatar()->letter(), c.letter) << c.name;
    }
  }
}

}  // namespace
}  // namespace kw
