// The test programs' PostgreSQL storage (PgCluster.h, InstallTestStorage).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/PgCluster.h"

namespace qm::test {

namespace {

// A fresh database for each test, through the variable every store reads.
class FreshDatabases final : public testing::EmptyTestEventListener {
 public:
  // Runs before each test: asks the cluster for a new database and points QMX_APPSERVER_DATABASE
  // at it. When that fails, the reason goes to stderr and the variable still gets set, to a socket
  // folder that does not exist, so the test does not reach any cluster.
  explicit FreshDatabases(PgCluster& cluster) : cluster_(cluster) {}
  void OnTestStart(const testing::TestInfo&) override {
    const QByteArray connection = cluster_.NewDatabase();
    if (connection.isEmpty())
      std::fprintf(stderr, "no test database: %s\n", cluster_.Error().toUtf8().constData());
    ::setenv("QMX_APPSERVER_DATABASE", connection.isEmpty() ? "host=/nonexistent" : connection.constData(), 1);
  }
  // Cleared after each test so that nothing after it sees that test's database.
  void OnTestEnd(const testing::TestInfo&) override { ::unsetenv("QMX_APPSERVER_DATABASE"); }

 private:
  PgCluster& cluster_;
};

class ClusterEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    // A skip in a global environment's SetUp keeps every test from running; the cluster is only
    // made when the programs are found.
    if (PgCluster::BinFolder().isEmpty())
      GTEST_SKIP() << "PostgreSQL is not installed (initdb and pg_ctl of /usr/lib/postgresql)";
    cluster_ = std::make_unique<PgCluster>();
    ASSERT_TRUE(cluster_->Running()) << cluster_->Error().toStdString();
    // The listener is added only once the cluster runs, so every test it sees gets a database;
    // GoogleTest owns and deletes the listener.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDatabases(*cluster_));
  }
  void TearDown() override { cluster_.reset(); }

 private:
  std::unique_ptr<PgCluster> cluster_;
};

}  // namespace

void InstallTestStorage() {
  // Any other value, or none, leaves the tests on their default storage.
  if (qEnvironmentVariable("QMX_TEST_STORAGE") != QLatin1String("postgresql")) return;
  testing::AddGlobalTestEnvironment(new ClusterEnvironment);
}

}  // namespace qm::test
