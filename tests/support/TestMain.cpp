// Test main of every test program: a QApplication on the offscreen platform (no display is
// ever needed), then GoogleTest; with QMX_TEST_STORAGE=postgresql the application server's
// data of every test goes into a database of its own in a throw-away PostgreSQL cluster.
#include <gtest/gtest.h>

#include "tests/support/PgCluster.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  qm::test::InstallTestStorage();
  return RUN_ALL_TESTS();
}
