// Fixtures for the prover's unit tests.
#pragma once

#include <gtest/gtest.h>

#include "search_7x7.h"

namespace mbsearch_test {

// The board tables are built once, before the suite's first test.
class TablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildTables(); }
};

// As TablesTest, and every test starts from a fresh run (see resetRun).
class FreshRunTest : public TablesTest {
  protected:
    void SetUp() override { resetRun(); }
};

}  // namespace mbsearch_test
