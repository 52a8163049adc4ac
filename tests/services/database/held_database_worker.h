#pragma once

#include "services/database/database_service.h"
#include "services/transport/http_test_support.h"
#include "support/loopback.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>
#include <semaphore>

namespace kw::test {

// Holds the database worker on a job of its own until released (at the
// latest when it goes): every job posted meanwhile waits behind it.
class HeldDatabaseWorker {
 public:
  explicit HeldDatabaseWorker(DatabaseService& database)
      : held_(test::launch(database.database().run<void>([gate = gate_](SQLite::Database&) { gate->acquire(); }))) {}
  ~HeldDatabaseWorker() { release(); }
  HeldDatabaseWorker(const HeldDatabaseWorker&) = delete;
  HeldDatabaseWorker& operator=(const HeldDatabaseWorker&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    gate_->release();
    EXPECT_TRUE(test::pumpUntil([this] { return held_->done; }));
  }

 private:
  std::shared_ptr<std::binary_semaphore> gate_ = std::make_shared<std::binary_semaphore>(0);
  std::shared_ptr<test::Pending<void>> held_;
  bool released_ = false;
};

}  // namespace kw::test
