#include "plan.h"

#include <algorithm>

#include "move_order.h"

namespace split {

namespace {
Cells bit(int c) {
    return Cells{1} << c;
}
bool samePosition(const board::Position& a, const board::Position& b) {
    return a.maker == b.maker && a.breaker == b.breaker && a.breakerToMove == b.breakerToMove;
}
}  // namespace

Plan::Plan(const board::Geometry& g, const board::Position& start, const PlanSettings& s)
    : g_(g), sym_(g), through_(cellLineSets(g)), s_(s) {
    add(start, 0, -1);
    develop(0);
}

int Plan::add(const board::Position& p, int depth, int parent) {
    Node n;
    n.pos = p;
    n.depth = depth;
    n.parent = parent;
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size()) - 1;
}

std::vector<int> Plan::order(const board::Position& p, Cells among) const {
    return moveOrder(g_, p, among);
}

void Plan::develop(int i) {
    const board::Position pos = nodes_[static_cast<std::size_t>(i)].pos;
    const int depth = nodes_[static_cast<std::size_t>(i)].depth;
    if (makerOwnsLine(g_, pos.maker)) {
        // Maker has won: a certificate needs no search (a maker_line record).
        nodes_[static_cast<std::size_t>(i)].status = Status::refuted;
        nodes_[static_cast<std::size_t>(i)].certified = true;
        finished(i);
        return;
    }
    const Shape shape = shapeOf(g_, pos);
    if (depth < s_.depth && shape.free != 0) {
        if (pos.breakerToMove && s_.everyReply) {
            startReplies(i);
            return;
        }
        if (pos.breakerToMove) {
            nodes_[static_cast<std::size_t>(i)].kind = Kind::answer;
            giveAnswer(i);
            return;
        }
        if (unreduced(through_, shape)) {
            startMoves(i);
            return;
        }
    }
    nodes_[static_cast<std::size_t>(i)].kind = Kind::job;
    fresh_.push_back(i);
}

void Plan::giveAnswer(int i) {
    Node& n = nodes_[static_cast<std::size_t>(i)];
    Cells left = shapeOf(g_, n.pos).free;
    for (const int t : n.tried) left &= ~bit(t);
    // Every reply the checker asks for refuted: Maker wins here, and the refuted answers
    // are the replies of Maker's proof.
    Cells needed = neededReplies(g_, n.pos);
    for (const Edge& e : n.refutedAnswers) needed &= ~bit(e.move);
    if (needed == 0 && !n.refutedAnswers.empty()) {
        startReplies(i);
        return;
    }
    if (left == 0 || static_cast<int>(n.tried.size()) >= s_.maxAnswers) {
        // Every answer tried refuted: Maker's side is searched here (every reply the
        // checker asks for), which proves either side's win at this node.
        if (!n.refutedAnswers.empty() && n.refutedAnswers.size() == n.tried.size()) {
            startReplies(i);
            return;
        }
        n.status = Status::failed;
        finished(i);
        return;
    }
    int y = order(n.pos, left).front();
    if (i == 0 && s_.firstAnswer >= 0 && (left & bit(s_.firstAnswer))) {
        y = s_.firstAnswer;
    } else if (n.tried.empty() && n.hint >= 0 && n.hint < g_.cells() && (left & bit(n.hint))) {
        // A cut job's first answer: the one its run got furthest with.
        y = n.hint;
    }
    const bool parts = n.tried.empty() && y == n.hint && n.hintParts > 0;
    const board::Position next = played(n.pos, y);
    const int c = add(next, n.depth + 1, i);
    nodes_[static_cast<std::size_t>(i)].edges = {Edge{y, c}};
    if (parts) {
        expandParts(c);
    } else {
        develop(c);
    }
}

// Node c, Maker to move below a cut job's hint, with parts of the job's run stored below
// it: a moves node at once where the plan can make one (the reduction leaves the position
// as it is, the depth bound allows it), so that its children, the parts among them, are
// jobs the store answers; else as any new node.
void Plan::expandParts(int c) {
    const Node& n = nodes_[static_cast<std::size_t>(c)];
    const Shape shape = shapeOf(g_, n.pos);
    if (!n.pos.breakerToMove && !makerOwnsLine(g_, n.pos.maker) && shape.free != 0 &&
        n.depth < s_.maxDepth && unreduced(through_, shape)) {
        nodes_[static_cast<std::size_t>(c)].partsBelow = true;
        startMoves(c);
        return;
    }
    develop(c);
}

