// The split plan: the game tree from a start down to a frontier of jobs, grown and cut
// back as the jobs' results come in. It is pure bookkeeping (no files, no processes): the
// driver asks it for the jobs to run, hands it each result, and at the end turns it into
// the top tree that the stitcher writes. Jobs are known by their positions, so a resumed
// run that hands it the kept results meets the positions already done and runs only the
// others (the tree may grow in another order when results come in another order).
//
// How the tree grows. A Breaker-to-move node above the split depth gets one answer,
// the first not yet tried in the order below; a Maker-to-move node above it gets Maker's
// moves as the checker's accounting asks for them: the first moves in the order (as
// many as PlanSettings::eagerMoves says), then, whenever a child is proved, every move
// that the zones known so far leave unanswered (a move still being proved counts as
// answered). Nodes at the split depth,
// and Maker-to-move nodes the checker's reduction would change, are jobs.
//
// How results act. A proved job proves its node; a node is proved when its answer is
// (Breaker to move) or when every child is and no move is left unanswered (Maker to
// move). A job that runs out of its limit is split further: a Breaker-to-move job
// becomes an answer node, a Maker-to-move job a moves node; a job that cannot be split
// (the reduction would change it, or the depth bound is reached) fails. A cut job of the
// engine keeps its finished parts in the store: a cut Breaker-to-move job's first answer is
// the one its run hints at (the one below which it proved the most), and when it kept
// parts below that answer, the answer's child is a moves node at once instead of a job
// searched from scratch, its children (the parts among them) jobs the store answers; a
// cut Maker-to-move job's children are its parts already. A job whose
// search finished without a Breaker win is refuted (Maker wins there), certified when it
// left a proof of Maker's win. A refuted or failed child of a moves node makes it so (a
// refuted one is the move that wins for Maker); a failed answer, and a refuted one, makes
// its Breaker node try the next answer, up to a bound, after which the node fails when
// some answer failed, and searches Maker's side when all were refuted (below).
//
// Maker's side. When the answers a Breaker node tried (all of its bound) were all refuted,
// the node gets every other reply the checker asks for (the cells that complete a line of
// Maker's, else every free cell) at once: a replies node. With PlanSettings::everyReply a
// Breaker node above the split depth is one from the start; replies that a symmetry of
// the node's position maps onto one another are one job, the others its images (their
// certificates are the job's, mapped). Such a node is proved by Breaker as soon as one
// reply is (that reply becomes its answer), and refuted when every reply is. With
// everyReply a cut Maker-to-move job that the reduction would change is split too, as a
// moves node that Maker's win can settle and Breaker's cannot.
//
// The order of moves, for either side: the sum over the live lines through the cell of
// 2 to the number of Maker cells on the line (the Erdos-Selfridge weight a move takes
// away or adds), highest first, ties by the lower cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "check.h"
#include "reader.h"
#include "symmetry.h"
#include "toptree.h"

namespace split {

enum class Status { open, proved, refuted, failed };

struct JobResult {
    enum class Kind { proved, cut, refuted } kind = Kind::cut;
    // A proved job: its proof's root record (the zone and free cells the accounting needs)
    // and the file. A refuted job: its proof of Maker's win, when it left one (empty: the
    // refutation is not certified).
    proof_format::ProofNode root;
    std::string proof;
    // A cut job of the engine: the parts it kept in the store (all of them), Breaker's
    // answer it hints at (a Breaker-to-move job; -1: none) and the parts kept below the
    // node the plan makes of it next (the hint's child, or the job itself).
    int partsKept = 0;
    int hint = -1;
    int hintParts = 0;
};

struct PlanSettings {
    int depth = 2;         // plies from the start down to the first frontier
    int maxDepth = 12;     // no job is split below this many plies
    int maxAnswers = 3;    // answers a Breaker node tries before it fails
    int firstAnswer = -1;  // the start's answer, when Breaker is to move there (-1: the order)
    // Maker moves a new moves node starts with at once, in the order (0: all of them):
    // more than the one the accounting needs first, so that the cores need not wait for
    // its zone; the accounting adds what they leave unanswered.
    int eagerMoves = 0;
    // Breaker nodes above the split depth get every reply the checker's `replies` rule asks
    // for at once (Maker's side), instead of one answer at a time.
    bool everyReply = false;
};

class Plan {
  public:
    Plan(const board::Geometry& g, const board::Position& start, const PlanSettings& s);

