#!/usr/bin/env python3
"""mbview run as a user runs it, end to end.

  json     --json on a real proof: read with Python's json and with jq, and compared with
           the proof file decoded here from docs/proof-format.md; refused files get
           mbcheck's line, message and status.
  browser  the page of a real proof in headless Chromium: a line of moves played by
           clicking and by keys, every cell, answer and explanation compared with what the
           proof's JSON gives (computed here, independently of the page's script).
  large    pages of the widest boards mbprove proves (2x32 named by numbers, 8x8 by
           letters) and pages in the general packed layout (zones of several cell words,
           counts of two bytes): drawn, named and walked as the proof gives.
  board15  the page of a proof on 15x15 (skipped while mbprove refuses boards past 64 cells).
  maker    proofs that Maker wins (fixtures written by the tests' plain Maker builder):
           --json describes their kinds, and in headless Chromium the user plays Breaker
           and the page answers as Maker, each answer and its reason compared with what the
           proof's JSON gives (computed here).
  measure  load and per-move times of the page of PROOF (a documented manual command).
  screenshot  the page of PROOF after a few moves, saved as PNG.

Skips (exit 77, which CTest reports as skipped) when chromium is absent for the browser
commands, or jq for json.
"""

import argparse
import base64
import json
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
KINDS = ["maker_win", "all_blocked", "pairing_terminal", "potential_terminal", "breaker_or", "maker_and"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(cond, message):
    if not cond:
        fail(message)


def run(cmd, **kw):
    if "input" not in kw:
        kw["stdin"] = subprocess.DEVNULL
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def make_proof(args, tmp, cell="24", answer=None, board=None):
    path = os.path.join(tmp, "c%s%s.proof" % (cell, "-" + "-".join(board).replace("=", "") if board else ""))
    cmd = [args.mbprove] + list(board or []) + ["--cell", cell, "--out", path]
    if answer is not None:
        cmd += ["--answer", answer]
    r = run(cmd)
    check(r.returncode == 0, "mbprove failed: %s" % r.stderr)
    return path


def fnv1a(data):
    h = 0xCBF29CE484222325
    for x in data:
        h = ((h ^ x) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def write_v2_potential_proof(path):
    """A version 2 proof of one node on 4x4 with lines of four: Maker holds a1 and Breaker
    is to move; the potential 10 + 3 = 13 of the ten lines is below 16, a potential terminal."""
    header = b"MBPROOF\n" + struct.pack("<IiiII", 2, -1, -1, 1, 0) + bytes([4, 4, 4, 0])
    header += struct.pack("<QQ", 1, 0) + bytes([1] + [0] * 7)
    free = 0xFFFF & ~1
    node = bytes([3, 1, 255, 0]) + struct.pack("<QQQQQ", free, (1 << 10) - 1, 1, free, 0)
    body = header + node
    with open(path, "wb") as out:
        out.write(body + struct.pack("<Q", fnv1a(body)))
    return path


def proof_json(args, path):
    r = run([args.mbview, path, "--json"])
    check(r.returncode == 0 and r.stderr == "", "mbview --json failed (%d): %s" % (r.returncode, r.stderr))
    return r.stdout, json.loads(r.stdout)


# ---- the proof file, decoded from docs/proof-format.md ----


def decode_file(data, line_count):
    check(data[:8] == b"MBPROOF\n", "magic")
    version, f, g, count, root = struct.unpack_from("<Iiiii", data, 8)
    at = 28
    if version == 2:
        at = 56
    words = 1 if line_count <= 64 else (line_count + 63) // 64
    nodes = []
    for i in range(count):
        offset = at
        kind, flags, move, n = struct.unpack_from("<BBBB", data, at)
        free = struct.unpack_from("<Q", data, at + 4)[0]
        live = 0
        for w in range(words):
            live |= struct.unpack_from("<Q", data, at + 12 + 8 * w)[0] << (64 * w)
        maker, zone, removed = struct.unpack_from("<QQQ", data, at + 12 + 8 * words)
        at += 36 + 8 * words
        entries = []
        for _ in range(n):
            if kind in (4, 5):
                entries.append(struct.unpack_from("<BI", data, at))
                at += 5
            else:
                entries.append(struct.unpack_from("<BB", data, at))
                at += 2
        nodes.append(dict(kind=kind, flags=flags, move=move, free=free, live=live, maker=maker,
                          zone=zone, removed=removed, entries=entries,
                          zone_at=offset + 20 + 8 * words))
    provenance = None
    if version == 2 and data[48] & 4:  # a provenance block follows the last record
        (length,) = struct.unpack_from("<I", data, at)
        provenance = data[at + 4 : at + 4 + length].decode("utf-8")
        at += 4 + length
    check(at == len(data) - 8, "decoded %d of %d bytes" % (at, len(data) - 8))
    return dict(version=version, f=f, g=g, root=root, nodes=nodes, provenance=provenance)


def cmd_json(args):
    if not shutil.which("jq"):
        print("SKIP: jq is not installed (tools/install-deps.sh installs it)")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        for cell, answer in (("24", None), ("24", "17")):
            path = make_proof(args, tmp, cell, answer)
            text, doc = proof_json(args, path)
            board = doc["board"]
            names = board["cells"]
            index = {n: i for i, n in enumerate(names)}
            mask = lambda cells: sum(1 << index[c] for c in cells)  # noqa: E731
            raw = decode_file(open(path, "rb").read(), len(board["lines"]))
            check(doc["format"] == "mbview-proof" and doc["proofVersion"] == raw["version"], "header")
            check((board["rows"], board["cols"], board["k"]) == (7, 7, 5), "board")
            check(names[24] == "d4" and names[0] == "a1" and names[48] == "g7", "cell names")
            check(len(board["lines"]) == 60 and all(len(l) == 5 for l in board["lines"]), "lines")
            check(doc["start"]["f"] == names[raw["f"]] and doc["start"]["maker"] == [names[raw["f"]]], "start")
            check(doc["start"]["toMove"] == ("breaker" if raw["g"] < 0 else "maker"), "start side")
            check(doc["start"].get("g") == (names[raw["g"]] if raw["g"] >= 0 else None), "start g")
            check(doc["root"] == raw["root"] and len(doc["nodes"]) == len(raw["nodes"]), "root and count")
            for i, (n, r) in enumerate(zip(doc["nodes"], raw["nodes"])):
                where = "node %d" % i
                check(n["id"] == i and n["kind"] == KINDS[r["kind"]], where + " kind")
                check(n["toMove"] == ("breaker" if r["flags"] & 1 else "maker"), where + " side")
                for key in ("free", "maker", "zone", "removed"):
                    check(mask(n[key]) == r[key], where + " " + key)
                check(sum(1 << j for j in n["live"]) == r["live"], where + " live")
                if r["kind"] in (4, 5):
                    check([(index[c["move"]], c["node"]) for c in n["children"]] == r["entries"], where + " children")
                    check(("move" in n) == (r["kind"] == 4), where + " move")
                    if r["kind"] == 4:
                        check(index[n["move"]] == r["move"], where + " move cell")
                elif r["kind"] == 2:
                    check([(index[a], index[b]) for a, b in n["blocks"]] == r["entries"], where + " blocks")
                else:
                    check("children" not in n and "blocks" not in n, where + " entries")
            # jq reads the same document.
            r = run(["jq", "-r", "[(.nodes | length), .nodes[.root].kind, .nodes[.root].toMove] | @tsv"], input=text)
            check(r.returncode == 0, "jq failed: " + r.stderr)
            root = doc["nodes"][doc["root"]]
            check(r.stdout == "%d\t%s\t%s\n" % (len(doc["nodes"]), root["kind"], root["toMove"]), "jq: " + r.stdout)

        # A version 2 file names its board and its start position.
        v2 = write_v2_potential_proof(os.path.join(tmp, "v2.proof"))
        check(run([args.mbcheck, v2]).returncode == 0, "mbcheck refuses the version 2 fixture")
        _, doc = proof_json(args, v2)
        board = doc["board"]
        check((doc["proofVersion"], board["rows"], board["cols"], board["k"], len(board["lines"])) == (2, 4, 4, 4, 10), "v2 board")
        check(doc["start"] == {"maker": ["a1"], "breaker": [], "toMove": "breaker"}, "v2 start: %s" % doc["start"])
        check(board["cells"][15] == "d4" and doc["nodes"][0]["kind"] == "potential_terminal", "v2 nodes")

        # Refused files: mbcheck's line and status, its message under mbview's name; no page.
        good = open(path, "rb").read()

        def reseal(b):
            return b[:-8] + struct.pack("<Q", fnv1a(b[:-8]))

        # The root's zone where the decoding found it: the provenance block after the last
        # record moves it by the length of the writer's text, so it is not found from the end.
        bad_zone = bytearray(good)
        bad_zone[raw["nodes"][raw["root"]]["zone_at"]] ^= 1  # a zone bit of the root, checksum made good again
        check(raw["provenance"] is not None, "mbprove's proof names no writer")
        writer = raw["provenance"].split("\n")[0]
        # Per file: mbcheck's status and what its line must hold (None: nothing more).
        cases = {
            "missing": (None, 2, None),
            "empty": (b"", 2, None),
            "not-a-proof": (b"hello, world\n" * 10, 2, None),
            "cut-short": (good[: len(good) // 2], 2, None),
            "flipped": (good[:100] + bytes([good[100] ^ 4]) + good[101:], 2, None),
            "invalid": (reseal(bytes(bad_zone)), 1, {"node": raw["root"], "rule": "and-zone", "writer": writer}),
        }
        for name, (content, status, holds) in cases.items():
            target = os.path.join(tmp, name + ".proof")
            if content is not None:
                with open(target, "wb") as out:
                    out.write(content)
            expect = run([args.mbcheck, target])
            check(expect.returncode == status, "%s: mbcheck's status %d, not %d: %s" % (name, expect.returncode, status, expect.stdout))
            if holds is not None:
                line = json.loads(expect.stdout)
                check(all(line.get(k) == v for k, v in holds.items()), "%s: mbcheck's line %s" % (name, expect.stdout))
            for mode in (["--json"], ["--html", os.path.join(tmp, name + ".html")]):
                got = run([args.mbview, target] + mode)
                what = "%s %s" % (name, mode[0])
                check(got.returncode == expect.returncode, "%s: status %d, mbcheck %d" % (what, got.returncode, expect.returncode))
                check(got.stdout == expect.stdout, "%s: %r, mbcheck %r" % (what, got.stdout, expect.stdout))
                check(got.stderr == expect.stderr.replace("mbcheck: ", "mbview: ", 1), "%s: message %r, mbcheck %r" % (what, got.stderr, expect.stderr))
            check(not os.path.exists(os.path.join(tmp, name + ".html")), name + ": a page was written")
        # Usage errors and help.
        check(run([args.mbview]).returncode == 2, "no arguments")
        check(run([args.mbview, path]).returncode == 2, "neither --json nor --html")
        check(run([args.mbview, path, "--json", "--html", "x.html"]).returncode == 2, "both outputs")
        h = run([args.mbview, "--help"])
        check(h.returncode == 0 and "--html" in h.stdout and "--json" in h.stdout, "--help")
        unwritable = run([args.mbview, path, "--html", os.path.join(tmp, "no-such-dir", "p.html")])
        check(unwritable.returncode == 4 and "cannot write" in unwritable.stderr, "unwritable page: %r" % (unwritable.stderr,))
    print("json: ok")
    return 0


# ---- the walk, computed from the JSON alone ----


class Proof:
    def __init__(self, doc):
        self.doc = doc
        self.names = doc["board"]["cells"]
        self.index = {n: i for i, n in enumerate(self.names)}
        self.lines = [self.mask(l) for l in doc["board"]["lines"]]
        self.cells = len(self.names)
        self.through = [sum(1 << j for j, l in enumerate(self.lines) if l >> c & 1) for c in range(self.cells)]
        self.nodes = []
        for n in doc["nodes"]:
            self.nodes.append(dict(
                kind=n["kind"], breaker=n["toMove"] == "breaker", free=self.mask(n["free"]),
                maker=self.mask(n["maker"]), zone=self.mask(n["zone"]),
                live=sum(1 << j for j in n["live"]),
                children=[(self.index[c["move"]], c["node"]) for c in n.get("children", [])],
                blocks=[(self.index[a], self.index[b]) for a, b in n.get("blocks", [])]))

    def mask(self, cells):
        return sum(1 << self.index[c] for c in cells)

    def bits(self, m):
        out = []
        while m:
            low = m & -m
            out.append(low.bit_length() - 1)
            m ^= low
        return out

    def reduce(self, free, live):
        """docs/proof-format.md: dead cells out, then the first twin pair, until neither."""
        pairs = []
        while True:
            sets = {c: live & self.through[c] for c in self.bits(free)}
            free &= ~sum(1 << c for c, l in sets.items() if l == 0)
            found = None
            for a in self.bits(free):
                for b in self.bits(free):
                    if b > a and sets[a] == sets[b]:
                        found = (a, b)
                        break
                if found:
                    break
            if not found:
                return free, live, pairs
            free &= ~((1 << found[0]) | (1 << found[1]))
            live &= ~sets[found[0]]
            pairs.append(found)

    def account(self, i, p):
        """How the checker's and-accounting answers Maker's move p at AND node i."""
        n = self.nodes[i]
        kids = n["children"]
        for move, _ in kids:
            if move == p:
                return ("searched", p)
        zones = [self.nodes[c]["zone"] & self.nodes[c]["free"] for _, c in kids]
        for (move, _), z in zip(kids, zones):
            if not z >> p & 1:
                return ("outside", move)
        open_ = n["zone"] & n["free"]
        common = (1 << self.cells) - 1
        searched = 0
        for (move, _), z in zip(kids, zones):
            common &= z
            searched |= 1 << move
        answered = open_ & (searched | ~common)
        order = sorted(self.bits(open_), key=lambda c: (-bin(n["live"] & self.through[c]).count("1"), c))
        for k, x in enumerate(order):
            if answered >> x & 1:
                continue
            lx = n["live"] & self.through[x]
            by = next(y for y in order[:k] if answered >> y & 1 and lx & ~(n["live"] & self.through[y]) == 0
                      and (lx != n["live"] & self.through[y] or y < x))
            if x == p:
                return ("dominated", by)
            answered |= 1 << x
        raise AssertionError("unanswered")


class Walk:
    """The expected state of the page: real cells, the node, the reading of real cells."""

    def __init__(self, proof):
        self.p = proof
        d = proof.doc
        self.node = d["root"]
        self.rm = proof.mask(d["start"]["maker"])
        self.rb = proof.mask(d["start"]["breaker"])
        self.perm = list(range(proof.cells))
        self.inv = list(range(proof.cells))
        self.pairs = []
        if not proof.nodes[self.node]["breaker"]:
            full = (1 << proof.cells) - 1
            live = sum(1 << j for j, l in enumerate(proof.lines) if not l & self.rb)
            f, l, self.pairs = proof.reduce(full & ~self.rm & ~self.rb, live)

    def swap(self, a, b):
        pa, pb = self.perm[a], self.perm[b]
        self.perm[a], self.perm[b] = pb, pa
        self.inv[pb], self.inv[pa] = a, b

    def maker(self, c):
        """Maker's real move c at an AND node: the expected chain; moves to the child."""
        n = self.p.nodes[self.node]
        chain = []
        read_as = c
        while True:
            how, cell = self.p.account(self.node, self.perm[c])
            if how == "searched":
                chain.append("searched:" + self.p.names[read_as])
                break
            real = self.inv[cell]
            chain.append("%s:%s" % (how, self.p.names[real]))
            self.swap(c, real)
            read_as = real
            if how == "outside":
                chain.append("searched:" + self.p.names[real])
                break
        move = self.perm[c]
        self.node = next(child for m, child in n["children"] if m == move)
        self.rm |= 1 << c
        return " ".join(chain)

    def answer(self):
        n = self.p.nodes[self.node]
        assert n["kind"] == "breaker_or"
        return self.inv[n["children"][0][0]]

    def breaker(self):
        n = self.p.nodes[self.node]
        b, child = n["children"][0]
        self.rb |= 1 << self.inv[b]
        free, live, pairs = self.p.reduce(n["free"] & ~(1 << b), n["live"] & ~self.p.through[b])
        c = self.p.nodes[child]
        check((free, live) == (c["free"], c["live"]), "the reduction here and the proof's disagree")
        self.pairs += pairs
        self.node = child

    def pair_of(self, p):
        return next((q for q in self.pairs if p in q), None)


def line_to(proof, goal, pairs_matter=True):
    """Maker's moves (all searched, Breaker answering by the proof) to the first node, in
    breadth-first order, for which goal(node, pairs) holds, `pairs` telling whether twin
    pairs were taken out on the way."""
    start = Walk(proof)
    queue_ = [(start.node, [], bool(start.pairs))]
    seen = set()
    while queue_:
        node, moves, paired = queue_.pop(0)
        n = proof.nodes[node]
        if goal(n, paired):
            return moves
        if node in seen:
            continue
        seen.add(node)
        if n["kind"] == "breaker_or":
            b, child = n["children"][0]
            if pairs_matter and not paired:
                _, _, pairs = proof.reduce(n["free"] & ~(1 << b), n["live"] & ~proof.through[b])
                paired = bool(pairs)
            queue_.append((child, moves, paired))
        elif n["kind"] == "maker_and":
            for m, child in n["children"]:
                queue_.append((child, moves + [m], paired))
    return []


# Random games against the page, played in the page by clicks: whatever Maker does, the page
# always has Breaker's move and Maker never owns a whole line.
RANDOM_GAMES = r"""
(() => {
  let seed = %d;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) %% 2147483648; return seed %% n; };
  const lines = JSON.parse(document.getElementById('mbview-meta').textContent).lines;
  const cells = [...document.querySelectorAll('.cell')];
  const out = { moves: 0, reasons: {}, problem: null };
  for (let game = 0; game < %d; ++game) {
    if (%s) document.getElementById('restart').click();
    for (let step = 0; step < 200; ++step) {
      const status = document.getElementById('status');
      const free = cells.filter((c) => c.dataset.state === 'free');
      const maker = new Set(cells.map((c, i) => c.dataset.state === 'maker' ? i : -1).filter((i) => i >= 0));
      if (lines.some((l) => l.every((c) => maker.has(c)))) { out.problem = 'Maker completed a line'; return out; }
      if (free.length === 0) break;
      if (status.dataset.tomove === 'maker') free[rand(free.length)].click();
      else if (document.getElementById('play').disabled) { out.problem = 'no Breaker move: ' + status.textContent; return out; }
      else document.getElementById('play').click();
      const why = document.getElementById('why').dataset.reason;
      out.reasons[why] = (out.reasons[why] || 0) + 1;
      ++out.moves;
    }
  }
  return out;
})()
"""


def random_games(b, seed, games, restart=True):
    r = b.eval(RANDOM_GAMES % (seed, games, "true" if restart else "false"))
    check(r["problem"] is None, "random play: %s" % r["problem"])
    return r


def page_state(b):
    return b.eval(
        "(() => { const $ = (id) => document.getElementById(id); const cells = {};"
        " document.querySelectorAll('.cell').forEach((e) => { cells[e.dataset.cell] = e.dataset.state; });"
        " return { cells, node: +$('status').dataset.node, tomove: $('status').dataset.tomove,"
        " reason: $('why').dataset.reason, chain: $('why').dataset.chain, answer: $('why').dataset.answer,"
        " why: $('why').textContent, terminal: $('terminal').dataset.kind, terminalText: $('terminal').textContent,"
        " blocks: document.querySelectorAll('#links line.block').length,"
        " links: document.querySelectorAll('#links line.pair').length,"
        " crumbs: document.querySelectorAll('#path li').length, stats: window.mbview }; })()")


def expect_cells(walk, state, where):
    names = walk.p.names
    for c in range(walk.p.cells):
        want = "maker" if walk.rm >> c & 1 else "breaker" if walk.rb >> c & 1 else "free"
        check(state["cells"][names[c]] == want, "%s: cell %s is %s, expected %s" % (where, names[c], state["cells"][names[c]], want))


def open_page(b, html):
    t = time.monotonic()
    b.open("file://" + os.path.abspath(html))
    check(b.eval("document.body.dataset.ready") == "true", "the page did not start: " + str(b.eval("document.body.innerText.slice(0, 300)")))
    return time.monotonic() - t


def play_line(b, proof, turns, prefer=("dominated", "outside", "pair", "searched"), script=(), log=print):
    """Plays a line: Breaker's answers by key or button, Maker's moves by clicking cells chosen
    to meet each way a move is answered (dominated, outside a zone, searched, a twin pair)."""
    walk = Walk(proof)
    names = proof.names
    state = page_state(b)
    check(state["node"] == walk.node, "start node %d, expected %d" % (state["node"], walk.node))
    expect_cells(walk, state, "start")
    seen = set()
    times = []
    script = list(script)
    for turn in range(turns):
        n = proof.nodes[walk.node]
        if n["kind"] == "breaker_or":
            a = walk.answer()
            check(state["tomove"] == "breaker" and state["answer"] == names[a],
                  "turn %d: the page marks %r, the proof answers %s" % (turn, state["answer"], names[a]))
            if turn % 2:
                b.key("a", "KeyA", "a")
            else:
                b.click("#play")
            walk.breaker()
        elif n["kind"] == "maker_and":
            check(state["tomove"] == "maker", "turn %d: Maker is not to move" % turn)
            free = [c for c in range(proof.cells) if not (walk.rm | walk.rb) >> c & 1]
            by_kind = {}
            for c in free:
                p = walk.perm[c]
                if walk.pair_of(p):
                    by_kind.setdefault("pair", c)
                elif n["free"] >> p & 1:
                    by_kind.setdefault(proof.account(walk.node, p)[0], c)
            want = [k for k in prefer if k not in seen and k in by_kind]
            kind = (want or [k for k in ("searched", "outside", "dominated") if k in by_kind])[0]
            c = by_kind[kind]
            if script:
                c = script.pop(0)
                kind = "pair" if walk.pair_of(walk.perm[c]) else proof.account(walk.node, walk.perm[c])[0]
            seen.add(kind)
            if kind == "pair":
                pair = walk.pair_of(walk.perm[c])
                twin = walk.inv[pair[0] if pair[1] == walk.perm[c] else pair[1]]
                t = time.monotonic()
                b.click('.cell[data-cell="%s"]' % names[c])
                state = page_state(b)
                times.append(time.monotonic() - t)
                check(state["reason"] == "pair" and state["answer"] == names[twin],
                      "pair move %s: page says %s / %s, expected the twin %s" % (names[c], state["reason"], state["answer"], names[twin]))
                log("  Maker %s: twin pair, Breaker answers %s" % (names[c], names[twin]))
                walk.rm |= 1 << c
                walk.pairs.remove(pair)
                b.click("#play")
                walk.rb |= 1 << twin
                state = page_state(b)
                expect_cells(walk, state, "after the pair answer")
                check(state["links"] == len(walk.pairs), "pair links %d, expected %d" % (state["links"], len(walk.pairs)))
                continue
            chain = walk.maker(c)
            t = time.monotonic()
            b.click('.cell[data-cell="%s"]' % names[c])
            state = page_state(b)
            times.append(time.monotonic() - t)
            check(state["chain"] == chain, "Maker %s: the page explains %r, the proof gives %r (%s)" % (names[c], state["chain"], chain, state["why"]))
            check(state["reason"] == kind, "Maker %s: reason %s, expected %s" % (names[c], state["reason"], kind))
            for step in chain.split()[:-1]:
                how, cell = step.split(":")
                check(cell in state["why"], "the explanation %r does not name %s" % (state["why"], cell))
            log("  Maker %s: %s -> %s" % (names[c], chain, state["why"]))
            check(state["node"] == walk.node, "Maker %s: node %d, expected %d" % (names[c], state["node"], walk.node))
            expect_cells(walk, state, "after Maker %s" % names[c])
            continue
        else:
            break
        t = time.monotonic()
        state = page_state(b)
        times.append(time.monotonic() - t)
        check(state["node"] == walk.node, "turn %d: node %d, expected %d" % (turn, state["node"], walk.node))
        expect_cells(walk, state, "turn %d" % turn)
    n = proof.nodes[walk.node]
    if n["kind"] in ("pairing_terminal", "potential_terminal", "all_blocked"):
        check(state["terminal"] == n["kind"], "terminal %r, expected %s" % (state["terminal"], n["kind"]))
        if n["kind"] == "pairing_terminal":
            check(state["blocks"] == len(n["blocks"]), "%d pairs drawn, %d blocks" % (state["blocks"], len(n["blocks"])))
            for a_, b_ in n["blocks"]:
                check("%s–%s" % (names[walk.inv[a_]], names[walk.inv[b_]]) in state["terminalText"], "block not listed")
            if state["tomove"] == "breaker":
                b.click("#play")  # a spare move: the pairing needs none
                state = page_state(b)
            a_, b_ = n["blocks"][-1]
            b.click('.cell[data-cell="%s"]' % names[walk.inv[a_]])
            state = page_state(b)
            check(state["reason"] == "block" and state["answer"] == names[walk.inv[b_]],
                  "block cell %s: %s / %s, expected %s" % (names[walk.inv[a_]], state["reason"], state["answer"], names[walk.inv[b_]]))
            seen.add("block")
        elif n["kind"] == "potential_terminal":
            pot = sum(2 ** bin(proof.lines[j] & n["maker"]).count("1") for j in range(len(proof.lines)) if n["live"] >> j & 1)
            check(("Potential %d <" % pot) in state["terminalText"], "potential: " + state["terminalText"])
        else:
            check("No line can be completed" in state["terminalText"], "all blocked: " + state["terminalText"])
        log("  terminal %s: %s" % (n["kind"], state["terminalText"][:120]))
    return walk, seen, times


def browser_or_skip():
    exe = cdp.find_chromium()
    if not exe:
        print("SKIP: chromium is not installed (tools/install-deps.sh installs Debian's chromium)")
        sys.exit(SKIP)
    return exe


def cmd_browser(args):
    exe = browser_or_skip()
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        seen_all = set()
        with cdp.Browser(exe) as b:
            for cell, answer, prefer in (("24", None, ("searched", "pair", "outside", "dominated")),
                                         ("24", "17", ("pair", "dominated", "outside", "searched"))):
                path = make_proof(args, tmp, cell, answer)
                _, doc = proof_json(args, path)
                proof = Proof(doc)
                html = os.path.join(tmp, "page.html")
                r = run([args.mbview, path, "--html", html])
                check(r.returncode == 0, "mbview --html failed: " + r.stderr)
                page = open(html, encoding="utf-8").read()
                for needle in ("http://", "https://", "<link", "src="):
                    check(needle not in page.replace('http://www.w3.org/2000/svg', ''), "the page refers outside itself: " + needle)
                wall = open_page(b, html)
                print("%s: %d nodes, page %d bytes, script start %.0f ms, navigation to ready %.0f ms" % (
                    os.path.basename(path), len(proof.nodes), len(page), b.eval("window.mbview.loadMs"), wall * 1000))
                script = line_to(proof, lambda n, paired: paired and n["kind"] == "maker_and")
                walk, seen, times = play_line(b, proof, 24, prefer, script)
                seen_all |= seen
                print("  per move, click to answer shown: median %.1f ms, max %.1f ms" % (
                    sorted(times)[len(times) // 2] * 1000, max(times) * 1000))
                b.key("r", "KeyR", "r")
                walk, seen, times = play_line(b, proof, 24, prefer[::-1])
                seen_all |= seen
                # To a potential terminal, then on to the end of the game at random.
                b.key("r", "KeyR", "r")
                script = line_to(proof, lambda n, paired: n["kind"] == "potential_terminal", False)
                if script:
                    play_line(b, proof, 2 * len(script) + 2, prefer, script)
                    seen_all.add("potential")
                    r = random_games(b, 7, 1, restart=False)
                    check(r["reasons"].get("potential", 0) > 0, "no greatest-potential move: %s" % r["reasons"])
                r = random_games(b, 12345, 2)
                print("  random games: %d moves, %s" % (r["moves"], r["reasons"]))
                state = page_state(b)
                crumbs = state["crumbs"]
                # Back, by button and by key, then restart.
                b.click("#back")
                check(page_state(b)["crumbs"] == crumbs - 1, "back did not go back one step")
                b.key("Backspace", "Backspace")
                check(page_state(b)["crumbs"] == crumbs - 2, "Backspace did not go back")
                b.key("r", "KeyR", "r")
                state = page_state(b)
                check(state["crumbs"] == 1 and state["node"] == doc["root"], "restart did not return to the start")
                expect_cells(Walk(proof), state, "after restart")
                # The zone, shaded on demand, is the root's own zone.
                b.key("z", "KeyZ", "z")
                shaded = b.eval("[...document.querySelectorAll('.cell.zone')].map((e) => e.dataset.cell).sort().join(',')")
                root = doc["nodes"][doc["root"]]
                want = ",".join(sorted(set(root["zone"]) & set(root["free"])))
                check(shaded == want, "zone %s, expected %s" % (shaded, want))
                # The keyboard alone: arrows to a cell, Enter plays it.
                if root["toMove"] == "maker":
                    b.eval("document.querySelector('.cell').focus()")
                    b.key("ArrowRight", "ArrowRight")
                    b.key("Enter", "Enter", "\r")
                    check(page_state(b)["cells"]["b1"] == "maker", "Enter on the focused cell b1 did not play it")
            # Another board: version 2, 4x4 with lines of four, a potential terminal at the root.
            html = os.path.join(tmp, "v2.html")
            r = run([args.mbview, write_v2_potential_proof(os.path.join(tmp, "v2.proof")), "--html", html])
            check(r.returncode == 0, "mbview --html on version 2 failed: " + r.stderr)
            open_page(b, html)
            labels = b.eval("[...document.querySelectorAll('#board .label')].map((e) => e.textContent).join('')")
            check(labels == "abcd1234", "4x4 labels: %r" % labels)
            state = page_state(b)
            check(len(state["cells"]) == 16 and state["cells"]["a1"] == "maker", "4x4 cells")
            check(state["terminal"] == "potential_terminal" and "Potential 13 < 16" in state["terminalText"],
                  "4x4 potential: " + state["terminalText"])
            r = random_games(b, 99, 3)
            check(r["reasons"].get("potential", 0) > 0, "4x4: %s" % r["reasons"])
        check({"searched", "outside", "dominated", "pair", "block", "potential"} <= seen_all,
              "the line met only %s" % sorted(seen_all))
    print("browser: ok in %.1f s" % (time.monotonic() - started))
    return 0


# ---- boards past 7x7 and the general packed layout ----


def page_parts(html):
    """The page's meta JSON and packed data, and a function that puts others in their place."""
    meta_re = re.compile(r'(<script type="application/json" id="mbview-meta">)(.*?)(</script>)', re.S)
    data_re = re.compile(r'(<script type="text/plain" id="mbview-data">)(.*?)(</script>)', re.S)
    meta = json.loads(meta_re.search(html).group(2))
    data = base64.b64decode(data_re.search(html).group(2).strip())

    def rebuilt(new_meta, new_data):
        text = meta_re.sub(lambda m: m.group(1) + json.dumps(new_meta).replace("<", "\\u003c") + m.group(3), html, count=1)
        return data_re.sub(lambda m: m.group(1) + base64.b64encode(new_data).decode() + m.group(3), text, count=1)

    return meta, data, rebuilt


def repack(meta, data, cell_words, count_bytes):
    """The packed proof of a page of today's layout (one cell word, counts of one byte) in the
    general layout: per node its zone as cell_words little-endian words, low word first, its
    count in count_bytes bytes; the root's sets as arrays of hex words."""
    n, c, b = meta["nodes"], meta["children"], meta["blocks"]
    zones, at = data[: 8 * n], 8 * n
    children, at = data[at: at + 4 * c], at + 4 * c
    kinds, at = data[at: at + n], at + n
    counts, at = data[at: at + n], at + n
    rest = data[at:]
    check(len(rest) == c + 2 * b, "the page's packed proof is not of today's layout")
    out = bytearray()
    for i in range(n):
        out += zones[8 * i: 8 * i + 8] + bytes(8 * (cell_words - 1))
    out += children + kinds
    for x in counts:
        out += x.to_bytes(count_bytes, "little")
    out += rest
    m = dict(meta, cellWords=cell_words, countBytes=count_bytes)
    for key in ("rootFree", "rootMaker"):
        m[key] = [meta[key]] + ["0x0"] * (cell_words - 1)
    return m, bytes(out)


def board_labels(b):
    return b.eval("[...document.querySelectorAll('#board .label')].map((e) => e.textContent)")


def check_board(b, proof, rows, cols, where):
    """The page draws rows x cols cells named as the proof's JSON names them, column labels
    (letters up to 26 columns, numbers beyond) and row numbers, every cell inside the page."""
    letters = [chr(97 + c) for c in range(cols)] if cols <= 26 else [str(c) for c in range(cols)]
    check(board_labels(b) == letters + [str(r + 1) for r in range(rows)], "%s: labels %s" % (where, board_labels(b)))
    names = b.eval("[...document.querySelectorAll('.cell')].map((e) => e.dataset.cell)")
    check(names == proof.names, "%s: cells %s, the proof names %s" % (where, names[:8], proof.names[:8]))
    want = [str(c) for c in range(rows * cols)] if cols > 26 else \
        ["%s%d" % (chr(97 + c % cols), c // cols + 1) for c in range(rows * cols)]
    check(proof.names == want, "%s: the proof's JSON names %s" % (where, proof.names[:8]))
    box = b.eval("(() => { const r = [...document.querySelectorAll('.cell')].map((e) => e.getBoundingClientRect());"
                 " const w = document.getElementById('board-wrap').getBoundingClientRect();"
                 " return { w: r[0].width, h: r[0].height, right: Math.max(...r.map((x) => x.right)), wrap: w.right,"
                 " square: r.every((x) => Math.abs(x.width - x.height) < 0.5),"
                 " rows: new Set(r.map((x) => Math.round(x.top))).size, cols: new Set(r.map((x) => Math.round(x.left))).size }; })()")
    check(box["rows"] == rows and box["cols"] == cols and box["square"], "%s: the cells form %s" % (where, box))
    check(box["w"] == max(16, min(46, 640 // cols, 600 // rows)), "%s: cells of %s px on %dx%d" % (where, box["w"], rows, cols))
    check(box["right"] <= box["wrap"] + 0.5 or cols * 19 > 1100, "%s: the board runs out of its place: %s" % (where, box))


def walk_page(b, proof, where, turns=16):
    state = page_state(b)
    expect_cells(Walk(proof), state, where + " start")
    walk, seen, _ = play_line(b, proof, turns, log=lambda *_: None)
    b.key("r", "KeyR", "r")
    r = random_games(b, 4242, 3)
    return seen, r


def board_lines(rows, cols, k):
    """The lines of k cells in ascending order of their masks, as the geometry numbers them."""
    out = []
    for r in range(rows):
        for c in range(cols):
            for dr, dc in ((1, 0), (0, 1), (1, 1), (1, -1)):
                if 0 <= r + (k - 1) * dr < rows and 0 <= c + (k - 1) * dc < cols:
                    out.append([(r + i * dr) * cols + c + i * dc for i in range(k)])
    return sorted(out, key=lambda l: sum(1 << x for x in l))


def cell_names(rows, cols):
    return [str(c) if cols > 26 else "%s%d" % (chr(97 + c % cols), c // cols + 1) for c in range(rows * cols)]


def one_node_page(rebuilt, rows, cols, k, maker, breaker):
    """A page of one node past 64 cells in the general layout: the position as given, Breaker
    to move at a potential terminal whose zone is every free cell on a live line. The page
    draws it and answers by the greatest potential; returns the page and that answer."""
    cells = rows * cols
    words = (cells + 63) // 64
    lines = board_lines(rows, cols, k)
    live = [j for j, l in enumerate(lines) if not set(l) & breaker]
    free = sum(1 << c for c in {c for j in live for c in lines[j]} - maker)
    mk = sum(1 << c for c in maker)
    hexwords = lambda v, n: ["0x%x" % (v >> (64 * w) & (2 ** 64 - 1)) for w in range(n)]  # noqa: E731
    live_set = sum(1 << j for j in live)
    meta = {"name": "synthetic", "version": 3, "rows": rows, "cols": cols, "k": k, "lines": lines, "f": -1, "g": -1,
            "startMaker": sorted(maker), "startBreaker": sorted(breaker), "root": 0, "nodes": 1, "children": 0,
            "blocks": 0, "cellWords": words, "countBytes": 1 if cells <= 255 else 2,
            "rootFree": hexwords(free, words), "rootMaker": hexwords(mk, words),
            "rootLive": hexwords(live_set, (len(lines) + 63) // 64)}
    data = free.to_bytes(8 * words, "little") + bytes([3 | 16]) + bytes(meta["countBytes"])
    best, value = -1, -1
    for c in range(cells):
        if free >> c & 1:
            v = sum(2 ** len(set(lines[j]) & maker) for j in live if c in lines[j])
            if v > value:
                best, value = c, v
    potential = sum(2 ** len(set(lines[j]) & maker) for j in live)
    return rebuilt(meta, data), free, best, potential


def cmd_large(args):
    exe = browser_or_skip()
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        with cdp.Browser(exe) as b:
            # The widest boards of at most 64 cells, each a real proof: named by numbers
            # past 26 columns, by letters up to them.
            for board, cell, rows, cols in ((["--board", "2x32", "--k", "4"], "0", 2, 32),
                                            (["--board", "2x32", "--k", "3"], "37", 2, 32),
                                            (["--board", "8x8", "--k", "6"], "27", 8, 8),
                                            (["--board", "4x16", "--k", "5"], "20", 4, 16)):
                where = " ".join(board) + " --cell " + cell
                path = make_proof(args, tmp, cell, board=board)
                _, doc = proof_json(args, path)
                proof = Proof(doc)
                html = os.path.join(tmp, "large.html")
                r = run([args.mbview, path, "--html", html])
                check(r.returncode == 0, where + ": mbview --html failed: " + r.stderr)
                open_page(b, html)
                check_board(b, proof, rows, cols, where)
                title = b.eval("document.getElementById('title').textContent")
                check(("%d×%d" % (rows, cols)) in title and ("Maker %s first" % proof.names[int(cell)]) in title, where + ": " + title)
                seen, r = walk_page(b, proof, where)
                print("%s: %d nodes, random games %d moves %s" % (where, len(proof.nodes), r["moves"], r["reasons"]))
                # The same proof in the general layout: zones of 2 and 4 words, counts of 2 bytes.
                meta, data, rebuilt = page_parts(open(html, encoding="utf-8").read())
                for words, counts in ((2, 2), (4, 1)):
                    m, d = repack(meta, data, words, counts)
                    with open(html, "w", encoding="utf-8") as out:
                        out.write(rebuilt(m, d))
                    open_page(b, html)
                    check_board(b, proof, rows, cols, where + " in %d words" % words)
                    walk_page(b, proof, where + " in %d words" % words)

            # The proofs with every kind of move, in the general layout, walked as in `browser`.
            seen_all = set()
            html = os.path.join(tmp, "wide.html")
            for answer, prefer, layouts in ((None, ("searched", "pair", "outside", "dominated"), ((4, 2), (1, 1))),
                                            ("17", ("pair", "dominated", "outside", "searched"), ((3, 2), (2, 1)))):
                path = make_proof(args, tmp, "24", answer)
                _, doc = proof_json(args, path)
                proof = Proof(doc)
                check(run([args.mbview, path, "--html", html]).returncode == 0, "mbview --html failed")
                meta, data, rebuilt = page_parts(open(html, encoding="utf-8").read())
                for words, counts in layouts:
                    m, d = repack(meta, data, words, counts)
                    with open(html, "w", encoding="utf-8") as out:
                        out.write(rebuilt(m, d))
                    open_page(b, html)
                    script = line_to(proof, lambda n, paired: paired and n["kind"] == "maker_and")
                    _, seen, _ = play_line(b, proof, 24, prefer, script, log=lambda *_: None)
                    seen_all |= seen
                    b.key("r", "KeyR", "r")
                    _, seen, _ = play_line(b, proof, 24, prefer[::-1], log=lambda *_: None)
                    seen_all |= seen
                    b.key("r", "KeyR", "r")
                    b.key("z", "KeyZ", "z")
                    shaded = b.eval("[...document.querySelectorAll('.cell.zone')].map((e) => e.dataset.cell).sort().join(',')")
                    root = doc["nodes"][doc["root"]]
                    check(shaded == ",".join(sorted(set(root["zone"]) & set(root["free"]))), "zone in %d words: %s" % (words, shaded))
                    random_games(b, 777, 2)
            check({"searched", "pair", "dominated", "outside"} <= seen_all, "the general layout met only %s" % sorted(seen_all))
            print("7x7 in the general layout: %d nodes, %s" % (len(proof.nodes), sorted(seen_all)))

            # Pages of one node on boards past 64 cells, sets in the high words: 15x15 (the
            # late position of board15), 16x16 (256 cells: counts of two bytes), 3x30.
            pos = dict(part.split("=") for part in BOARD15_POSITION.split())
            names15 = cell_names(15, 15)
            cases = (
                (15, 15, 5, {names15.index(x) for x in pos["maker"].split(",")}, {names15.index(x) for x in pos["breaker"].split(",")}),
                (16, 16, 5, {0, 120, 255, 200}, {1, 254, 17}),
                (3, 30, 4, {0, 45, 89}, {1, 88}),
            )
            high = False  # a zone cell in the fourth word
            for rows, cols, k, maker, breaker in cases:
                where = "%dx%d one node" % (rows, cols)
                text, free, best, potential = one_node_page(rebuilt, rows, cols, k, maker, breaker)
                with open(html, "w", encoding="utf-8") as out:
                    out.write(text)
                open_page(b, html)
                names = cell_names(rows, cols)
                letters = [chr(97 + c) for c in range(cols)] if cols <= 26 else [str(c) for c in range(cols)]
                check(board_labels(b) == letters + [str(r + 1) for r in range(rows)], where + ": labels")
                state = page_state(b)
                for c in range(rows * cols):
                    want = "maker" if c in maker else "breaker" if c in breaker else "free"
                    check(state["cells"][names[c]] == want, "%s: %s is %s" % (where, names[c], state["cells"][names[c]]))
                check(state["tomove"] == "breaker" and state["answer"] == names[best],
                      "%s: the page answers %s, the greatest potential is at %s" % (where, state["answer"], names[best]))
                check(("Potential %d <" % potential) in state["terminalText"], where + ": " + state["terminalText"])
                b.key("z", "KeyZ", "z")
                shaded = b.eval("[...document.querySelectorAll('.cell.zone')].map((e) => e.dataset.cell)")
                check(shaded == [names[c] for c in range(rows * cols) if free >> c & 1],
                      "%s: zone %s, expected %s" % (where, shaded, [names[c] for c in range(rows * cols) if free >> c & 1]))
                high = high or free >> 192 != 0
                b.click("#play")
                check(page_state(b)["cells"][names[best]] == "breaker", where + ": Breaker's answer not played")
                print("%s: answer %s, potential %d, %d zone cells" % (where, names[best], potential, len(shaded)))
            check(high, "no zone cell in the fourth word")

            # A layout the data does not have is refused, not misread.
            for words, counts, lie in ((4, 2, {"countBytes": 1}), (2, 1, {"cellWords": 1}), (1, 1, {"countBytes": 3}),
                                       (1, 1, {"cellWords": 0})):
                m, d = repack(meta, data, words, counts)
                m.update(lie)
                with open(html, "w", encoding="utf-8") as out:
                    out.write(rebuilt(m, d))
                b.open("file://" + os.path.abspath(html))
                check(b.eval("document.body.dataset.ready") != "true", "a page of %d words read as %s" % (words, lie))
    print("large: ok in %.1f s" % (time.monotonic() - started))
    return 0


# A late position on 15x15 (225 cells, 572 lines of five): every line outside the centre is
# blocked; 16 cells on 15 live lines are left, Breaker to move. An exhaustive search of that
# game says Breaker wins.
BOARD15_POSITION = (
    "maker=a1,b1,f1,g1,k1,l1,c2,d2,h2,i2,m2,n2,a3,e3,f3,j3,k3,o3,b4,c4,g4,h4,l4,m4,d5,e5,i5,"
    "j5,n5,o5,a6,b6,f6,g6,k6,l6,c7,d7,m7,n7,a8,e8,f8,j8,k8,o8,b9,c9,l9,m9,d10,e10,i10,j10,n10,"
    "o10,a11,b11,f11,g11,k11,l11,c12,d12,h12,i12,m12,n12,a13,e13,f13,j13,k13,o13,b14,c14,g14,"
    "h14,l14,m14,d15,e15,i15,j15,n15,o15 "
    "breaker=d1,e1,i1,j1,m1,n1,o1,a2,b2,f2,g2,k2,l2,c3,d3,h3,i3,m3,n3,a4,e4,f4,j4,k4,o4,b5,c5,"
    "g5,h5,l5,m5,d6,e6,i6,j6,n6,o6,a7,b7,f7,k7,l7,c8,d8,m8,n8,a9,e9,k9,o9,b10,c10,g10,h10,l10,"
    "m10,d11,e11,j11,n11,o11,a12,b12,f12,g12,k12,l12,c13,d13,h13,i13,m13,n13,a14,e14,f14,j14,"
    "k14,o14,b15,c15,g15,h15,l15,m15")


def cmd_board15(args):
    exe = browser_or_skip()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "b15.proof")
        r = run([args.mbprove, "--board", "15x15", "--k", "5", "--position", BOARD15_POSITION, "--limit", "60", "--out", path])
        if r.returncode == 2 and "64 cells" in r.stderr:
            print("SKIP: mbprove does not prove boards past 64 cells yet: " + r.stderr.strip().splitlines()[-1])
            return SKIP
        check(r.returncode == 0 and '"breaker":true' in r.stdout, "mbprove on 15x15 (%d): %s %s" % (r.returncode, r.stdout, r.stderr))
        check(run([args.mbcheck, path]).returncode == 0, "mbcheck refuses the 15x15 proof")
        _, doc = proof_json(args, path)
        proof = Proof(doc)
        check(proof.cells == 225 and len(proof.lines) == 572, "15x15: %d cells, %d lines" % (proof.cells, len(proof.lines)))
        html = os.path.join(tmp, "b15.html")
        check(run([args.mbview, path, "--html", html]).returncode == 0, "mbview --html on 15x15 failed")
        meta, _, _ = page_parts(open(html, encoding="utf-8").read())
        check(meta.get("cellWords") == 4 and meta.get("countBytes") == 1, "15x15 meta: %s" % {k: meta.get(k) for k in ("cellWords", "countBytes")})
        with cdp.Browser(exe) as b:
            open_page(b, html)
            check_board(b, proof, 15, 15, "15x15")
            check(page_state(b)["cells"]["o15"] == "maker" and page_state(b)["cells"]["m15"] == "breaker", "15x15 corner cells")
            seen, r = walk_page(b, proof, "15x15", turns=30)
            print("15x15: %d nodes, moves %s, random games %d moves %s" % (len(proof.nodes), sorted(seen), r["moves"], r["reasons"]))
    print("board15: ok")
    return 0


def cmd_measure(args):
    exe = browser_or_skip()
    with tempfile.TemporaryDirectory() as tmp:
        _, doc = proof_json(args, args.proof)
        proof = Proof(doc)
        html = os.path.join(tmp, "page.html")
        t = time.monotonic()
        check(run([args.mbview, args.proof, "--html", html]).returncode == 0, "mbview --html failed")
        print("%s: %d nodes, file %d bytes, page %d bytes, written in %.2f s" % (
            args.proof, len(proof.nodes), os.path.getsize(args.proof), os.path.getsize(html), time.monotonic() - t))
        with cdp.Browser(exe) as b:
            for run_ in range(args.runs):
                wall = open_page(b, html)
                load = b.eval("window.mbview.loadMs")
                _, _, times = play_line(b, proof, 30, log=lambda *_: None)
                moves = b.eval("window.mbview.lastMoveMs")
                print("run %d: script load %.0f ms (navigation to ready %.0f ms); round trip per move max %.1f ms, median %.1f ms; last move in the page %.2f ms" % (
                    run_ + 1, load, wall * 1000, max(times) * 1000, sorted(times)[len(times) // 2] * 1000, moves))
    return 0


def cmd_screenshot(args):
    exe = browser_or_skip()
    with tempfile.TemporaryDirectory() as tmp:
        _, doc = proof_json(args, args.proof)
        html = os.path.join(tmp, "page.html")
        check(run([args.mbview, args.proof, "--html", html]).returncode == 0, "mbview --html failed")
        with cdp.Browser(exe, width=1180, height=760) as b:
            open_page(b, html)
            play_line(b, Proof(doc), args.turns, log=lambda *_: None)
            b.key("z", "KeyZ", "z")
            b.screenshot(args.out)
    print("wrote " + args.out)
    return 0


# ---- proofs that Maker wins ----

MAKER_FIXTURES = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", f)
                  for f in ("maker_3x3k3_pass.proof", "maker_3x4k3_threats.proof")]
MAKER_KINDS = {"maker_line", "maker_fork", "maker_move", "breaker_replies"}


class MakerWalk:
    """The game against a proof that Maker wins, from its JSON: Breaker's moves are given,
    Maker's answers are the proof's. `extra` holds Breaker's moves outside a pass child's zone."""

    def __init__(self, doc):
        self.doc = doc
        self.names = doc["board"]["cells"]
        self.index = {n: i for i, n in enumerate(self.names)}
        self.lines = [self.mask(l) for l in doc["board"]["lines"]]
        self.node = doc["root"]
        root = doc["nodes"][self.node]
        self.free, self.maker = self.mask(root["free"]), self.mask(root["maker"])
        self.rb = self.mask(doc["start"]["breaker"])
        self.extra = 0
        self.tomove = root["toMove"]
        self.won = False
        self.pending = self.answer() if self.tomove == "maker" else None
        self.reason = ""

    def mask(self, cells):
        return sum(1 << self.index[c] for c in cells)

    def completes(self, c):
        return any(line & ~self.maker == 1 << c for line in self.lines)

    def answer(self):
        n = self.doc["nodes"][self.node]
        check(n["kind"] in ("maker_move", "maker_line") and "move" in n, "node %d gives Maker no move" % self.node)
        return self.index[n["move"]]

    def real_free(self):
        return [c for c in range(len(self.names)) if self.free >> c & 1 and not (self.rb | self.extra) >> c & 1]

    def options(self):
        """Breaker's moves by the reason the page must give for each."""
        n = self.doc["nodes"][self.node]
        out = {}
        for x in self.real_free():
            if n["kind"] == "maker_fork":
                out.setdefault("fork", []).append(x)
            elif any(self.index[c["move"]] == x for c in n["children"]):
                out.setdefault("reply", []).append(x)
            else:
                out.setdefault("outside" if "pass" in n else "forced", []).append(x)
        return out

    def breaker(self, x):
        n = self.doc["nodes"][self.node]
        self.rb |= 1 << x
        self.tomove = "maker"
        if n["kind"] == "maker_fork":
            a, b = (self.index[c] for c in n["blocks"][0])
            self.reason, self.pending = "fork", b if x == a else a
            return
        check(n["kind"] == "breaker_replies", "Breaker to move at a %s node" % n["kind"])
        replies = {self.index[c["move"]]: c["node"] for c in n["children"]}
        if x in replies:
            self.reason, self.node = "reply", replies[x]
            self.free &= ~(1 << x)
            self.pending = self.answer()
        elif "pass" in n:
            self.reason, self.node = "outside", n["pass"]
            self.extra |= 1 << x
            self.pending = self.answer()
        else:
            zone = self.mask(n["zone"])
            t = [c for c in range(len(self.names)) if zone >> c & 1 and self.completes(c) and c != x]
            check(t, "no cell completes Maker's line after a reply outside the replies")
            self.reason, self.pending = "forced", t[0]

    def play_maker(self):
        n = self.doc["nodes"][self.node]
        c = self.pending
        self.maker |= 1 << c
        self.free &= ~(1 << c)
        self.tomove = "breaker"
        if self.reason in ("fork", "forced") or n["kind"] == "maker_line":
            self.reason = "line"
        else:
            self.reason = "move"
            self.node = n["children"][0]["node"]
        self.won = any(line & ~self.maker == 0 for line in self.lines)
        self.pending = None


def expect_maker_page(b, walk, where):
    state = page_state(b)
    for c, name in enumerate(walk.names):
        want = "maker" if walk.maker >> c & 1 else "breaker" if walk.rb >> c & 1 else "free"
        check(state["cells"][name] == want, "%s: cell %s is %s, expected %s" % (where, name, state["cells"][name], want))
    check(state["tomove"] == ("none" if walk.won else walk.tomove), "%s: to move %s" % (where, state["tomove"]))
    check(state["node"] == walk.node or walk.reason == "forced" or walk.reason == "fork" or walk.won,
          "%s: node %d, expected %d" % (where, state["node"], walk.node))
    if walk.reason:
        check(state["reason"] == walk.reason, "%s: reason %s, expected %s (%s)" % (where, state["reason"], walk.reason, state["why"]))
    want = walk.names[walk.pending] if walk.tomove == "maker" and not walk.won else ""
    check(state["answer"] == want, "%s: Maker's answer %s, expected %s" % (where, state["answer"], want))
    return state


def cmd_maker(args):
    import random
    docs = []
    for path in MAKER_FIXTURES:
        check(run([args.mbcheck, path]).stdout.endswith(',"winner":"maker"}\n'), "mbcheck does not accept " + path)
        _, doc = proof_json(args, path)
        check(doc["winner"] == "maker", "the JSON names no Maker win")
        kinds = {n["kind"] for n in doc["nodes"]}
        check(kinds <= MAKER_KINDS and "maker_move" in kinds and "breaker_replies" in kinds, "kinds %s" % kinds)
        for n in doc["nodes"]:
            check(("blocks" in n) == (n["kind"] == "maker_fork"), "node %d: blocks" % n["id"])
            check(("children" in n) == (n["kind"] in ("maker_move", "breaker_replies")), "node %d: children" % n["id"])
            check(("move" in n) == (n["kind"] == "maker_move" or (n["kind"] == "maker_line" and len(n["zone"]) == 1)),
                  "node %d: move" % n["id"])
            if n["kind"] == "maker_move":
                check(n["children"][0]["move"] == n["move"] and len(n["children"]) == 1, "node %d: Maker's move" % n["id"])
        docs.append((path, doc))
    check(any("pass" in n for n in docs[0][1]["nodes"]), "the first fixture has no pass")
    exe = browser_or_skip()
    seen = set()
    with tempfile.TemporaryDirectory() as tmp, cdp.Browser(exe) as b:
        for path, doc in docs:
            html = os.path.join(tmp, "maker.html")
            r = run([args.mbview, path, "--html", html])
            check(r.returncode == 0, "mbview --html failed: " + r.stderr)
            open_page(b, html)
            rng = random.Random(3)
            for game in range(12):
                walk = MakerWalk(doc)
                if game:
                    b.click("#restart")
                expect_maker_page(b, walk, "%s game %d start" % (os.path.basename(path), game))
                for turn in range(2 * len(walk.names)):
                    where = "%s game %d turn %d" % (os.path.basename(path), game, turn)
                    if walk.won:
                        break
                    if walk.tomove == "maker":
                        b.key("a", "KeyA", "a") if turn % 2 else b.click("#play")
                        walk.play_maker()
                    else:
                        options = walk.options()
                        # Each game prefers another reason, so that every one is met.
                        order = ["outside", "forced", "fork", "reply"]
                        rng.shuffle(order)
                        reason = next(r for r in order if r in options)
                        x = rng.choice(options[reason])
                        b.click('.cell[data-cell="%s"]' % walk.names[x])
                        walk.breaker(x)
                    seen.add(walk.reason)
                    state = expect_maker_page(b, walk, where)
                check(walk.won, "%s game %d: Maker did not win" % (os.path.basename(path), game))
                check("has won" in b.eval("document.getElementById('status').textContent"), "no word of Maker's win")
                # A click after the end is refused.
                free = walk.real_free()
                if free:
                    b.click('.cell[data-cell="%s"]' % walk.names[free[0]])
                    check(page_state(b)["reason"] == "refused", "a move after Maker's win was played")
    for reason in ("outside", "reply", "fork", "forced", "move", "line"):
        check(reason in seen, "no %s answer met: %s" % (reason, sorted(seen)))
    print("OK: %d Maker proofs played, reasons met: %s" % (len(docs), " ".join(sorted(seen))))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", choices=["json", "browser", "large", "board15", "maker", "measure", "screenshot"])
    ap.add_argument("--mbview", required=True)
    ap.add_argument("--mbprove")
    ap.add_argument("--mbcheck")
    ap.add_argument("--proof", help="the proof file (measure, screenshot)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--turns", type=int, default=5)
    ap.add_argument("--out", default="mbview.png")
    args = ap.parse_args()
    return {"json": cmd_json, "browser": cmd_browser, "large": cmd_large, "board15": cmd_board15, "maker": cmd_maker,
            "measure": cmd_measure,
            "screenshot": cmd_screenshot}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