// Turns Breaker node i into a replies node: every reply the checker asks for, the
// answers already refuted kept as they are; of the replies that a symmetry of the
// position maps onto one another, the lowest cell is a node of its own and the others its
// images.
void Plan::startReplies(int i) {
    Node& n = nodes_[static_cast<std::size_t>(i)];
    n.kind = Kind::replies;
    const board::Position pos = n.pos;
    std::vector<Edge> edges = n.refutedAnswers;
    n.refutedAnswers.clear();
    n.edges.clear();
    Cells have = 0;
    for (const Edge& e : edges) have |= bit(e.move);
    std::vector<int> stabilizer;
    for (int s = 1; s < sym_.count(); ++s) {
        const board::Position q = sym_.image(s, pos);
        if (samePosition(q, pos)) stabilizer.push_back(s);
    }
    std::vector<int> fresh;
    const std::vector<int> cells = order(pos, neededReplies(g_, pos) & ~have);
    for (const int x : cells) {
        const int c = add(played(pos, x), nodes_[static_cast<std::size_t>(i)].depth + 1, i);
        edges.push_back(Edge{x, c});
        fresh.push_back(c);
    }
    // Images: a reply x is the image of a reply y < x under a symmetry s that fixes the
    // position, with y a node of its own (not itself an image).
    std::vector<int> nodeOf(static_cast<std::size_t>(g_.cells()), -1);
    for (const Edge& e : edges) nodeOf[static_cast<std::size_t>(e.move)] = e.node;
    std::vector<int> own;
    for (const int c : fresh) {
        const int x =
            bits::lowestMember(nodes_[static_cast<std::size_t>(c)].pos.breaker & ~pos.breaker);
        int source = -1, via = 0, least = x;
        for (const int s : stabilizer) {
            const int y = sym_.apply(sym_.inverse(s), x);
            const int yn = nodeOf[static_cast<std::size_t>(y)];
            if (y < least && yn >= 0 && nodes_[static_cast<std::size_t>(yn)].mirrorOf < 0) {
                source = yn;
                via = s;
                least = y;
            }
        }
        if (source < 0) {
            own.push_back(c);
            continue;
        }
        Node& m = nodes_[static_cast<std::size_t>(c)];
        m.kind = Kind::job;
        m.mirrorOf = source;
        m.mirrorSymmetry = via;
        nodes_[static_cast<std::size_t>(source)].mirrors.push_back(c);
        const Node& src = nodes_[static_cast<std::size_t>(source)];
        if (src.status != Status::open) {
            nodes_[static_cast<std::size_t>(c)].status = src.status;
            nodes_[static_cast<std::size_t>(c)].certified = src.certified;
        }
    }
    nodes_[static_cast<std::size_t>(i)].edges = edges;
    for (const int c : own) {
        if (nodes_[static_cast<std::size_t>(i)].status != Status::open ||
            nodes_[static_cast<std::size_t>(i)].dead) {
            break;
        }
        develop(c);
    }
    repliesDone(i);
}

// The state of replies node i from its children's: proved by Breaker as soon as a reply
// is (that reply its answer), refuted when every reply is (certified when each is),
// failed when every reply is settled and some failed.
void Plan::repliesDone(int i) {
    Node& n = nodes_[static_cast<std::size_t>(i)];
    if (n.dead || n.status != Status::open || n.kind != Kind::replies) return;
    bool settled = true, failed = false, certified = true;
    for (const Edge& e : n.edges) {
        const Node& c = nodes_[static_cast<std::size_t>(e.node)];
        // An image is proved only when its source is, which is a reply of this node too.
        if (c.status == Status::proved && c.mirrorOf < 0) {
            const std::vector<Edge> edges = n.edges;
            for (const Edge& d : edges) {
                if (d.node != e.node) kill(d.node);
            }
            Node& m = nodes_[static_cast<std::size_t>(i)];
            m.kind = Kind::answer;
            m.edges = {e};
            m.zone = bit(e.move) | edgeZone(i, e);
            m.status = Status::proved;
            finished(i);
            return;
        }
        settled &= c.status != Status::open;
        failed |= c.status == Status::failed;
        certified &= c.status == Status::refuted && c.certified;
    }
    if (!settled) return;
    n.status = failed ? Status::failed : Status::refuted;
    n.certified = !failed && certified;
    finished(i);
}

