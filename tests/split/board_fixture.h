// The 7x7 board with lines of five and positions on it, read as the programs read them, for
// the split's tests; a malformed fixture fails the test that reads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cells.h"
#include "geometry.h"

namespace split_test {

inline board::Geometry board7() {
    board::Geometry g;
    std::string error;
    EXPECT_TRUE(board::makeGeometry(7, 7, 5, g, error)) << error;
    return g;
}

inline board::Position position(const board::Geometry& g, const std::string& text) {
    board::Position p;
    std::string error;
    EXPECT_TRUE(board::parsePosition(g, text, p, error)) << error;
    return p;
}

}  // namespace split_test
