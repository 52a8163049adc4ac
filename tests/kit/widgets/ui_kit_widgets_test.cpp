/*
 * Builds the kit's text, icon, button, dialog and window body widgets directly and reads back
 * their geometry, texts and rendered pixels. The fixture asks for the translations before each
 * test, so keys such as "close_label" resolve to words. Behaviour that depends on time, the mug's
 * loop and a tap put off by a focus change, runs under a ScopedManualTime declared before the
 * widgets, so it outlives them. Colour and emptiness are judged on the image that
 * testing::renderWidget returns.
 */
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "common/i18n/translation.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/loaders/mug_loader.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "foundation/scheduler.h"
#include "kit/components/title_bar_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kw {
namespace {

class UiKitWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
};

// How many pixels of the widget are not transparent.
int paintedPixels(QWidget& widget) {
  const QImage image = testing::renderWidget(widget);
  int painted = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Any alpha above 0 counts, so faint antialiased edges are included and only a widget that
    // draws nothing at all gives 0.
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return painted;
}

TEST_F(UiKitWidgetsTest, TextShowsTheTranslationOrItselfAndNothingWhenEmpty) {
  TextWidget key(QStringLiteral("close_label"), KitColorRole::strongText, 13);
  EXPECT_EQ(key.text(), "Close");
  EXPECT_EQ(key.textFont().pixelSize(), 13);
  EXPECT_EQ(key.textColor(), QColor(Qt::white));

  // This text is no translation key, so it must come back unchanged. The options name no colour or
  // size either, which makes the colour and the 12 pixels checked below the defaults.
  TextWidget plain(TextWidgetOptions{.text = QStringLiteral("<b>BTCUSDT</b>")});
  // Sized to its own hint first, so the single expected line gets the width the widget asks for.
  plain.resize(plain.sizeHint());
  EXPECT_EQ(plain.text(), "<b>BTCUSDT</b>");
  EXPECT_EQ(plain.shownLines(), QStringList{"<b>BTCUSDT</b>"});  // outside text never renders as markup
  EXPECT_EQ(plain.textColor(), QColor(0xFFB2B2B2));
  EXPECT_EQ(plain.textFont().pixelSize(), 12);

  TextWidget empty(TextWidgetOptions{});
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
  EXPECT_EQ(empty.minimumSizeHint(), QSize(0, 0));
  // Filling a widget that began empty must both translate the key and renew the size hint, which
  // was (0, 0) until now.
  empty.setSourceText(QStringLiteral("tip"));
  EXPECT_EQ(empty.text(), "Tip");
  EXPECT_GT(empty.sizeHint().width(), 0);
}

TEST_F(UiKitWidgetsTest, SvgIconsDrawFromPackedAssetsAndKeepTheirBoxWhenMissing) {
  for (const char* path : {"assets/svg/close.svg", "assets/svg/mac_close.svg", "assets/svg/mac_min.svg",
                           "assets/svg/mac_maximize.svg"}) {
    // The icon is made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<IconWidget> icon(IconWidget::svg(QString::fromLatin1(path), {.size = 12}));
    EXPECT_TRUE(icon->isLoaded()) << path;
    EXPECT_EQ(icon->size(), QSize(12, 12));
    EXPECT_GT(paintedPixels(*icon), 0) << path;
  }

  // Bytes are read once per path; a later icon of that path draws at once.
  std::unique_ptr<IconWidget> again(IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10}));
  EXPECT_TRUE(again->isLoaded());
  EXPECT_TRUE(detail::SafeSvgAsset::isCached(QStringLiteral("assets/svg/close.svg")));

  // A path that cannot be loaded still takes its 16 by 16 box, so a layout around it does not
  // shift; it just paints nothing.
  std::unique_ptr<IconWidget> missing(IconWidget::svg(QStringLiteral("assets/svg/nothing_here.svg"), {.size = 16}));
  EXPECT_FALSE(missing->isLoaded());
  EXPECT_EQ(missing->size(), QSize(16, 16));
  EXPECT_EQ(paintedPixels(*missing), 0);

  // The width option replaces only the horizontal side; the size of 10 stays as the height.
  std::unique_ptr<IconWidget> wide(IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10, .width = 30}));
  EXPECT_EQ(wide->size(), QSize(30, 10));
}

TEST_F(UiKitWidgetsTest, AColouredSvgIconIsDrawnInThatColourOnly) {
  std::unique_ptr<IconWidget> icon(
      IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10, .color = KitColor::fixed(QColor(0xFFFF0000))}));
  const QImage image = testing::renderWidget(*icon);
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Transparent pixels carry no meaningful colour. Antialiased edges do count: QImage::pixel
      // gives unpremultiplied values, so a half-covered edge is still pure red with a lower alpha.
      if (qAlpha(p) == 0) continue;
      EXPECT_EQ(qGreen(p), 0);
      EXPECT_EQ(qBlue(p), 0);
      ++red;
    }
  }
  // Without this a blank image would pass, since the loop would have skipped every pixel.
  EXPECT_GT(red, 0);
}

// Each call makes a new parentless icon for one button, so the returned options are meant for a
// single ButtonWidget. The tooltip is given as a key and is expected to show translated.
ButtonWidgetOptions iconButton(std::function<void()> onTap) {
  return {.type = ButtonWidgetType::icon,
          .onTap = std::move(onTap),
          .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10}),
          .tooltip = QStringLiteral("close_label"),
          .width = 18,
          .height = 18};
}