// Node i is settled: its images take its result, and its parent learns of it.
void Plan::finished(int i) {
    const std::vector<int> mirrors = nodes_[static_cast<std::size_t>(i)].mirrors;
    for (const int m : mirrors) {
        Node& n = nodes_[static_cast<std::size_t>(m)];
        if (n.dead || n.status != Status::open) continue;
        n.status = nodes_[static_cast<std::size_t>(i)].status;
        n.certified = nodes_[static_cast<std::size_t>(i)].certified;
        finished(m);
    }
    childDone(nodes_[static_cast<std::size_t>(i)].parent);
}

void Plan::startMoves(int i) {
    nodes_[static_cast<std::size_t>(i)].kind = Kind::moves;
    const board::Position pos = nodes_[static_cast<std::size_t>(i)].pos;
    const std::vector<int> moves = order(pos, shapeOf(g_, pos).free);
    const std::size_t n = s_.eagerMoves > 0
                              ? std::min(moves.size(), static_cast<std::size_t>(s_.eagerMoves))
                              : moves.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (nodes_[static_cast<std::size_t>(i)].status != Status::open) return;
        addMove(i, moves[k]);
    }
}

void Plan::addMove(int i, int move) {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    const int c = add(played(n.pos, move), n.depth + 1, i);
    nodes_[static_cast<std::size_t>(i)].edges.push_back(Edge{move, c});
    develop(c);
}

Cells Plan::edgeZone(int parent, const Edge& e) const {
    const Node& c = nodes_[static_cast<std::size_t>(e.node)];
    if (c.kind != Kind::job) return c.zone;
    return leafEdgeZone(g_, nodes_[static_cast<std::size_t>(parent)].pos, e.move, c.root);
}

void Plan::kill(int i) {
    Node& n = nodes_[static_cast<std::size_t>(i)];
    n.dead = true;
    for (const Edge& e : n.edges) kill(e.node);
}

void Plan::childDone(int i) {
    if (i < 0) return;
    if (nodes_[static_cast<std::size_t>(i)].dead ||
        nodes_[static_cast<std::size_t>(i)].status != Status::open) {
        return;
    }
    const Kind kind = nodes_[static_cast<std::size_t>(i)].kind;
    if (kind == Kind::replies) {
        repliesDone(i);
        return;
    }
    if (kind == Kind::answer) {
        const Edge e = nodes_[static_cast<std::size_t>(i)].edges.front();
        const Status cs = nodes_[static_cast<std::size_t>(e.node)].status;
        if (cs == Status::proved) {
            Node& n = nodes_[static_cast<std::size_t>(i)];
            n.zone = bit(e.move) | edgeZone(i, e);
            n.status = Status::proved;
            finished(i);
        } else if (cs != Status::open) {
            // Another answer: this one is refuted (kept, for Maker's proof should every
            // reply be refuted), or could not be proved.
            if (cs == Status::refuted) {
                nodes_[static_cast<std::size_t>(i)].refutedAnswers.push_back(e);
            } else {
                kill(e.node);
            }
            nodes_[static_cast<std::size_t>(i)].tried.push_back(e.move);
            nodes_[static_cast<std::size_t>(i)].edges.clear();
            giveAnswer(i);
        }
        return;
    }
    // A moves node.
    bool allProved = true;
    const std::vector<Edge> edges = nodes_[static_cast<std::size_t>(i)].edges;
    for (const Edge& e : edges) {
        const Status cs = nodes_[static_cast<std::size_t>(e.node)].status;
        if (cs == Status::refuted || cs == Status::failed) {
            // Maker wins here (by this move), or the node cannot be proved: its other
            // children are not needed any more.
            for (const Edge& d : edges) {
                if (d.node != e.node || cs == Status::failed) kill(d.node);
            }
            Node& n = nodes_[static_cast<std::size_t>(i)];
            n.status = cs;
            n.certified =
                cs == Status::refuted && nodes_[static_cast<std::size_t>(e.node)].certified;
            n.won = cs == Status::refuted ? static_cast<int>(&e - edges.data()) : -1;
            finished(i);
            return;
        }
        allProved &= cs == Status::proved;
    }
    addNeededMoves(i);
    Node& n = nodes_[static_cast<std::size_t>(i)];
    if (n.status != Status::open || n.dead) return;
    for (const Edge& e : n.edges) {
        allProved &= nodes_[static_cast<std::size_t>(e.node)].status == Status::proved;
    }
    if (!allProved) return;
    if (n.makerOnly) {
        // Every move answered by Breaker, at a node no proof of Breaker's can hold.
        n.status = Status::failed;
        finished(i);
        return;
    }
    Cells zone = 0;
    for (const Edge& e : n.edges) zone |= edgeZone(i, e);
    n.zone = zone;
    n.status = Status::proved;
    finished(i);
}

