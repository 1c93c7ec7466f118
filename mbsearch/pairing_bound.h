// A necessary condition for a pairing, cheap enough to test before every pairing
// search: when it fails, no pairing exists, so the finder's search could only fail and
// need not run.
#pragma once

#include <array>

#include "core.h"

class PairingBound {
  public:
    // True when the cells `avail` cannot supply every group of `lines` with blocks of
    // its own, so that no pairing of `avail` covers `lines`.
    bool noPairing(CellSet avail, LineSet lines);

  private:
    void buildGroups();

    // Lines that share two cells lie on one row, column or diagonal, and only a block on
    // that carrier covers them: the groups of such lines.
    int groupCount_ = 0;
    std::array<LineSet, 64> groupLines_{};
    const CellSet* groupsBuiltFor_ = nullptr;
};
