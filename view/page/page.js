// The strategy walk of one proof. Positions are cell and line sets held as BigInts (bit c for
// cell c, bit j for line j). The proof's nodes carry only their kind, entries and zone; every
// position is derived from the root's by the moves and the checker's own reduction, which
// the checker has confirmed on every edge of the file this page was made from.
//
// The page keeps two boards apart. The real board is what the user played. The proof board
// is the position of the current node; `perm` maps each real cell to the proof cell it is
// read as (and `inv` back). They differ once Maker plays a move that the proof answers
// through another: outside the zone of another move's answer, Breaker plays as if Maker had
// that move; for a dominated move, as if Maker had the dominating cell. Either way the real
// cell and the cell it stands for swap their roles, and the walk goes on in the proof.
(function () {
  'use strict';

  const started = performance.now();
  const meta = JSON.parse(document.getElementById('mbview-meta').textContent);
  const ROWS = meta.rows;
  const COLS = meta.cols;
  const CELLS = ROWS * COLS;
  const K = meta.k;
  const BIT = [];
  for (let c = 0; c < CELLS; ++c) BIT.push(1n << BigInt(c));
  const LINE_CELLS = meta.lines;
  const LINE_MASK = LINE_CELLS.map((cells) => cells.reduce((m, c) => m | BIT[c], 0n));
  const THROUGH = []; // per cell: the set of lines through it
  for (let c = 0; c < CELLS; ++c) THROUGH.push(0n);
  LINE_CELLS.forEach((cells, j) => {
    for (const c of cells) THROUGH[c] |= 1n << BigInt(j);
  });
  const NAME = [];
  for (let c = 0; c < CELLS; ++c) {
    NAME.push(COLS > 26 ? String(c) : String.fromCharCode(97 + (c % COLS)) + (Math.floor(c / COLS) + 1));
  }

  const KIND_MAKER_WIN = 0, KIND_ALL_BLOCKED = 1, KIND_PAIRING = 2, KIND_POTENTIAL = 3;
  const KIND_OR = 4, KIND_AND = 5;
  // A proof that Maker wins holds only these four.
  const KIND_LINE = 6, KIND_FORK = 7, KIND_MOVE = 8, KIND_REPLIES = 9;
  const KIND_NAMES = ['maker_win', 'all_blocked', 'pairing_terminal', 'potential_terminal',
    'breaker_or', 'maker_and', 'maker_line', 'maker_fork', 'maker_move', 'breaker_replies'];
  // The kind byte: the kind, | 16 when Breaker is to move, | 32 when the first child is
  // Breaker's pass (view/proof_page.h).
  const BYTE_BREAKER = 16, BYTE_PASS = 32;
  const MAKER_WINS = meta.makerWins === true;

  // ---- the packed proof (see view/proof_page.h) ----

  function decodeBase64(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
    return out;
  }
  const raw = decodeBase64(document.getElementById('mbview-data').textContent.trim());
  const NODES = meta.nodes, NCHILD = meta.children, NBLOCK = meta.blocks;
  // A zone takes the board's cell words (8 bytes each, low word first), a count 1 byte, or 2
  // where the board has 256 cells. A page without these members is of a board of at most 64
  // cells: one word, one byte.
  const CELL_WORDS = meta.cellWords ?? 1;
  const COUNT_BYTES = meta.countBytes ?? 1;
  if (!(CELL_WORDS >= 1 && 64 * CELL_WORDS >= CELLS) || (COUNT_BYTES !== 1 && COUNT_BYTES !== 2)) {
    throw new Error('the packed proof has ' + CELL_WORDS + ' cell words and ' + COUNT_BYTES + ' count bytes for ' + CELLS + ' cells');
  }
  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  function words(offset, n) {
    if (littleEndian) return new Uint32Array(raw.buffer, raw.byteOffset + offset, n);
    const view = new DataView(raw.buffer, raw.byteOffset + offset, 4 * n);
    const out = new Uint32Array(n);
    for (let i = 0; i < n; ++i) out[i] = view.getUint32(4 * i, true);
    return out;
  }
  let at = 0;
  const zoneWords = words(at, 2 * CELL_WORDS * NODES); at += 8 * CELL_WORDS * NODES;
  const childNode = words(at, NCHILD); at += 4 * NCHILD;
  const kindByte = raw.subarray(at, at + NODES); at += NODES;
  const countBytes = raw.subarray(at, at + COUNT_BYTES * NODES); at += COUNT_BYTES * NODES;
  const childMove = raw.subarray(at, at + NCHILD); at += NCHILD;
  const blockCell = raw.subarray(at, at + 2 * NBLOCK); at += 2 * NBLOCK;
  if (at !== raw.length) throw new Error('the packed proof has ' + raw.length + ' bytes, expected ' + at);
  const countOf = COUNT_BYTES === 1 ? (i) => countBytes[i]
    : (i) => countBytes[2 * i] | (countBytes[2 * i + 1] << 8);
  const firstEntry = new Uint32Array(NODES);
  {
    let c = 0, b = 0;
    for (let i = 0; i < NODES; ++i) {
      const kind = kindByte[i] & 15;
      if (kind === KIND_OR || kind === KIND_AND || kind === KIND_MOVE || kind === KIND_REPLIES) { firstEntry[i] = c; c += countOf(i); }
      else if (kind === KIND_PAIRING || kind === KIND_FORK) { firstEntry[i] = b; b += countOf(i); }
    }
  }
  const kindOf = (i) => kindByte[i] & 15;
  function zoneOf(i) {
    let zone = 0n;
    for (let w = 2 * CELL_WORDS - 1; w >= 0; --w) zone = (zone << 32n) | BigInt(zoneWords[2 * CELL_WORDS * i + w]);
    return zone;
  }
  function children(i) {
    const out = [];
    for (let k = 0, n = countOf(i); k < n; ++k) {
      out.push({ move: childMove[firstEntry[i] + k], node: childNode[firstEntry[i] + k] });
    }
    return out;
  }
  function blocks(i) {
    const out = [];
    for (let k = 0, n = countOf(i); k < n; ++k) {
      out.push([blockCell[2 * (firstEntry[i] + k)], blockCell[2 * (firstEntry[i] + k) + 1]]);
    }
    return out;
  }

  // ---- set helpers ----

  function cellsOf(set) {
    const out = [];
    for (let c = 0; c < CELLS; ++c) if (set & BIT[c]) out.push(c);
    return out;
  }
  function popcount(x) {
    let n = 0;
    for (; x; x &= x - 1n) ++n;
    return n;
  }
  function linesOf(set) {
    const out = [];
    for (let j = 0; j < LINE_CELLS.length; ++j) if ((set >> BigInt(j)) & 1n) out.push(j);
    return out;
  }
  const names = (cells) => cells.map((c) => NAME[c]).join(', ');

  // The checker's reduction: cells on no live line go out; then the first twin pair (equal,
  // non-empty live-line sets; lowest first cell, then lowest second cell) with its lines;
  // repeated until neither applies.
  function reduce(free, live) {
    const pairs = [];
    for (;;) {
      const items = [];
      let dead = 0n;
      for (const c of cellsOf(free)) {
        const l = live & THROUGH[c];
        if (l === 0n) dead |= BIT[c];
        else items.push([c, l]);
      }
      free &= ~dead;
      // The first pair is the lowest cell that has a twin and its lowest twin: the first two
      // cells of the earliest-starting group of equal line sets (one pass, not one per pair).
      let a = -1, b = -1, lines = 0n;
      const first = new Map();
      for (const [c, l] of items) {
        const f = first.get(l);
        if (f === undefined) first.set(l, [c, -1]);
        else if (f[1] < 0) f[1] = c;
      }
      for (const [l, [c, d]] of first) {
        if (d >= 0 && (a < 0 || c < a)) { a = c; b = d; lines = l; }
      }
      if (a < 0) break;
      free &= ~(BIT[a] | BIT[b]);
      live &= ~lines;
      pairs.push([a, b]);
    }
    return { free, live, pairs };
  }

  // ---- the walk ----

  // A set given as hex words, low word first, or (a page of at most 64 cells) as one.
  function wordSet(words) {
    let set = 0n;
    [].concat(words).forEach((w, i) => { set |= BigInt(w) << BigInt(64 * i); });
    return set;
  }

  function rootState() {
    const free = wordSet(meta.rootFree);
    const live = wordSet(meta.rootLive);
    const maker = wordSet(meta.rootMaker);
    const rm = meta.startMaker.reduce((m, c) => m | BIT[c], 0n);
    const rb = meta.startBreaker.reduce((m, c) => m | BIT[c], 0n);
    let pairs = [];
    const breakerToMove = (kindByte[meta.root] & BYTE_BREAKER) !== 0;
    if (!breakerToMove) {
      // The root after Breaker's answer is recorded reduced: the same reduction names the pairs.
      let startLive = 0n;
      LINE_MASK.forEach((m, j) => { if ((m & rb) === 0n) startLive |= 1n << BigInt(j); });
      const red = reduce(((1n << BigInt(CELLS)) - 1n) & ~rm & ~rb, startLive);
      if (red.free === free && red.live === live) pairs = red.pairs;
    }
    const perm = new Uint8Array(CELLS), inv = new Uint8Array(CELLS);
    for (let c = 0; c < CELLS; ++c) { perm[c] = c; inv[c] = c; }
    const s = { node: meta.root, free, live, maker, rm, rb, perm, inv, pairs,
      toMove: breakerToMove ? 'breaker' : 'maker', label: 'start', why: null, pending: null };
    s.pending = breakerToMove ? breakerAnswer(s) : null;
    return s;
  }

  function copy(s) {
    return Object.assign({}, s, { perm: s.perm.slice(), inv: s.inv.slice(), pairs: s.pairs.slice(), why: null, pending: null });
  }
  const realFree = (s) => ((1n << BigInt(CELLS)) - 1n) & ~s.rm & ~s.rb;
  const ownZone = (s) => zoneOf(s.node) & s.free;
  function swap(s, realA, realB) {
    const pa = s.perm[realA], pb = s.perm[realB];
    s.perm[realA] = pb; s.perm[realB] = pa; s.inv[pb] = realA; s.inv[pa] = realB;
  }
  const activeBlocks = (s) => kindOf(s.node) === KIND_PAIRING
    ? blocks(s.node).filter(([a, b]) => (s.free & BIT[a]) && (s.free & BIT[b])) : [];
  // The potential of a position: the sum over the live lines of 2^(Maker cells on the line).
  function potential(s) {
    let sum = 0;
    for (const j of linesOf(s.live)) sum += 2 ** popcount(LINE_MASK[j] & s.maker);
    return sum;
  }

  // A Breaker move that the strategy does not need (Maker took a cell that lies on no live
  // line, or the position is a terminal whose test holds with Breaker to move). It goes
  // where it changes nothing the proof looks at: a cell taken out by the reduction and not
  // in a pair still open, else a free cell outside the zone, else the lowest free cell.
  function spareCell(s) {
    const open = cellsOf(realFree(s));
    if (open.length === 0) return -1;
    const paired = new Set(s.pairs.flat());
    for (const b of activeBlocks(s)) { paired.add(b[0]); paired.add(b[1]); }
    const zone = ownZone(s);
    return open.find((r) => !(s.free & BIT[s.perm[r]]) && !paired.has(s.perm[r]))
      ?? open.find((r) => !(zone & BIT[s.perm[r]]) && !paired.has(s.perm[r]))
      ?? open[0];
  }

  // Breaker's move in state s (Breaker to move): {cell (real), proof (proof cell or -1),
  // reason, text}.
  function breakerAnswer(s) {
    const kind = kindOf(s.node);
    if (s.answerTo) {
      const q = s.answerTo;
      if (!(s.rb & BIT[s.inv[q.cell]]) && !(s.rm & BIT[s.inv[q.cell]])) {
        return { cell: s.inv[q.cell], proof: q.cell, reason: q.reason, text: q.text };
      }
    }
    if (kind === KIND_OR) {
      const b = childMove[firstEntry[s.node]];
      const r = s.inv[b];
      if (s.rb & BIT[r]) {
        return { cell: -1, proof: b, reason: 'held', text: 'Breaker already holds ' + NAME[r] + ', the proof\'s answer' };
      }
      return { cell: r, proof: b, reason: 'proof', text: 'the proof\'s answer' };
    }
    if (kind === KIND_POTENTIAL) {
      let best = -1, bestValue = -1;
      for (const p of cellsOf(s.free)) {
        if (!(realFree(s) & BIT[s.inv[p]])) continue;
        let value = 0;
        for (const j of linesOf(s.live & THROUGH[p])) value += 2 ** popcount(LINE_MASK[j] & s.maker);
        if (value > bestValue) { best = p; bestValue = value; }
      }
      if (best >= 0) {
        return { cell: s.inv[best], proof: best, reason: 'potential',
          text: 'the cell of greatest potential (' + bestValue + ' on its live lines)' };
      }
    }
    const r = spareCell(s);
    return { cell: r, proof: r < 0 ? -1 : s.perm[r], reason: 'spare',
      text: 'a spare move: the strategy needs none here' };
  }

  // Breaker plays the pending answer.
  function playBreaker(s) {
    const a = s.pending;
    const n = copy(s);
    n.answerTo = null;
    let what = a.cell >= 0 ? NAME[a.cell] : '';
    if (a.cell >= 0) n.rb |= BIT[a.cell];
    if (kindOf(s.node) === KIND_OR && (a.reason === 'proof' || a.reason === 'held')) {
      const b = a.proof;
      const red = reduce(s.free & ~BIT[b], s.live & ~THROUGH[b]);
      n.node = childNode[firstEntry[s.node]];
      n.free = red.free;
      n.live = red.live;
      n.pairs = s.pairs.concat(red.pairs);
      n.why = { reason: a.reason, chain: a.reason, text: 'Breaker plays ' + (a.cell >= 0 ? NAME[a.cell] : NAME[s.inv[b]]) + ', ' + a.text + '.' +
        (red.pairs.length ? ' The reduction then takes out ' + red.pairs.map((p) => pairText(n, p)).join(', ') + ' (twin pairs).' : '') };
      if (a.reason === 'held') {
        // The proof moves on, but the real Breaker still has a move to make.
        n.toMove = 'breaker';
        const r = spareCell(n);
        n.pending = { cell: r, proof: r < 0 ? -1 : n.perm[r], reason: 'spare',
          text: 'a spare move: he already held the proof\'s answer' };
        n.label = 'Breaker holds ' + NAME[s.inv[b]];
        return n;
      }
    } else if (kindOf(s.node) < KIND_OR && a.proof >= 0 && (n.free & BIT[a.proof])) {
      // Off the proof's tree (a terminal's own play): the position itself moves on.
      n.free &= ~BIT[a.proof];
      n.live &= ~THROUGH[a.proof];
      n.why = { reason: a.reason, chain: a.reason, text: 'Breaker plays ' + what + ', ' + a.text + '.' };
    } else {
      if (a.proof >= 0) n.pairs = n.pairs.filter((p) => p[0] !== a.proof && p[1] !== a.proof);
      n.why = { reason: a.reason, chain: a.reason, text: a.cell >= 0 ? 'Breaker plays ' + what + ', ' + a.text + '.' : 'Breaker has no cell left to take.' };
    }
    n.toMove = 'maker';
    n.label = 'Breaker ' + what;
    return n;
  }

  // A line as its end cells (a2–e2), or as all its cells where some are read as others.
  function lineText(s, j) {
    const cells = LINE_CELLS[j];
    if (cells.every((p) => s.inv[p] === p)) return NAME[cells[0]] + '–' + NAME[cells[cells.length - 1]];
    return cells.map((p) => NAME[s.inv[p]]).join(' ');
  }
  const pairText = (s, p) => NAME[s.inv[p[0]]] + '–' + NAME[s.inv[p[1]]];

  // Which of the AND node's moves answers Maker's proof move p, mirroring the checker's
  // accounting: a searched move; else a move outside the zone that some searched move's
  // answer proves (the first such child); else a cell of the zone that dominates p (its live
  // lines include p's; the same lines and a lower number when equal), itself answered.
  function accountFor(s, p) {
    const kids = children(s.node);
    const searched = kids.find((k) => k.move === p);
    if (searched) return { step: 'searched', cell: p };
    const zones = kids.map((k) => zoneOf(k.node) & (s.free & ~BIT[k.move]));
    const outside = kids.findIndex((k, i) => !(zones[i] & BIT[p]));
    if (outside >= 0) return { step: 'outside', cell: kids[outside].move };
    const open = ownZone(s);
    let common = (1n << BigInt(CELLS)) - 1n, searchedSet = 0n;
    kids.forEach((k, i) => { common &= zones[i]; searchedSet |= BIT[k.move]; });
    let answered = open & (searchedSet | ~common);
    const items = cellsOf(open).map((c) => ({ cell: c, lines: s.live & THROUGH[c] }));
    items.forEach((x) => { x.count = popcount(x.lines); });
    items.sort((x, y) => (x.count !== y.count ? y.count - x.count : x.cell - y.cell));
    for (let k = 0; k < items.length; ++k) {
      const x = items[k];
      if (answered & BIT[x.cell]) continue;
      let by = -1;
      for (let j = 0; j < k && by < 0; ++j) {
        const y = items[j];
        if ((answered & BIT[y.cell]) && (x.lines & ~y.lines) === 0n && (x.lines !== y.lines || y.cell < x.cell)) by = y.cell;
      }
      if (by < 0) return null; // the checker refuses such a node: it cannot be in this page
      if (x.cell === p) return { step: 'dominated', cell: by };
      answered |= BIT[x.cell];
    }
    return null;
  }

  // Maker plays real cell c.
  function playMaker(s, c) {
    const n = copy(s);
    n.rm |= BIT[c];
    n.toMove = 'breaker';
    n.answerTo = null;
    n.label = 'Maker ' + NAME[c];
    let p = s.perm[c];
    const pair = s.pairs.find((q) => q[0] === p || q[1] === p);
    if (pair) {
      const other = pair[0] === p ? pair[1] : pair[0];
      n.pairs = s.pairs.filter((q) => q !== pair);
      n.answerTo = { cell: other, reason: 'pair', text: 'the other cell of the twin pair ' + pairText(s, pair) + ' (both lie on the same live lines, so Breaker answers one with the other)' };
      n.why = { reason: 'pair', chain: 'pair:' + NAME[s.inv[other]], text: 'Maker plays ' + NAME[c] + ', a cell the reduction took out with its twin ' + NAME[s.inv[other]] + '.' };
    } else if (!(s.free & BIT[p])) {
      n.why = { reason: 'dead', chain: 'dead', text: 'Maker plays ' + NAME[c] + ', which lies on no line Maker can still complete.' };
    } else if (kindOf(s.node) === KIND_AND) {
      const chain = [];
      const text = [];
      let readAs = NAME[c]; // the cell Maker's move is read as so far
      for (let guard = 0; guard <= CELLS; ++guard) {
        p = n.perm[c];
        const how = accountFor(n, p);
        if (!how) throw new Error('no answer accounts for ' + NAME[p]);
        if (how.step === 'searched') {
          chain.push('searched:' + readAs);
          text.push(chain.length === 1 ? 'the proof searched this move' : 'the proof searched ' + readAs);
          break;
        }
        const as = n.inv[how.cell];
        const subject = chain.length === 0 ? NAME[c] : NAME[c] + ' (read as ' + readAs + ')';
        chain.push(how.step + ':' + NAME[as]);
        text.push(how.step === 'outside'
          ? subject + ' lies outside the zone of Breaker\'s answer to ' + NAME[as] + ', so Breaker plays as if Maker had played ' + NAME[as]
          : subject + ' is dominated by ' + NAME[as] + ' (every live line through it passes through ' + NAME[as] + '), played in its place');
        swap(n, c, as);
        readAs = NAME[as];
        if (how.step === 'outside') {
          chain.push('searched:' + readAs);
          break;
        }
      }
      p = n.perm[c];
      const kid = children(s.node).find((k) => k.move === p);
      n.node = kid.node;
      n.maker |= BIT[p];
      n.free &= ~BIT[p];
      n.why = { reason: chain[0].split(':')[0], chain: chain.join(' '), text: 'Maker plays ' + NAME[c] + ': ' + text.join('; ') + '.' };
    } else {
      // A terminal's own play: the position moves on with Maker's cell.
      n.maker |= BIT[p];
      n.free &= ~BIT[p];
      const block = activeBlocks(s).find((b) => b[0] === p || b[1] === p);
      if (block) {
        const other = block[0] === p ? block[1] : block[0];
        n.answerTo = { cell: other, reason: 'block', text: 'the other cell of the pair ' + pairText(s, block) };
        n.why = { reason: 'block', chain: 'block:' + NAME[s.inv[other]], text: 'Maker plays ' + NAME[c] + ', a cell of the pairing: Breaker answers with the other cell of its pair.' };
      } else {
        n.why = { reason: 'free', chain: 'free', text: 'Maker plays ' + NAME[c] + '.' };
      }
    }
    n.pending = breakerAnswer(n);
    return n;
  }

  // ---- a proof that Maker wins: the user plays Breaker, the page answers as Maker ----
  //
  // Maker plays only the proof's moves, so the proof's Maker cells are the real ones. The
  // real Breaker holds the proof position's Breaker cells and `extra`: his moves outside
  // the zone of a pass child, which the pass child's claim gives him for free. The real
  // free cells are the proof's free cells without `extra`.

  // The line consisting of Maker's cells and c, as its end cells, or -1.
  function lineCompleted(maker, c) {
    for (let j = 0; j < LINE_MASK.length; ++j) {
      const rest = LINE_MASK[j] & ~maker;
      if (rest === BIT[c]) return j;
    }
    return -1;
  }
  function ownedLine(maker) {
    return LINE_MASK.findIndex((m) => (m & ~maker) === 0n);
  }
  const plainLine = (j) => NAME[LINE_CELLS[j][0]] + '–' + NAME[LINE_CELLS[j][LINE_CELLS[j].length - 1]];

  // Maker's answer in state s (Maker to move): {cell, reason, text}; cell -1 once he has won.
  function makerAnswer(s) {
    const kind = kindOf(s.node);
    if (kind === KIND_MOVE) {
      return { cell: childMove[firstEntry[s.node]], reason: 'move', text: 'the proof\'s move' };
    }
    if (kind === KIND_LINE) {
      const owned = ownedLine(s.maker);
      if (owned >= 0) return { cell: -1, reason: 'won', text: 'Maker owns the line ' + plainLine(owned) };
      for (const c of cellsOf(s.free & zoneOf(s.node))) {
        const j = lineCompleted(s.maker, c);
        if (j >= 0) return { cell: c, reason: 'line', text: 'it completes the line ' + plainLine(j) };
      }
    }
    throw new Error('node ' + s.node + ' gives Maker no move');
  }

  function makerRoot() {
    const s = { node: meta.root, free: wordSet(meta.rootFree), live: wordSet(meta.rootLive),
      maker: wordSet(meta.rootMaker), rm: wordSet(meta.rootMaker),
      rb: meta.startBreaker.reduce((m, c) => m | BIT[c], 0n), extra: 0n,
      perm: new Uint8Array(CELLS), inv: new Uint8Array(CELLS), pairs: [],
      toMove: (kindByte[meta.root] & BYTE_BREAKER) ? 'breaker' : 'maker',
      label: 'start', why: null, pending: null, won: -1 };
    for (let c = 0; c < CELLS; ++c) { s.perm[c] = c; s.inv[c] = c; }
    if (s.toMove === 'maker') s.pending = makerAnswer(s);
    return s;
  }

  // Breaker (the user) takes real cell x.
  function breakerMoves(s, x) {
    const n = copy(s);
    n.rb |= BIT[x];
    n.toMove = 'maker';
    n.label = 'Breaker ' + NAME[x];
    const kind = kindOf(s.node);
    if (kind === KIND_FORK) {
      const [a, b] = blocks(s.node)[0];
      const other = x === a ? b : a;
      const j = lineCompleted(s.maker, other);
      n.pending = { cell: other, reason: 'fork', text: 'it completes the line ' + plainLine(j) };
      n.why = { reason: 'fork', chain: 'fork:' + NAME[other], text: 'Breaker plays ' + NAME[x] +
        '. Maker had a fork: ' + NAME[a] + ' and ' + NAME[b] + ' each complete a line of his, and Breaker takes one at most.' };
      return n;
    }
    const kids = children(s.node);
    const pass = (kindByte[s.node] & BYTE_PASS) !== 0;
    const reply = kids.find((k, i) => (i > 0 || !pass) && k.move === x);
    if (reply) {
      n.node = reply.node;
      n.free &= ~BIT[x];
      n.live &= ~THROUGH[x];
      n.why = { reason: 'reply', chain: 'reply:' + NAME[x], text: 'Breaker plays ' + NAME[x] + ': the proof answers this move.' };
    } else if (pass) {
      n.node = kids[0].node;
      n.extra |= BIT[x];
      n.why = { reason: 'outside', chain: 'pass', text: 'Breaker plays ' + NAME[x] +
        ': your move is outside the cells Maker\'s win needs (the zone of his win after a pass), so Maker plays as if you had passed.' };
    } else {
      // The replies cover the cells that complete Maker's lines: x is none of them.
      const t = cellsOf(s.free & ~n.rb & zoneOf(s.node)).find((c) => lineCompleted(s.maker, c) >= 0);
      n.pending = { cell: t, reason: 'forced', text: 'it completes the line ' + plainLine(lineCompleted(s.maker, t)) };
      n.why = { reason: 'forced', chain: 'forced:' + NAME[t], text: 'Breaker plays ' + NAME[x] + ', not ' + NAME[t] +
        ', the cell that completes Maker\'s line: a forced reply he did not make.' };
      return n;
    }
    n.pending = makerAnswer(n);
    return n;
  }

  // Maker plays his pending answer.
  function makerMoves(s) {
    const a = s.pending;
    const n = copy(s);
    n.rm |= BIT[a.cell];
    n.maker |= BIT[a.cell];
    n.label = 'Maker ' + NAME[a.cell];
    if (a.reason === 'move') {
      n.node = childNode[firstEntry[s.node]];
      n.free &= ~BIT[a.cell];
      n.toMove = 'breaker';
      n.why = { reason: 'move', chain: 'move:' + NAME[a.cell], text: 'Maker plays ' + NAME[a.cell] + ', the proof\'s move.' };
      const owned = ownedLine(n.maker);
      if (owned >= 0) n.won = owned;
    } else {
      n.free &= ~BIT[a.cell];
      n.won = ownedLine(n.maker);
      n.toMove = 'breaker';
      n.why = { reason: a.reason === 'move' ? 'move' : 'line', chain: 'line:' + plainLine(n.won),
        text: 'Maker plays ' + NAME[a.cell] + ' and completes the line ' + plainLine(n.won) + '.' };
    }
    return n;
  }

  function renderMaker() {
    const s = history[history.length - 1];
    const kind = kindOf(s.node);
    const zone = zoneOf(s.node) & s.free;
    const answer = s.toMove === 'maker' && s.pending && s.won < 0 ? s.pending.cell : -1;
    for (let c = 0; c < CELLS; ++c) {
      const el = cellEl[c];
      const state = (s.rm & BIT[c]) ? 'maker' : (s.rb & BIT[c]) ? 'breaker' : 'free';
      el.dataset.state = state;
      el.classList.toggle('answer', c === answer);
      el.classList.toggle('zone', showZone && (zone & BIT[c]) !== 0n && state === 'free');
      el.classList.toggle('read', false);
      el.title = NAME[c];
      el.textContent = state === 'maker' ? 'M' : state === 'breaker' ? 'B' : c === answer ? '?' : '';
      el.setAttribute('aria-label', NAME[c] + ' ' + state + (c === answer ? ', Maker\'s answer' : ''));
    }
    const status = $('status');
    status.dataset.tomove = s.won >= 0 ? 'none' : s.toMove;
    status.dataset.node = s.node;
    status.dataset.kind = KIND_NAMES[kind];
    status.textContent = s.won >= 0 ? 'Maker has completed the line ' + plainLine(s.won) + ': Maker has won.'
      : s.toMove === 'breaker' ? 'Breaker to move: you play Breaker, click any free cell.'
        : 'Maker to move: ' + NAME[s.pending.cell] + ', ' + s.pending.text + '.';
    const play = $('play');
    play.disabled = s.won >= 0 || s.toMove !== 'maker';
    play.dataset.cell = play.disabled ? '' : NAME[s.pending.cell];
    play.textContent = play.disabled ? 'Play Maker\'s answer (Enter)' : 'Play Maker\'s ' + NAME[s.pending.cell] + ' (Enter)';
    $('back').disabled = history.length < 2;
    $('restart').disabled = history.length < 2;
    const why = $('why');
    why.dataset.reason = s.why ? s.why.reason : '';
    why.dataset.chain = s.why ? s.why.chain : '';
    why.dataset.answer = answer >= 0 ? NAME[answer] : '';
    why.textContent = s.why ? s.why.text : 'The start of the proof that Maker wins: you play Breaker.';
    $('node').textContent = 'Node ' + s.node + ' of ' + NODES + ': ' + KIND_NAMES[kind] + ', zone ' +
      (zone ? names(cellsOf(zone)) : 'empty') + (s.extra ? '; Breaker\'s moves outside the zones: ' + names(cellsOf(s.extra)) : '');
    const svg = $('links');
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const term = $('terminal');
    term.dataset.kind = kind === KIND_LINE || kind === KIND_FORK ? KIND_NAMES[kind] : '';
    if (kind === KIND_FORK) {
      const [a, b] = blocks(s.node)[0];
      term.textContent = 'A fork: ' + NAME[a] + ' and ' + NAME[b] + ' each complete a line of Maker\'s; Breaker can take only one.';
      link(svg, a, b, 'block');
    } else if (kind === KIND_LINE) {
      term.textContent = 'Maker completes a line.';
    } else {
      term.textContent = '';
    }
    $('pairs').textContent = '';
    const path = $('path');
    path.textContent = '';
    history.forEach((h, i) => {
      const li = document.createElement('li');
      const a = document.createElement('button');
      a.textContent = h.label;
      a.className = 'crumb';
      if (i === history.length - 1) a.setAttribute('aria-current', 'step');
      a.addEventListener('click', () => goTo(i + 1));
      li.appendChild(a);
      path.appendChild(li);
    });
  }

  // ---- the page ----

  const $ = (id) => document.getElementById(id);
  const boardEl = $('board');
  const cellEl = [];
  boardEl.style.setProperty('--cols', COLS);
  // Cells shrink on large boards so that the board keeps to about 640 x 600 px (16 x 16: 37
  // px, 30 columns: 21 px), down to 16 px; a strip longer than the page scrolls.
  boardEl.style.setProperty('--cell', Math.max(16, Math.min(46, Math.floor(640 / COLS), Math.floor(600 / ROWS))) + 'px');
  boardEl.appendChild(document.createElement('span'));
  for (let col = 0; col < COLS; ++col) {
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = COLS > 26 ? String(col) : String.fromCharCode(97 + col);
    boardEl.appendChild(label);
  }
  for (let row = 0; row < ROWS; ++row) {
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = String(row + 1);
    boardEl.appendChild(label);
    for (let col = 0; col < COLS; ++col) {
      const c = row * COLS + col;
      const b = document.createElement('button');
      b.className = 'cell';
      b.dataset.cell = NAME[c];
      b.addEventListener('click', () => clickCell(c));
      boardEl.appendChild(b);
      cellEl.push(b);
    }
  }

  let history = [];
  let showZone = false;
  const stats = { loadMs: 0, lastMoveMs: 0, moves: 0 };
  window.mbview = stats;

  function clickCell(c) {
    const t = performance.now();
    const s = history[history.length - 1];
    if (MAKER_WINS) {
      if (s.won >= 0 || s.toMove !== 'breaker' || !(realFree(s) & BIT[c])) {
        $('why').dataset.reason = 'refused';
        $('why').textContent = s.won >= 0 ? 'Maker has won.' : s.toMove !== 'breaker' ? 'Maker is to move: play his answer first (Enter).' : NAME[c] + ' is taken.';
        return;
      }
      history.push(breakerMoves(s, c));
      render();
      stats.lastMoveMs = performance.now() - t;
      ++stats.moves;
      return;
    }
    if (s.toMove !== 'maker' || !(realFree(s) & BIT[c])) {
      $('why').dataset.reason = 'refused';
      $('why').textContent = s.toMove !== 'maker' ? 'Breaker is to move: play his answer first (Enter).' : NAME[c] + ' is taken.';
      return;
    }
    history.push(playMaker(s, c));
    render();
    stats.lastMoveMs = performance.now() - t;
    ++stats.moves;
  }
  function playAnswer() {
    const t = performance.now();
    const s = history[history.length - 1];
    if (MAKER_WINS) {
      if (s.won >= 0 || s.toMove !== 'maker' || !s.pending || s.pending.cell < 0) return;
      history.push(makerMoves(s));
    } else {
      if (s.toMove !== 'breaker' || !s.pending || (s.pending.cell < 0 && s.pending.reason !== 'held')) return;
      history.push(playBreaker(s));
    }
    render();
    stats.lastMoveMs = performance.now() - t;
    ++stats.moves;
  }
  function goTo(length) {
    if (length < 1 || length > history.length) return;
    history = history.slice(0, length);
    render();
  }

  function link(svg, a, b, cls) {
    const ra = cellEl[a].getBoundingClientRect(), rb = cellEl[b].getBoundingClientRect();
    const base = svg.getBoundingClientRect();
    const line = document.createElementNS('http://www.w3.org/2000/svg', 'line');
    line.setAttribute('x1', ra.left + ra.width / 2 - base.left);
    line.setAttribute('y1', ra.top + ra.height / 2 - base.top);
    line.setAttribute('x2', rb.left + rb.width / 2 - base.left);
    line.setAttribute('y2', rb.top + rb.height / 2 - base.top);
    line.setAttribute('class', cls);
    svg.appendChild(line);
  }

  function render() {
    if (MAKER_WINS) {
      renderMaker();
      return;
    }
    const s = history[history.length - 1];
    const kind = kindOf(s.node);
    const zone = ownZone(s);
    const answer = s.toMove === 'breaker' && s.pending ? s.pending.cell : -1;
    for (let c = 0; c < CELLS; ++c) {
      const el = cellEl[c];
      const state = (s.rm & BIT[c]) ? 'maker' : (s.rb & BIT[c]) ? 'breaker' : 'free';
      el.dataset.state = state;
      el.classList.toggle('answer', c === answer);
      el.classList.toggle('zone', showZone && (zone & BIT[s.perm[c]]) !== 0n && state === 'free');
      el.classList.toggle('read', s.perm[c] !== c);
      el.title = NAME[c] + (s.perm[c] !== c ? ' (the proof reads it as ' + NAME[s.perm[c]] + ')' : '');
      el.textContent = state === 'maker' ? 'M' : state === 'breaker' ? 'B' : c === answer ? '?' : '';
      el.setAttribute('aria-label', NAME[c] + ' ' + state + (c === answer ? ', Breaker\'s answer' : ''));
    }
    const status = $('status');
    status.dataset.tomove = s.toMove;
    status.dataset.node = s.node;
    status.dataset.kind = KIND_NAMES[kind];
    const noCell = realFree(s) === 0n;
    status.textContent = noCell ? 'The board is full: Breaker has won.'
      : s.toMove === 'maker' ? 'Maker to move: click a free cell.'
        : 'Breaker to move: ' + (s.pending.cell >= 0 ? NAME[s.pending.cell] + ', ' + s.pending.text + '.' : s.pending.text + '.');
    const play = $('play');
    const held = s.toMove === 'breaker' && s.pending && s.pending.reason === 'held';
    play.disabled = s.toMove !== 'breaker' || !s.pending || (s.pending.cell < 0 && !held);
    play.dataset.cell = !play.disabled && !held ? NAME[s.pending.cell] : '';
    play.textContent = held ? 'Go on: Breaker holds the answer (Enter)' : !play.disabled ? 'Play Breaker\'s ' + NAME[s.pending.cell] + ' (Enter)' : 'Play Breaker\'s answer (Enter)';
    $('back').disabled = history.length < 2;
    $('restart').disabled = history.length < 2;
    const why = $('why');
    why.dataset.reason = s.why ? s.why.reason : '';
    why.dataset.chain = s.why ? s.why.chain : '';
    why.dataset.answer = answer >= 0 ? NAME[answer] : '';
    why.textContent = s.why ? s.why.text : 'The start of the proof.';

    const info = $('node');
    info.textContent = 'Node ' + s.node + ' of ' + NODES + ': ' + KIND_NAMES[kind] + ', zone ' +
      (zone ? names(cellsOf(zone).map((p) => s.inv[p])) : 'empty') +
      (kind === KIND_AND ? '; ' + countOf(s.node) + ' searched Maker moves: ' + names(children(s.node).map((k) => s.inv[k.move])) : '');

    const svg = $('links');
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const term = $('terminal');
    term.dataset.kind = kind === KIND_ALL_BLOCKED || kind === KIND_PAIRING || kind === KIND_POTENTIAL ? KIND_NAMES[kind] : '';
    if (kind === KIND_ALL_BLOCKED) {
      term.textContent = 'No line can be completed: every line holds a Breaker cell or is guarded by a twin pair.';
    } else if (kind === KIND_PAIRING) {
      const bl = activeBlocks(s);
      term.textContent = 'Pairing: answer a cell of a pair with the other. Every live line holds both cells of a pair: ' +
        bl.map((b) => pairText(s, b)).join(', ') + '.';
      for (const b of bl) link(svg, s.inv[b[0]], s.inv[b[1]], 'block');
    } else if (kind === KIND_POTENTIAL) {
      const lines = linesOf(s.live);
      term.textContent = 'Potential ' + potential(s) + ' < ' + 2 ** K + ' (the sum of 2^(Maker cells) over the ' + lines.length +
        ' lines left), so Breaker wins by taking each time the cell of greatest potential. Lines left: ' +
        lines.map((j) => lineText(s, j)).join(', ') + '.';
    } else {
      term.textContent = '';
    }
    for (const p of s.pairs) link(svg, s.inv[p[0]], s.inv[p[1]], 'pair');
    $('pairs').textContent = s.pairs.length ? 'Twin pairs taken out by the reduction (answer one with the other): ' + s.pairs.map((p) => pairText(s, p)).join(', ') + '.' : '';

    const path = $('path');
    path.textContent = '';
    history.forEach((h, i) => {
      const li = document.createElement('li');
      const a = document.createElement('button');
      a.textContent = h.label;
      a.className = 'crumb';
      if (i === history.length - 1) a.setAttribute('aria-current', 'step');
      a.addEventListener('click', () => goTo(i + 1));
      li.appendChild(a);
      path.appendChild(li);
    });
  }

  $('play').addEventListener('click', playAnswer);
  $('back').addEventListener('click', () => goTo(history.length - 1));
  $('restart').addEventListener('click', () => goTo(1));
  $('zone-toggle').addEventListener('change', (e) => { showZone = e.target.checked; render(); });
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const focused = cellEl.indexOf(document.activeElement);
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight' || e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      const c = focused < 0 ? 0 : focused;
      let row = Math.floor(c / COLS), col = c % COLS;
      if (e.key === 'ArrowLeft') col = (col + COLS - 1) % COLS;
      if (e.key === 'ArrowRight') col = (col + 1) % COLS;
      if (e.key === 'ArrowUp') row = (row + ROWS - 1) % ROWS;
      if (e.key === 'ArrowDown') row = (row + 1) % ROWS;
      cellEl[row * COLS + col].focus();
      e.preventDefault();
    } else if (e.key === 'Enter' && focused < 0 && document.activeElement.tagName !== 'BUTTON') {
      playAnswer();
      e.preventDefault();
    } else if (e.key === 'a') {
      playAnswer();
    } else if (e.key === 'Backspace' || e.key === 'u') {
      goTo(history.length - 1);
      e.preventDefault();
    } else if (e.key === 'r') {
      goTo(1);
    } else if (e.key === 'z') {
      $('zone-toggle').checked = !showZone;
      showZone = !showZone;
      render();
    }
  });

  $('title').textContent = meta.name + ': ' + ROWS + '×' + COLS + ', ' + K + ' in a row; ' +
    (meta.f >= 0 ? 'Maker ' + NAME[meta.f] + ' first' : 'Maker ' + names(meta.startMaker)) +
    (meta.g >= 0 ? ', Breaker ' + NAME[meta.g] : meta.startBreaker.length ? ', Breaker ' + names(meta.startBreaker) : '') +
    ' — ' + NODES + ' nodes' + (MAKER_WINS ? ': a proof that Maker wins (you play Breaker)' : '');
  history = [MAKER_WINS ? makerRoot() : rootState()];
  render();
  stats.loadMs = performance.now() - started;
  $('load').textContent = 'Opened in ' + stats.loadMs.toFixed(0) + ' ms.';
  document.body.dataset.ready = 'true';
})();
