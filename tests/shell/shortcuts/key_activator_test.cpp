#include "shell/shortcuts/key_activator.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace kw {
namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers mods, bool repeat = false) {
  return QKeyEvent(QEvent::KeyPress, key, mods, QString(), repeat);
}

TEST(KeyActivatorTest, SingleActivatorNeedsExactlyItsModifiers) {
  const SingleActivator ctrlShiftS{Qt::Key_S, true, true};
  struct Case {
    QKeyEvent event;
    bool accepted;
    const char* what;
  };
  const Case cases[] = {
      {press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), true, "exact"},
      {press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, true), true, "auto-repeat"},
      {press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier), true, "keypad flag ignored"},
      {press(Qt::Key_S, Qt::ControlModifier), false, "missing shift"},
      {press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), false, "extra alt"},
      {press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier), false, "extra super"},
      {press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier), false, "other key"},
      {QKeyEvent(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), false, "release"},
  };
  for (const Case& c : cases) EXPECT_EQ(activatorAccepts(ctrlShiftS, c.event), c.accepted) << c.what;
}

TEST(KeyActivatorTest, MetaIsTheSuperKeyAndShiftTabIsTab) {
#if !defined(Q_OS_MACOS)
  EXPECT_TRUE(activatorAccepts(SingleActivator{Qt::Key_K, false, false, false, true},
                               press(Qt::Key_K, Qt::MetaModifier)));
  EXPECT_FALSE(activatorAccepts(SingleActivator{Qt::Key_K, false, false, false, true},
                                press(Qt::Key_K, Qt::ControlModifier)));
#endif
  EXPECT_TRUE(activatorAccepts(SingleActivator{Qt::Key_Tab, false, true}, press(Qt::Key_Backtab, Qt::ShiftModifier)));
}

TEST(KeyActivatorTest, KeySetMatchesTheHeldKeysOnKeyDownOnly) {
  const LogicalKeySet set{Qt::Key_Control, Qt::Key_Shift, Qt::Key_P};
  EXPECT_TRUE(activatorAccepts(set, press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier)));
  // A set of modifiers alone fires on the last of them.
  EXPECT_TRUE(activatorAccepts(LogicalKeySet{Qt::Key_Control, Qt::Key_Shift},
                               press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier)));
  EXPECT_FALSE(activatorAccepts(set, press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, true)));
  EXPECT_FALSE(activatorAccepts(set, press(Qt::Key_P, Qt::ControlModifier)));
  EXPECT_FALSE(activatorAccepts(set, press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)));
  EXPECT_EQ(set, (LogicalKeySet{Qt::Key_P, Qt::Key_Control, Qt::Key_Shift, Qt::Key_P}));
}

}  // namespace
}  // namespace kw
