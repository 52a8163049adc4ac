#include "services/database/database_worker.h"

#include "foundation/errors.h"
#include "services/transport/http_test_support.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// A job posted before the worker closes runs, and its waiter resumes before
// close() returns: no coroutine is left waiting on a resumption that would go
// with the worker object.
TEST(DatabaseWorkerTest, AWaiterOfAPostedJobResumesWhenTheWorkerCloses) {
  auto worker = std::make_unique<db::DatabaseWorker>(
      []() -> std::unique_ptr<SQLite::Database> { throw Error(QStringLiteral("no connection here")); });
  auto pending = test::launch(worker->runDetached<int>([] { return 7; }));
  ASSERT_FALSE(pending->done);
  worker->close();
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(test::resultOf(pending), 7);
}

}  // namespace
}  // namespace kw