TEST_F(UiKitWidgetsTest, AnIconButtonCentresItsIconAndTapsOnAPrimaryClickInside) {
  int taps = 0;
  ButtonWidget button(iconButton([&] { ++taps; }));
  button.show();
  EXPECT_EQ(button.size(), QSize(18, 18));
  // A 10 pixel icon in an 18 pixel button leaves (18 - 10) / 2 = 4 on each side.
  EXPECT_EQ(button.icon()->geometry(), QRect(4, 4, 10, 10));
  ASSERT_NE(AppTooltip::of(&button), nullptr);
  EXPECT_EQ(AppTooltip::of(&button)->shownMessage(), "Close");
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);

  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(&button, Qt::RightButton);
  EXPECT_EQ(taps, 1);
  // Released outside: no tap.
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(9, 9));
  // The button is 18 wide, so x = 40 lies outside it although the press began inside.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 9));
  EXPECT_EQ(taps, 1);
}

TEST_F(UiKitWidgetsTest, AClickWhileAFieldHasFocusRunsAfterTheFocusMovesAndOnlyIfTheButtonStays) {
  // With manual time a tap that was put off stays pending until runPending, so the state between
  // click and tap can be checked.
  ScopedManualTime time;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  column->addWidget(field);
  int taps = 0;
  auto* button = new ButtonWidget(iconButton([&] { ++taps; }), &window);
  column->addWidget(button);
  window.show();
  // Qt gives keyboard focus only within the active window; without this the field would not report
  // focus and the test would stop at the assertion below.
  QApplication::setActiveWindow(&window);
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(field->hasFocus());
  // The click has already taken the focus from the field, but the tap itself is still queued.
  EXPECT_EQ(taps, 0);
  time->runPending();
  EXPECT_EQ(taps, 1);

  field->setFocus();
  QTest::mouseClick(button, Qt::LeftButton);
  // The button goes while its second tap is pending, and running the queue must then leave the
  // count at 1. Deleting a child also takes it off its parent, so the window does not delete it
  // again.
  delete button;
  time->runPending();
  EXPECT_EQ(taps, 1);
}

TEST_F(UiKitWidgetsTest, TheLoadingAndOrderDialogsShowACentredCardWithTheMugAndTheirTexts) {
  ScopedManualTime time;  // the mug loops on the scheduler
  struct Case {
    std::unique_ptr<DialogLoading> dialog;
    const char* title;
    const char* message;
  };
  // A plain array is initialised in place, which the move-only dialog pointers need; a
  // std::initializer_list would have to copy them.
  Case cases[] = {
      {std::make_unique<DialogLoading>(QStringLiteral("switching_market_mode")), "tip", "switching_market_mode"},
      {std::make_unique<OrderDialog>(), "order_execution", "sending_order_to_exchange"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.title);
    DialogLoading& dialog = *c.dialog;
    dialog.resize(800, 600);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.card()->width(), DialogLoading::kCardWidth);
    EXPECT_NEAR(dialog.card()->geometry().center().x(), 400, 1);
    // The centre of 800 by 600 is (400, 300). QRect::center rounds to whole pixels, so one pixel
    // of difference is allowed.
    EXPECT_NEAR(dialog.card()->geometry().center().y(), 300, 1);
    ASSERT_NE(dialog.titleBar(), nullptr);
    EXPECT_EQ(dialog.titleBar()->rightPart(), nullptr) << "no way to close it";
    EXPECT_EQ(static_cast<TextWidget*>(dialog.titleBar()->centerPart())->text(), kw::tr(QString::fromLatin1(c.title)));
    EXPECT_EQ(dialog.messageText()->text(), kw::tr(QString::fromLatin1(c.message)));
    EXPECT_TRUE(dialog.messageText()->options().softWrap);
    const auto* mug = dialog.findChild<MugLoader*>();
    ASSERT_NE(mug, nullptr);
    EXPECT_TRUE(mug->animation().isTicking());
    EXPECT_LT(mug->geometry().bottom(), dialog.messageText()->geometry().top()) << "the mug above the message";
    dialog.hide();
    EXPECT_FALSE(mug->animation().isTicking()) << "a hidden card leaves no timer";
  }
}

TEST_F(UiKitWidgetsTest, TheWindowBodyFramesItsContentInsideItsBorder) {
  QWidget host;
  auto* content = new QWidget();
  auto* framed = new WindowBody(content, {.border = true, .roundedBottom = true}, &host);
  WindowBody& body = *framed;
  host.resize(100, 60);
  body.resize(100, 60);
  host.show();
  QCoreApplication::processEvents();
  // The border takes one pixel on each side: 100 - 2 = 98 wide and 60 - 2 = 58 high, starting at
  // (1, 1).
  EXPECT_EQ(content->geometry(), QRect(1, 1, 98, 58));
  const QImage image = testing::renderWidget(body);
  // The content is a bare QWidget that fills no background of its own, so the body's colour shows
  // through it in the middle.
  EXPECT_EQ(image.pixel(50, 30), KitPalette::dark()[WindowBody::kBackground].rgba());
  EXPECT_EQ(image.pixel(0, 30), KitPalette::dark()[WindowBody::kBorder].rgba());
  EXPECT_EQ(qAlpha(image.pixel(0, 59)), 0);  // a rounded corner
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);  // the top stays square

  // A body may be made without content; it then only paints its background, here the colour from
  // the options.
  WindowBody plain(nullptr, {.backgroundColor = KitColor::fixed(QColor(0xFF202020))});
  plain.resize(40, 40);
  EXPECT_EQ(testing::renderWidget(plain).pixel(20, 20), 0xFF202020);
}

}  // namespace
}  // namespace kw