// The Maker moves the accounting still asks for at moves node i, given the zones of its
// proved children; moves being proved count as answered.
void Plan::addNeededMoves(int i) {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    const Shape s = shapeOf(g_, n.pos);
    Cells searched = 0, zones = 0, common = g_.boardMask();
    bool anyProved = false;
    for (const Edge& e : n.edges) {
        searched |= bit(e.move);
        if (nodes_[static_cast<std::size_t>(e.node)].status != Status::proved) continue;
        anyProved = true;
        const Cells z = edgeZone(i, e);
        zones |= z;
        common &= z;
    }
    if (!anyProved) return;
    std::vector<int> moves;
    for (;;) {
        const int x = unansweredMove(through_, s.free, s.live, zones, searched, common);
        if (x < 0) break;
        moves.push_back(x);
        searched |= bit(x);
    }
    for (const int x : moves) {
        if (nodes_[static_cast<std::size_t>(i)].status != Status::open) return;
        addMove(i, x);
    }
}

bool Plan::wanted(const board::Position& p) const {
    for (const Node& n : nodes_) {
        if (n.kind == Kind::job && n.handedOut && !n.dead && n.status == Status::open &&
            samePosition(n.pos, p)) {
            return true;
        }
    }
    return false;
}

std::vector<Plan::NewJob> Plan::takeNewJobs() {
    std::vector<NewJob> out;
    std::vector<int> fresh;
    fresh.swap(fresh_);
    for (const int i : fresh) {
        Node& n = nodes_[static_cast<std::size_t>(i)];
        if (n.dead || n.status != Status::open || n.kind != Kind::job || n.handedOut) continue;
        n.handedOut = true;
        bool seen = false;
        for (const NewJob& j : out) seen |= samePosition(j.pos, n.pos);
        if (!seen) out.push_back(NewJob{n.pos, n.depth});
    }
    return out;
}

void Plan::result(const board::Position& job, const JobResult& r) {
    std::vector<int> hit;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        if (n.kind == Kind::job && n.handedOut && !n.dead && n.status == Status::open &&
            samePosition(n.pos, job)) {
            hit.push_back(static_cast<int>(i));
        }
    }
    for (const int i : hit) {
        if (nodes_[static_cast<std::size_t>(i)].dead ||
            nodes_[static_cast<std::size_t>(i)].status != Status::open) {
            continue;
        }
        if (r.kind == JobResult::Kind::proved) {
            Node& n = nodes_[static_cast<std::size_t>(i)];
            n.status = Status::proved;
            n.root = r.root;
            n.proof = r.proof;
            n.zone = r.root.zone & r.root.free;
            finished(i);
        } else if (r.kind == JobResult::Kind::refuted) {
            Node& n = nodes_[static_cast<std::size_t>(i)];
            n.status = Status::refuted;
            n.certified = !r.proof.empty();
            n.root = r.root;
            n.proof = r.proof;
            finished(i);
        } else {
            split(i, r);
        }
    }
}

// A job that ran out of its limit: one ply more in the tree, where that is possible.
void Plan::split(int i, const JobResult& r) {
    Node& n = nodes_[static_cast<std::size_t>(i)];
    const Shape shape = shapeOf(g_, n.pos);
    const bool deeper = n.depth < s_.maxDepth && shape.free != 0;
    if (deeper && n.pos.breakerToMove && s_.everyReply) {
        startReplies(i);
    } else if (deeper && n.pos.breakerToMove) {
        n.kind = Kind::answer;
        n.hint = r.hint;
        n.hintParts = r.hintParts;
        giveAnswer(i);
    } else if (deeper && unreduced(through_, shape)) {
        n.partsBelow = r.hintParts > 0;
        startMoves(i);
    } else if (deeper && s_.everyReply) {
        // Maker's side: Maker's proofs state exact positions, so a position the reduction
        // would change can be split for Maker's win, never proved for Breaker's.
        n.makerOnly = true;
        startMoves(i);
    } else {
        n.status = Status::failed;
        finished(i);
    }
}

