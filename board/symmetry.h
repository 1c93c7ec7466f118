// The symmetries of a board and the classes of first cells they form.
//
// A symmetry is a rotation or reflection that maps the R x C board onto itself: all eight
// of the square's on a square board, on a rectangle the four that keep its shape (the
// identity, the half turn and the two mirrors). Each maps every line of k cells onto a
// line of k cells, so it maps a Breaker win after Maker's first cell f (and Breaker's
// answer g) onto a Breaker win after the images of f and g: one proof per class of first
// cells covers every cell of the class. The same maps carry whole positions, cell sets and
// line sets, which is what a store of positions proved once for all their images needs.
#pragma once

#include <cstdint>
#include <vector>

#include "cells.h"
#include "geometry.h"

struct CellClass {
    int representative = 0;    // the smallest member
    std::vector<int> members;  // ascending
};

class Symmetry {
  public:
    explicit Symmetry(const board::Geometry& g);

    const board::Geometry& geometry() const { return geometry_; }
    // 8 on a square board, 4 on any other.
    int count() const { return static_cast<int>(maps_.size()); }
    // The image of `cell` under symmetry `s` (0 is the identity); throws
    // std::out_of_range for a cell off the board or a symmetry that is not there.
    int apply(int s, int cell) const;
    // A symmetry that maps `from` onto `to`, -1 when they lie in different classes.
    int mapping(int from, int to) const;
    // The symmetry that undoes `s`: apply(inverse(s), apply(s, c)) == c for every cell.
    int inverse(int s) const;
    // The symmetry applying `first`, then `second`.
    int compose(int first, int second) const;

    // The image of a cell set under `s` (cells off the board are dropped).
    board::Cells image(int s, const board::Cells& cells) const;
    // The image of a position: both sides' cells mapped, the side to move kept.
    board::Position image(int s, const board::Position& p) const;
    // The number of the line that `s` maps line `line` onto. Lines are numbered by
    // ascending cell mask, so the permutation depends on the board's lines and not only on
    // the map of cells; it is computed once per symmetry.
    int lineImage(int s, int line) const;
    // The image of a set of line numbers, given as `words` 64-bit words (bit i: line i);
    // `out` receives as many words.
    void lineImage(int s, const std::uint64_t* in, std::uint64_t* out, int words) const;

    // The canonical form of a position: among its images under every symmetry, the one
    // with the smallest key (Maker's cells compared first, then Breaker's, each as a number
    // with cell 0 its lowest bit), ties broken by the lowest symmetry number, so every
    // image of a position has the same canonical form. `symmetry` maps p onto `position`.
    struct Canonical {
        int symmetry = 0;
        board::Position position;
    };
    Canonical canonical(const board::Position& p) const;

    // The classes ordered by representative; on 7x7 the ten of 0 1 2 3 8 9 10 16 17 24.
    const std::vector<CellClass>& classes() const { return classes_; }
    // The index into classes() of the class holding `cell` (std::out_of_range off the board).
    int classOf(int cell) const;
    const CellClass& classOfCell(int cell) const { return classes_[classOf(cell)]; }

  private:
    board::Geometry geometry_;
    std::vector<std::vector<int>> maps_;      // maps_[s][cell]
    std::vector<std::vector<int>> lineMaps_;  // lineMaps_[s][line]
    std::vector<CellClass> classes_;
    std::vector<int> classIndex_;
};

// The symmetries of the 7x7 board.
const Symmetry& standardSymmetry();
