#include "pages/main/controllers/main_controller.h"

#include "foundation/service_registry.h"
#include "pages/main/controllers/extension_controller.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

class MainControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    controller_.nav().subscribe([this](const int& index) { navs_.push_back(index); }, lifetime_);
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }

  // Loads the market controller started, once it is made.
  int marketRefreshes() const { return marketLoads_; }
  void prepareMarket() {
    ServiceRegistry::instance().lazyPut<ExtensionController>([this] {
      auto market = std::make_unique<ExtensionController>();
      market->state().isLoading.changes([this](const bool& loading) { marketLoads_ += loading ? 1 : 0; }, lifetime_);
      return market;
    });
  }

  MainController controller_{0};
  std::vector<int> navs_;
  Lifetime lifetime_;
  int marketLoads_ = 0;
};

TEST_F(MainControllerTest, IgnoresIndexesOutOfRangeAndTheActiveOne) {
  for (int index : {5, -1, 0}) controller_.setActiveNavIndex(index);
  EXPECT_EQ(controller_.activeIndex(), 0);
  EXPECT_TRUE(navs_.empty());
  controller_.setActiveNavIndex(4);
  EXPECT_EQ(controller_.activeIndex(), 4);
  EXPECT_EQ(navs_, std::vector<int>{4});
}

TEST_F(MainControllerTest, EnteringTheMarketTabRefreshesTheMarketWhenItsControllerIsRegistered) {
  controller_.setActiveNavIndex(3);
  EXPECT_EQ(marketRefreshes(), 0);
  controller_.setActiveNavIndex(1);

  prepareMarket();
  controller_.setActiveNavIndex(2);
  EXPECT_EQ(marketRefreshes(), 0);
  controller_.setActiveNavIndex(3);
  EXPECT_EQ(marketRefreshes(), 1);
  controller_.setActiveNavIndex(3);  // already active
  EXPECT_EQ(marketRefreshes(), 1);
}

TEST_F(MainControllerTest, RoutesSelectTheirTabs) {
  struct Case {
    const char* route;
    int tab;
  };
  const Case cases[] = {{"/market", 3}, {"/", 0}, {"/analysis", 4}, {"/bluePrint", 2},
                        {"/marketTrade", 1}, {"/home", 0}, {"/settings", 0}};
  for (const Case& c : cases) {
    controller_.syncActiveIndexFromRoute(QString::fromLatin1(c.route));
    EXPECT_EQ(controller_.activeIndex(), c.tab) << c.route;
    EXPECT_EQ(controller_.lastSyncedRoute(), QString::fromLatin1(c.route));
  }
}

TEST_F(MainControllerTest, TheSameRouteTwiceInARowIsIgnored) {
  controller_.syncActiveIndexFromRoute("/market");
  controller_.setActiveNavIndex(1);  // the user switched tabs in between
  controller_.syncActiveIndexFromRoute("/market");
  EXPECT_EQ(controller_.activeIndex(), 1);
  EXPECT_EQ(navs_, (std::vector<int>{3, 1}));
}

TEST_F(MainControllerTest, ReadyNotifiesTheActiveTabOnce) {
  MainController opened{2};
  std::vector<int> navs;
  Lifetime lifetime;
  opened.nav().subscribe([&](const int& index) { navs.push_back(index); }, lifetime);
  opened.onReady();
  opened.onReady();
  EXPECT_EQ(navs, std::vector<int>{2});
  EXPECT_EQ(marketRefreshes(), 0);
}

}  // namespace
}  // namespace kw
