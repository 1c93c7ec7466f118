#!/usr/bin/env python3
"""mbprove and mbcheck on late positions of boards past 64 cells, against a plain
exhaustive solver written here from the game's rules alone.

Each position is drawn around a random window of the board: a few empty cells in the
window, every other cell Maker's or Breaker's at random (Maker never completing a line),
then cells that take no part in the game (a Maker cell on no live line, a Breaker cell
whose every line holds another Breaker cell) change sides until a game reaches the
position. mbprove --position must give the solver's verdict, finished; every Breaker win
must come with a proof file that mbcheck accepts naming the board.

usage: big_boards_e2e.py MBPROVE MBCHECK [SEED] [PER_BOARD]
"""
import functools
import json
import os
import random
import subprocess
import sys
import tempfile

BOARDS = [(9, 9, 4), (9, 9, 5), (10, 10, 5), (15, 15, 5), (3, 30, 4), (12, 12, 6), (8, 9, 5),
          (16, 16, 5), (11, 11, 6), (7, 10, 4)]


def lines_of(rows, cols, k):
    out = []
    for r in range(rows):
        for c in range(cols):
            for dr, dc in ((1, 0), (0, 1), (1, 1), (1, -1)):
                er, ec = r + (k - 1) * dr, c + (k - 1) * dc
                if 0 <= er < rows and 0 <= ec < cols:
                    out.append(sum(1 << ((r + i * dr) * cols + c + i * dc) for i in range(k)))
    return out


def breaker_wins(lines, free, maker, breaker, breaker_to_move):
    """The game from the position, every move tried: Maker wins by owning a line."""
    @functools.lru_cache(maxsize=None)
    def win(free, maker, breaker, btm):
        live = [l for l in lines if not l & breaker]
        if any(not l & ~maker for l in live):
            return False
        if not live or not free:
            return True
        f = free
        while f:
            b = f & -f
            f ^= b
            if btm and win(free ^ b, maker, breaker | b, False):
                return True
            if not btm and not win(free ^ b, maker | b, breaker, True):
                return False
        return not btm
    return win(free, maker, breaker, breaker_to_move)


def draw_position(rng, rows, cols, k, lines):
    n = rows * cols
    through = [[l for l in lines if l >> c & 1] for c in range(n)]
    while True:
        wr, wc = min(rows, 4), min(cols, k + 2)
        r0, c0 = rng.randint(0, rows - wr), rng.randint(0, cols - wc)
        window = [(r0 + i) * cols + c0 + j for i in range(wr) for j in range(wc)]
        empty = set(rng.sample(window, min(rng.randint(5, 9), len(window))))
        taken = [c for c in range(n) if c not in empty]
        rng.shuffle(taken)
        share = rng.choice([0.3, 0.4, 0.5])
        maker = breaker = 0
        for c in taken:
            bit = 1 << c
            if rng.random() < share and all(l & ~(maker | bit) for l in through[c]):
                maker |= bit
            else:
                breaker |= bit
        rng.shuffle(taken)
        for c in taken:
            m, b = bin(maker).count("1"), bin(breaker).count("1")
            if m in (b, b + 1):
                break
            bit = 1 << c
            if m < b and breaker & bit and all(l & (breaker & ~bit) for l in through[c]):
                breaker, maker = breaker & ~bit, maker | bit
            elif m > b + 1 and maker & bit and all(l & breaker for l in through[c]):
                maker, breaker = maker & ~bit, breaker | bit
        m, b = bin(maker).count("1"), bin(breaker).count("1")
        if m not in (b, b + 1) or not any(not l & breaker for l in lines):
            continue
        free = sum(1 << c for c in empty)
        return free, maker, breaker, m == b + 1 or rng.random() < 0.3


def main():
    mbprove, mbcheck = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261225)
    per_board = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    failures = 0
    verdicts = {"breaker": 0, "maker": 0}
    with tempfile.TemporaryDirectory() as tmp:
        for rows, cols, k in BOARDS:
            lines = lines_of(rows, cols, k)
            for i in range(per_board):
                free, maker, breaker, btm = draw_position(rng, rows, cols, k, lines)
                truth = breaker_wins(lines, free, maker, breaker, btm)
                cells = lambda s: ",".join(str(c) for c in range(rows * cols) if s >> c & 1)
                pos = (f"maker={cells(maker)} breaker={cells(breaker)} "
                       f"tomove={'breaker' if btm else 'maker'}")
                proof = os.path.join(tmp, f"{rows}x{cols}-{k}-{i}.proof")
                run = subprocess.run([mbprove, "--board", f"{rows}x{cols}", "--k", str(k),
                                      "--position", pos, "--limit", "60", "--out", proof],
                                     capture_output=True, text=True)
                what = f"{rows}x{cols} k={k} {pos}"
                try:
                    report = json.loads(run.stdout.strip().splitlines()[-1])
                except (ValueError, IndexError):
                    print(f"FAIL {what}: no report ({run.returncode}) {run.stderr.strip()}")
                    failures += 1
                    continue
                verdicts["breaker" if truth else "maker"] += 1
                if report.get("timedout") or report.get("breaker") != truth:
                    print(f"FAIL {what}: mbprove says {run.stdout.strip()}, the solver "
                          f"{'Breaker' if truth else 'Maker'} wins")
                    failures += 1
                    continue
                if not truth:
                    continue
                check = subprocess.run([mbcheck, proof], capture_output=True, text=True)
                line = json.loads(check.stdout)
                if check.returncode != 0 or not line.get("valid") or \
                        line.get("board") != f"{rows}x{cols}" or line.get("k") != k:
                    print(f"FAIL {what}: mbcheck says {check.stdout.strip()}")
                    failures += 1
    print(f"{sum(verdicts.values())} positions on {len(BOARDS)} boards: {verdicts['breaker']} "
          f"Breaker wins (every proof checked), {verdicts['maker']} Maker wins; "
          f"{failures} failures")
    if verdicts["breaker"] == 0 or verdicts["maker"] == 0:
        print("FAIL: the sample holds only one verdict")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
