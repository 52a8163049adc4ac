#include "pages/startup_failure/startup_failure_page.h"

#include "foundation/diagnostics.h"
#include "support/scoped_locale.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using Kind = StartupFailureKind;

const QString kDatabase = QStringLiteral("/home/ada/.local/share/com.kwelt.desktop/data/database.db");
const QString kSupport = QStringLiteral("/home/ada/.local/share/com.kwelt.desktop");

class StartupFailurePageTest : public ::testing::Test {
 protected:
  static QLabel* label(const StartupFailurePage& page, const char* name) {
    return page.findChild<QLabel*>(QString::fromLatin1(name));
  }
  static QPushButton* quitButton(const StartupFailurePage& page) {
    return page.findChild<QPushButton*>(QStringLiteral("startupFailureQuit"));
  }

  CapturedDiagnostics out;
};

TEST_F(StartupFailurePageTest, NamesWhatFailedAndWhatToDoInTheCurrentLanguage) {
  struct Case {
    const char* name;
    Locale locale;
    StartupFailureState state;
    QStringList messageHolds;
    QString title;
    QString button;
  };
  const Case cases[] = {
      {"key store",
       kLocaleEnUs,
       {Kind::keyStore, QStringLiteral("no keyring answers"), {}},
       {QStringLiteral("Unlock your keyring, or install one"), QStringLiteral("KWELT_SECRET_FALLBACK=1")},
       QStringLiteral("Kwelt could not start"),
       QStringLiteral("Quit")},
      {"damaged file",
       kLocaleEnUs,
       {Kind::damagedFile, QStringLiteral("file is not a database"), kDatabase},
       {QStringLiteral("cannot be read:\n") + kDatabase + u'\n', QStringLiteral("Move it aside")},
       QStringLiteral("Kwelt could not start"),
       QStringLiteral("Quit")},
      {"data folder in use",
       kLocaleEnUs,
       {Kind::folderInUse, QStringLiteral("the data folder is in use by another Kwelt"), kSupport},
       {QStringLiteral("already using this data folder:\n") + kSupport + u'\n', QStringLiteral("Switch to that window")},
       QStringLiteral("Kwelt could not start"),
       QStringLiteral("Quit")},
      {"data folder in use, Chinese",
       kLocaleZhCn,
       {Kind::folderInUse, QStringLiteral("the data folder is in use by another Kwelt"), kSupport},
       {QStringLiteral("正在使用此数据文件夹：\n") + kSupport, QStringLiteral("请切换到那个窗口")},
       QStringLiteral("Kwelt 无法启动"),
       QStringLiteral("退出")},
      {"other",
       kLocaleEnUs,
       {Kind::other, QStringLiteral("[database] cannot create the folder /x"), {}},
       {QStringLiteral("An error stopped the start-up")},
       QStringLiteral("Kwelt could not start"),
       QStringLiteral("Quit")},
      {"key store, Chinese",
       kLocaleZhCn,
       {Kind::keyStore, QStringLiteral("no keyring answers"), {}},
       {QStringLiteral("请解锁密钥环"), QStringLiteral("KWELT_SECRET_FALLBACK=1")},
       QStringLiteral("Kwelt 无法启动"),
       QStringLiteral("退出")},
      {"damaged file, Chinese",
       kLocaleZhCn,
       {Kind::damagedFile, QStringLiteral("file is not a database"), kDatabase},
       {QStringLiteral("无法读取此文件：\n") + kDatabase, QStringLiteral("请将它移到别处")},
       QStringLiteral("Kwelt 无法启动"),
       QStringLiteral("退出")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale locale(c.locale);
    StartupFailurePage page(c.state, [] {});
    EXPECT_EQ(page.state(), c.state);
    ASSERT_NE(label(page, "startupFailureTitle"), nullptr);
    EXPECT_EQ(label(page, "startupFailureTitle")->text(), c.title);
    const QString message = label(page, "startupFailureMessage")->text();
    for (const QString& part : c.messageHolds) EXPECT_TRUE(message.contains(part)) << message.toStdString();
    EXPECT_FALSE(message.contains(u'@')) << message.toStdString();
    EXPECT_EQ(label(page, "startupFailureDetail")->text(), c.state.text);
    ASSERT_NE(quitButton(page), nullptr);
    EXPECT_EQ(quitButton(page)->text(), c.button);
  }
}

TEST_F(StartupFailurePageTest, EveryTextIsPlainAndSelectable) {
  test::ScopedLocale locale(kLocaleEnUs);
  // Error texts come from outside (file names, server answers): markup in
  // them must show as written.
  const QString markup = QStringLiteral("<b>bold</b> &amp; <a href=\"x\">link</a>");
  StartupFailurePage page({Kind::damagedFile, markup, QStringLiteral("/tmp/<i>x</i>.db")}, [] {});
  for (const char* name : {"startupFailureTitle", "startupFailureMessage", "startupFailureDetail"}) {
    SCOPED_TRACE(name);
    QLabel* l = label(page, name);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_TRUE(l->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_FALSE(l->openExternalLinks());
  }
  EXPECT_EQ(label(page, "startupFailureDetail")->text(), markup);
  EXPECT_TRUE(label(page, "startupFailureMessage")->text().contains(QStringLiteral("/tmp/<i>x</i>.db")));
}

TEST_F(StartupFailurePageTest, TheButtonRunsTheQuitActionAndTheFirstShowPrintsOneLine) {
  test::ScopedLocale locale(kLocaleEnUs);
  int quits = 0;
  StartupFailurePage page({Kind::damagedFile, QStringLiteral("file is not a database"), kDatabase}, [&] { ++quits; });
  page.resize(900, 640);
  EXPECT_EQ(out.count(QStringLiteral("[startup] failure shown")), 0);
  page.show();
  page.hide();
  page.show();
  EXPECT_EQ(out.lines().filter(QStringLiteral("[startup] failure shown")),
            QStringList{QStringLiteral("[startup] failure shown: damaged file ") + kDatabase});

  QTest::mouseClick(quitButton(page), Qt::LeftButton);
  EXPECT_EQ(quits, 1);
  QTest::keyClick(quitButton(page), Qt::Key_Space);
  EXPECT_EQ(quits, 2);
}

TEST_F(StartupFailurePageTest, PaintsTheWholePageSoTheSeeThroughWindowNeverShowsThrough) {
  test::ScopedLocale locale(kLocaleEnUs);
  StartupFailurePage page({Kind::other, QStringLiteral("boom"), {}}, [] {});
  page.resize(800, 600);
  page.show();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  page.render(&image);
  for (const QPoint at : {QPoint(0, 0), QPoint(799, 599), QPoint(400, 300), QPoint(10, 590)}) {
    EXPECT_EQ(qAlpha(image.pixel(at)), 255) << at.x() << "," << at.y();
  }
  // The card stands out from the page around it.
  const QWidget* card = page.findChild<QWidget*>(QStringLiteral("startupFailureCard"));
  ASSERT_NE(card, nullptr);
  EXPECT_NE(image.pixel(card->geometry().topLeft() + QPoint(12, 12)), image.pixel(QPoint(2, 2)));
}

}  // namespace
}  // namespace kw
