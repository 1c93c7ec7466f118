#include "portfolio.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "search.h"
#include "shapes.h"

namespace prove {

namespace {

// One round: the answers not yet refuted, taken in order by whichever worker is free.
class Round {
  public:
    Round(const std::vector<int>& pending, std::int64_t budget)
        : pending_(pending), budget_(budget) {}

    // The next answer's index in the pending list, or -1 when none is left or the race
    // is over.
    int take(const std::atomic<bool>& stop) {
        if (stop.load()) return -1;
        const int i = next_.fetch_add(1);
        return i < static_cast<int>(pending_.size()) ? i : -1;
    }
    int answer(int i) const { return pending_[static_cast<std::size_t>(i)]; }
    std::int64_t budget() const { return budget_; }

  private:
    const std::vector<int>& pending_;
    const std::int64_t budget_;
    std::atomic<int> next_{0};
};

// What the workers of a race share: the stop flag, and under the lock the tally, the
// refuted answers and the winner.
struct Race {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<bool> refuted;  // by index in the pending list of the current round
    bool timedout = false;
    bool outOfMemory = false;  // a worker's allocation failed: rethrown once all are done
    PortfolioResult result;
};

board::Position withAnswer(board::Position start, int answer) {
    start.breaker |= board::Cells{1} << answer;
    start.breakerToMove = false;
    return start;
}

// Runs the answers of `round` on `prover` until none is left or the race is over.
void work(std::unique_ptr<engine::Prover>& prover, const board::Position& start, Round& round,
          const PortfolioSettings& settings, Race& race) {
    for (int i = round.take(race.stop); i >= 0 && prover != nullptr; i = round.take(race.stop)) {
        engine::Limits limits;
        limits.deadline = settings.deadline;
        limits.memory = settings.memory;
        limits.progress = settings.progress;
        limits.callBudget = round.budget();
        limits.stop = &race.stop;
        const board::Position p = withAnswer(start, round.answer(i));
        engine::Outcome out;
        std::string error;
        bool ran = prover->run(p, limits, engine::Reuse::validEntries, out, error);
        std::int64_t calls = out.counters.calls;
        int runs = 1;
        if (ran && out.stopped == engine::Stop::memory && !out.breakerWins) {
            // The kept entries filled the budget: once more from a cleared prover.
            ran = prover->run(p, limits, engine::Reuse::none, out, error);
            calls += out.counters.calls;
            ++runs;
        }
        const std::lock_guard<std::mutex> hold(race.lock);
        race.result.runs += runs;
        race.result.calls += calls;
        if (!ran) {  // not a legal position: the answers were not empty cells
            race.timedout = true;
            race.stop = true;
        } else if (out.breakerWins) {
            if (!race.result.breakerWins) {
                race.result.breakerWins = true;
                race.result.answer = round.answer(i);
                race.result.winning = out;
                race.result.winner = std::move(prover);  // this worker is done
                race.stop = true;
            }
        } else if (out.finished()) {
            race.refuted[static_cast<std::size_t>(i)] = true;
        } else if (out.stopped == engine::Stop::deadline || out.stopped == engine::Stop::memory) {
            race.timedout = true;
            race.result.memoryBound =
                race.result.memoryBound || out.stopped == engine::Stop::memory;
            race.stop = true;
        }
    }
}

// The root of breakerSearch: no move when the terminal test decides it, else moveList.
template <int W, int KT, int CW>
std::vector<int> answersOf(const board::Geometry& g, const board::Position& p) {
    engine::Search<W, KT, CW> search(g);
    const engine::LineTables<W, CW>& t = search.tables;
    using CellSet = engine::CellSetOf<CW>;
    const CellSet maker = bits::resize<CellSet>(p.maker),
                  breaker = bits::resize<CellSet>(p.breaker);
    const engine::State<W, CW> s{t.boardMask & ~maker & ~breaker, t.linesAvoiding(breaker), maker,
                                 true};
    std::vector<int> out;
    if (search.terminalCheck(s, false, 0).node != engine::NODE_UNDECIDED) return out;
    for (const auto m : search.moveList(s)) out.push_back(m);
    return out;
}

}  // namespace

std::vector<int> breakerAnswers(const board::Geometry& g, const board::Position& start) {
    // The shapes of Prover::create.
    engine::Shape s;
    if (!engine::shapeFor(g, s)) return {};
#define PORTFOLIO_ANSWERS(W, KT, CW) \
    if (s.w == W && s.kt == KT && s.cw == CW) return answersOf<W, KT, CW>(g, start);
    ENGINE_FOR_EACH_SHAPE(PORTFOLIO_ANSWERS)
#undef PORTFOLIO_ANSWERS
    return {};
}

PortfolioResult racePortfolio(const board::Geometry& g, const board::Position& start,
                              const std::vector<int>& answers, const PortfolioSettings& settings) {
    const std::int64_t t0 = engine::monotonicNanos();
    Race race;
    race.result.answers = static_cast<int>(answers.size());
    const int threads = std::max(1, settings.threads);
    std::vector<std::unique_ptr<engine::Prover>> provers;
    for (int t = 0; t < threads; ++t) provers.push_back(engine::Prover::create(g));
    if (provers[0] == nullptr) {  // a board with more lines than the search holds
        race.result.timedout = true;
        return std::move(race.result);
    }

    if (answers.empty()) {
        // Decided without a move: the start's own search is the verdict.
        ++race.result.runs;
        engine::Limits limits;
        limits.deadline = settings.deadline;
        limits.memory = settings.memory;
        limits.progress = settings.progress;
        engine::Outcome& out = race.result.winning;
        std::string error;
        if (provers[0]->run(start, limits, engine::Reuse::none, out, error)) {
            race.result.calls = out.counters.calls;
            race.result.breakerWins = out.breakerWins;
            race.timedout = !out.finished();
            race.result.memoryBound = out.stopped == engine::Stop::memory;
            if (out.breakerWins) race.result.winner = std::move(provers[0]);
        } else {
            race.timedout = true;
        }
    }
    std::vector<int> pending = answers;
    std::int64_t budget = static_cast<std::int64_t>(std::max<std::uint64_t>(settings.budget, 1));
    while (!pending.empty() && !race.result.breakerWins && !race.timedout) {
        if (engine::monotonicNanos() > settings.deadline) {
            race.timedout = true;
            break;
        }
        ++race.result.rounds;
        race.refuted.assign(pending.size(), false);
        Round round(pending, budget);
        if (threads == 1) {
            work(provers[0], start, round, settings, race);
        } else {
            std::vector<std::thread> pool;
            const auto joinAll = [&pool] {
                for (std::thread& th : pool) th.join();
            };
            try {
                for (int t = 0; t < threads; ++t) {
                    pool.emplace_back([&, t] {
                        try {
                            work(provers[static_cast<std::size_t>(t)], start, round, settings,
                                 race);
                        } catch (const std::bad_alloc&) {
                            // An exception must not leave a thread; the caller gets it after
                            // the others have stopped.
                            const std::lock_guard<std::mutex> hold(race.lock);
                            race.outOfMemory = true;
                            race.stop = true;
                        }
                    });
                }
            } catch (...) {  // a thread could not be started: stop the others first
                race.stop = true;
                joinAll();
                throw;
            }
            joinAll();
            if (race.outOfMemory) throw std::bad_alloc();
        }
        std::vector<int> left;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (race.refuted[i]) {
                ++race.result.refuted;
            } else {
                left.push_back(pending[i]);
            }
        }
        pending = std::move(left);
        budget = budget > std::numeric_limits<std::int64_t>::max() / 2
                     ? std::numeric_limits<std::int64_t>::max()
                     : budget * 2;
    }
    race.result.timedout = race.timedout && !race.result.breakerWins;
    race.result.seconds = static_cast<double>(engine::monotonicNanos() - t0) / 1e9;
    return std::move(race.result);
}

}  // namespace prove