Status Plan::status() const {
    return nodes_.front().status;
}

int Plan::openJobs() const {
    int k = 0;
    for (const Node& n : nodes_) {
        k += n.kind == Kind::job && n.handedOut && !n.dead && n.status == Status::open;
    }
    return k;
}

std::vector<board::Position> Plan::frontier() const {
    std::vector<board::Position> out;
    for (const Node& n : nodes_) {
        if (n.kind == Kind::job && !n.dead && n.mirrorOf < 0 &&
            (n.status == Status::open || n.status == Status::failed)) {
            out.push_back(n.pos);
        }
    }
    return out;
}

bool Plan::isPart(const board::Position& p) const {
    for (const Node& n : nodes_) {
        if (n.kind == Kind::job && n.parent >= 0 &&
            nodes_[static_cast<std::size_t>(n.parent)].partsBelow && samePosition(n.pos, p)) {
            return true;
        }
    }
    return false;
}

int Plan::depthReached() const {
    int d = 0;
    for (const Node& n : nodes_) {
        if (!n.dead) d = std::max(d, n.depth);
    }
    return d;
}

bool Plan::makerCertified() const {
    return nodes_.front().status == Status::refuted && nodes_.front().certified;
}

// Adds node i, mapped by symmetry s, to Maker's tree t: a replies node with every reply,
// a moves node with its winning move, an image as its source mapped; returns its index.
int Plan::makerTree(TopTree& t, int i, int s) const {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    if (n.mirrorOf >= 0) return makerTree(t, n.mirrorOf, sym_.compose(n.mirrorSymmetry, s));
    const int at = static_cast<int>(t.nodes.size());
    t.nodes.emplace_back();
    TopNode out;
    out.pos = sym_.image(s, n.pos);
    if (n.kind == Kind::job) {
        out.kind = n.proof.empty() ? TopNode::Kind::line : TopNode::Kind::leaf;
        out.proof = n.proof;
        out.symmetry = s;
    } else {
        std::vector<Edge> edges;
        if (n.kind == Kind::replies) {
            out.kind = TopNode::Kind::replies;
            edges = n.edges;
        } else {
            out.kind = TopNode::Kind::makerMove;
            edges = {n.edges[static_cast<std::size_t>(n.won)]};
        }
        for (const Edge& e : edges) {
            out.edges.push_back(Edge{sym_.apply(s, e.move), makerTree(t, e.node, s)});
        }
    }
    t.nodes[static_cast<std::size_t>(at)] = std::move(out);
    return at;
}

TopTree Plan::topTree(std::int32_t f, std::int32_t g) const {
    TopTree t;
    t.board = g_;
    t.f = f;
    t.g = g;
    if (makerCertified()) {
        t.makerWins = true;
        t.root = makerTree(t, 0, 0);
        return t;
    }
    std::vector<int> index(nodes_.size(), -1);
    std::vector<int> stack = {0};
    index[0] = 0;
    t.nodes.emplace_back();
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const Node& n = nodes_[static_cast<std::size_t>(i)];
        TopNode& out = t.nodes[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])];
        out.pos = n.pos;
        out.kind = n.kind == Kind::job      ? TopNode::Kind::leaf
                   : n.kind == Kind::answer ? TopNode::Kind::answer
                                            : TopNode::Kind::moves;
        out.proof = n.proof;
        std::vector<Edge> edges;
        for (const Edge& e : n.edges) {
            if (index[static_cast<std::size_t>(e.node)] < 0) {
                index[static_cast<std::size_t>(e.node)] = static_cast<int>(t.nodes.size());
                t.nodes.emplace_back();
                stack.push_back(e.node);
            }
            edges.push_back(Edge{e.move, index[static_cast<std::size_t>(e.node)]});
        }
        t.nodes[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])].edges = edges;
    }
    t.root = 0;
    return t;
}

}  // namespace split