    // Jobs to start: positions that became frontier nodes and have not been handed out,
    // with their plies from the start. Each is handed out once; a position reached twice is
    // one job.
    struct NewJob {
        board::Position pos;
        int depth = 0;
    };
    std::vector<NewJob> takeNewJobs();
    // Whether a job handed out for p is still wanted (its subtree was not given up).
    bool wanted(const board::Position& p) const;
    // A job's result; results of jobs that are no longer needed are ignored.
    void result(const board::Position& job, const JobResult& r);

    Status status() const;
    // Jobs handed out whose result is still wanted.
    int openJobs() const;
    // The frontier that remains: the positions of the jobs still wanted or failed.
    std::vector<board::Position> frontier() const;
    // True when the start is refuted and every refutation the refutation rests on left a
    // proof of Maker's win: topTree() then gives Maker's tree.
    bool makerCertified() const;
    // The live tree as the stitcher takes it, when the start is proved (Breaker's tree) or
    // refuted with makerCertified() (Maker's tree).
    TopTree topTree(std::int32_t f, std::int32_t g) const;
    // The deepest ply of the live tree.
    int depthReached() const;
    // Whether a job of position p is a part: the child of a node whose children a cut job
    // kept (a cut Maker-to-move job, or the hint's child of a cut Breaker-to-move job).
    bool isPart(const board::Position& p) const;

  private:
    enum class Kind { job, answer, moves, replies };
    struct Node {
        board::Position pos;
        int depth = 0;
        int parent = -1;
        Kind kind = Kind::job;
        Status status = Status::open;
        bool dead = false;             // cut off by an answer that was given up
        std::vector<Edge> edges;       // answer: the current answer; moves: Maker's moves
        std::vector<int> tried;        // answer: the answers given up
        Cells zone = 0;                // proved: the node's own zone
        proof_format::ProofNode root;  // a proved job: its proof's root record
        std::string proof;             // a proved job, or a refuted one with Maker's proof
        bool handedOut = false;
        bool certified = false;            // refuted: Maker's win has a certificate
        int won = -1;                      // a refuted moves node: the edge of Maker's winning move
        std::vector<Edge> refutedAnswers;  // answer: the answers refuted so far
        // An image: a job node whose result is that of node `mirrorOf`, whose position
        // symmetry `mirrorSymmetry` maps onto this one; it is never handed out.
        int mirrorOf = -1;
        int mirrorSymmetry = 0;
        std::vector<int> mirrors;  // the images of this node
        // A moves node of a position the reduction would change: it may be refuted (Maker
        // wins by a move), never proved, since Breaker's proofs reduce such positions.
        bool makerOnly = false;
        // A cut Breaker-to-move job: the answer its run hints at and the parts it kept
        // below it (the hint is the first answer given; with parts, its child is a moves
        // node at once, whose children the store answers).
        int hint = -1;
        int hintParts = 0;
        // The node's children are parts a cut job kept.
        bool partsBelow = false;
    };

    int add(const board::Position& p, int depth, int parent);
    void develop(int i);
    void giveAnswer(int i);
    void startMoves(int i);
    void addMove(int i, int move);
    void settle(int i);
    void finished(int i);
    void childDone(int i);
    void startReplies(int i);
    void repliesDone(int i);
    int makerTree(TopTree& t, int i, int s) const;
    void addNeededMoves(int i);
    Cells edgeZone(int parent, const Edge& e) const;
    std::vector<int> order(const board::Position& p, Cells among) const;
    void kill(int i);
    void split(int i, const JobResult& r);
    void expandParts(int c);

    board::Geometry g_;
    Symmetry sym_;
    CellLines through_;
    PlanSettings s_;
    std::vector<Node> nodes_;
    std::vector<int> fresh_;  // job nodes not yet handed out
};

}  // namespace split
