// The store under the conditions a machine's jobs put it in: several processes inserting at
// once, a writer killed with SIGKILL in the middle of its inserts, a store that fills up,
// merging, and values that are not what the store wrote.
#include "store.h"

#include <gtest/gtest.h>
#include <lmdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "check.h"
#include "fixtures.h"
#include "symmetry.h"

namespace {

using store_test::makeBoard;
using store_test::syntheticProof;

// Maker on cell a, Breaker on cell b, Maker to move.
board::Position pair(int a, int b) {
    board::Position p;
    p.maker = bits::single<board::Cells>(a);
    p.breaker = bits::single<board::Cells>(b);
    return p;
}

store::Status insertSynthetic(store::Store& s, const board::Geometry& g, const board::Position& p,
                              int nodes, std::uint32_t seed, std::string& error) {
    const std::vector<std::uint8_t> proof = syntheticProof(g, p, nodes, seed);
    return s.insert(g, p, store::Winner::breaker, p.maker, seed, proof.data(), proof.size(), error);
}

// Each entry found for p decodes, its proof decompresses and names p as its start.
void expectReadsBack(const store::Store& s, const board::Geometry& g, const board::Position& p) {
    store::Found found;
    std::string error;
    ASSERT_EQ(s.lookup(g, p, found, error), 1) << board::positionText(g, p) << " " << error;
    std::vector<std::uint8_t> proof;
    ASSERT_TRUE(store::proofFor(found, proof, error)) << error;
    proof_format::ProofFile file;
    ASSERT_TRUE(proof_format::decodeProof(proof.data(), proof.size(), file, error)) << error;
    EXPECT_EQ(file.startMaker, p.maker);
    EXPECT_EQ(file.startBreaker, p.breaker);
}

TEST(Store, ProcessesInsertingAtOnceLoseNothing) {
    test_support::TempDir dir;
    const board::Geometry g = makeBoard(8, 8, 5);
    // Four writers over overlapping halves of the positions (a, b), a below 12.
    std::vector<board::Position> all;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < g.cells(); ++b)
            if (a != b) all.push_back(pair(a, b));
    const int writers = 4;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            store::Store s;
            std::string error;
            int bad = s.open(dir.path(), store::OpenOptions(), error) ? 0 : 1;
            for (std::size_t i = 0; i < all.size() && bad == 0; ++i) {
                if (i % writers != static_cast<std::size_t>(w) &&
                    i % writers != static_cast<std::size_t>((w + 1) % writers))
                    continue;
                const store::Status st = insertSynthetic(s, g, all[i], 4, 1, error);
                if (st != store::Status::inserted && st != store::Status::present) bad = 2;
            }
            _exit(bad);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    store::Store s;
    std::string error;
    ASSERT_TRUE(s.open(dir.path(), store::OpenOptions(), error)) << error;
    const Symmetry sym(g);
    std::set<std::vector<std::uint8_t>> keys;
    for (const board::Position& p : all) {
        keys.insert(store::encodeKey(g, sym.canonical(p).position));
        expectReadsBack(s, g, p);
    }
    store::Stats st;
    ASSERT_TRUE(s.stats(st, error)) << error;
    EXPECT_EQ(st.entries, keys.size());
}

TEST(Store, AWriterKilledMidInsertLeavesEveryCommittedEntry) {
    test_support::TempDir dir;
    const board::Geometry g = makeBoard(8, 8, 5);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        store::Store s;
        std::string error;
        if (!s.open(dir.path(), store::OpenOptions(), error)) _exit(1);
        // Inserts until killed, telling the parent of each commit.
        for (int i = 0;; i = (i + 1) % (64 * 63)) {
            const int a = i / 63, b = i % 63 < a ? i % 63 : i % 63 + 1;
            if (insertSynthetic(s, g, pair(a, b), 3000, static_cast<std::uint32_t>(i), error) ==
                    store::Status::inserted &&
                write(fds[1], &i, sizeof i) != sizeof i)
                _exit(1);
        }
    }
    close(fds[1]);
    std::vector<int> committed;
    int i = 0;
    while (committed.size() < 25 && read(fds[0], &i, sizeof i) == sizeof i) committed.push_back(i);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    while (read(fds[0], &i, sizeof i) == sizeof i) committed.push_back(i);
    close(fds[0]);
    ASSERT_GE(committed.size(), 25u);

    store::Store s;
    std::string error;
    ASSERT_TRUE(s.open(dir.path(), store::OpenOptions(), error)) << error;
    for (const int c : committed) {
        const int a = c / 63, b = c % 63 < a ? c % 63 : c % 63 + 1;
        expectReadsBack(s, g, pair(a, b));
    }
    // The dead writer's lock is not left held: the store takes new entries.
    board::Position fresh = pair(0, 1);
    fresh.maker |= bits::single<board::Cells>(2);
    fresh.breakerToMove = true;
    EXPECT_EQ(insertSynthetic(s, g, fresh, 3, 1, error), store::Status::inserted) << error;
    bool decoded = true;
    ASSERT_TRUE(s.iterate(
        [&](const std::uint8_t* k, std::size_t ks, const std::uint8_t* v, std::size_t vs) {
            board::Geometry kg;
            board::Position p;
            store::Entry e;
            std::string why;
            decoded = decoded && store::decodeKey(k, ks, kg, p, why) &&
                      store::decodeValue(kg, v, vs, e, why);
            return true;
        },
        error));
    EXPECT_TRUE(decoded);
}

TEST(Store, AFullStoreRefusesNewEntriesAndKeepsTheOld) {
    test_support::TempDir dir;
    const board::Geometry g = makeBoard(8, 8, 5);
    store::OpenOptions small;
    small.mapBytes = 1 << 18;
    std::vector<board::Position> inserted;
    store::Status last = store::Status::inserted;
    std::string error;
    {
        store::Store s;
        ASSERT_TRUE(s.open(dir.path(), small, error)) << error;
        // 88 KB a proof of random cells, about 30 KB compressed.
        // (Positions met before as an image are present, and skipped.)
        for (int a = 1; a < 40 && last != store::Status::full; ++a) {
            last = insertSynthetic(s, g, pair(0, a), 2000, static_cast<std::uint32_t>(a), error);
            if (last == store::Status::inserted) inserted.push_back(pair(0, a));
            ASSERT_NE(last, store::Status::failed) << error;
        }
        EXPECT_EQ(last, store::Status::full) << error;
        EXPECT_NE(error.find("MDB_MAP_FULL"), std::string::npos) << error;
        // A small entry still fits where a large one did not, or is refused the same way.
        const store::Status small = insertSynthetic(s, g, pair(1, 2), 1, 1, error);
        EXPECT_TRUE(small == store::Status::inserted || small == store::Status::full);
        if (small == store::Status::inserted) inserted.push_back(pair(1, 2));
    }
    ASSERT_GE(inserted.size(), 3u);
    store::Store s;
    ASSERT_TRUE(s.open(dir.path(), small, error)) << error;
    for (const board::Position& p : inserted) expectReadsBack(s, g, p);
    store::Stats st;
    ASSERT_TRUE(s.stats(st, error));
    EXPECT_EQ(st.entries, inserted.size());
    EXPECT_LE(st.fileBytes, small.mapBytes);
}

TEST(Store, MergeAddsWhatIsMissingAndKeepsTheFirstWriters) {
    const int A_CELLS[] = {1, 2, 3, 4, 5, 6, 8, 9, 10};
    const int B_CELLS[] = {6, 7, 8, 9, 10, 11, 12, 13};
    test_support::TempDir a, b;
    const board::Geometry g = makeBoard(7, 7, 5);
    std::string error;
    {
        store::Store sa, sb;
        ASSERT_TRUE(sa.open(a.path(), store::OpenOptions(), error)) << error;
        ASSERT_TRUE(sb.open(b.path(), store::OpenOptions(), error)) << error;
        // a2 (cell 7) is b1 (cell 1) mirrored in the main diagonal, which keeps a1: b's
        // entry for Maker a1, Breaker a2 is a's for Maker a1, Breaker b1.
        for (const int x : A_CELLS)
            ASSERT_EQ(insertSynthetic(sa, g, pair(0, x), 3, 1, error), store::Status::inserted);
        for (const int x : B_CELLS)
            ASSERT_EQ(insertSynthetic(sb, g, pair(0, x), 3, 2, error), store::Status::inserted);
        std::uint64_t added = 0, kept = 0, bad = 0;
        ASSERT_EQ(sa.merge(sb, added, kept, bad, error), store::Status::inserted) << error;
        EXPECT_EQ(added, 3u);
        EXPECT_EQ(kept, 5u);
        EXPECT_EQ(bad, 0u);
    }
    store::Store s;
    ASSERT_TRUE(s.open(a.path(), store::OpenOptions(), error));
    for (const int x : B_CELLS) {
        store::Found found;
        ASSERT_EQ(s.lookup(g, pair(0, x), found, error), 1);
        EXPECT_EQ(found.entry.calls, x == 7 || x < 11 ? 1u : 2u) << x;
        expectReadsBack(s, g, pair(0, x));
    }
    store::Stats st;
    ASSERT_TRUE(s.stats(st, error));
    EXPECT_EQ(st.entries, 12u);
}

// A reference names a proof file outside the store; the proof handed out is read from it,
// carried to the position asked for and accepted by the checker, and a file that no longer
// holds that proof is refused.
TEST(Store, AReferencedProofIsReadAndCarried) {
    test_support::TempDir dir;
    const board::Geometry g = makeBoard(7, 7, 5);
    const std::string path = dir.file("d4c4.proof");
    const std::vector<std::uint8_t> proof =
        store_test::provedProof({"--cell", "24", "--answer", "23"}, path);
    store::Store s;
    std::string error;
    ASSERT_TRUE(s.open(dir.file("store"), store::OpenOptions(), error)) << error;
    ASSERT_EQ(s.insertReference(g, pair(24, 23), store::Winner::breaker, 0, 7, path, error),
              store::Status::inserted);
    for (const int breaker : {17, 23, 25, 31}) {
        SCOPED_TRACE(breaker);
        store::Found found;
        ASSERT_EQ(s.lookup(g, pair(24, breaker), found, error), 1) << error;
        EXPECT_EQ(found.entry.holding, store::ProofHolding::reference);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(store::proofFor(found, out, error)) << error;
        EXPECT_EQ(checkProof(out.data(), out.size()).verdict, Verdict::valid);
        proof_format::ProofFile file;
        ASSERT_TRUE(proof_format::decodeProof(out.data(), out.size(), file, error));
        EXPECT_EQ(file.startBreaker, pair(24, breaker).breaker);
    }
    store_test::provedProof({"--cell", "24", "--answer", "16"}, path);
    store::Found found;
    ASSERT_EQ(s.lookup(g, pair(24, 25), found, error), 1) << error;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(store::proofFor(found, out, error));
    EXPECT_NE(error.find("not of the position"), std::string::npos) << error;
}

// Values that are not what the store wrote: each is refused by the decoder with a reason,
// and a stored one makes lookup fail rather than hand it out.
TEST(Store, HostileValuesAreRefused) {
    const board::Geometry g = makeBoard(7, 7, 5);
    const board::Position p = pair(24, 17);
    const std::vector<std::uint8_t> proof = syntheticProof(g, p, 5, 3);
    store::Entry e;
    e.zone = p.maker;
    e.proofBytes = proof.size();
    std::string error;
    ASSERT_TRUE(store::compressProof(proof.data(), proof.size(), 3, e.payload, error));
    const std::vector<std::uint8_t> good = store::encodeValue(g, e);
    // Re-seals a value's checksum after a change, so that the check behind it is reached.
    auto sealed = [](std::vector<std::uint8_t> v) {
        const std::uint64_t h =
            proof_format::fnv1a(proof_format::FNV_OFFSET, v.data(), v.size() - 8);
        for (int i = 0; i < 8; ++i) v[v.size() - 8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
        return v;
    };
    auto with = [&](std::size_t at, std::uint8_t byte) {
        std::vector<std::uint8_t> v = good;
        v[at] = byte;
        return sealed(v);
    };
    const std::size_t zoneAt = 12, sizeAt = 20, lengthAt = 28;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> value;
        const char* reason;
    };
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 10);
    std::vector<std::uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 4;
    std::vector<std::uint8_t> shorter = good;
    shorter.erase(shorter.begin() + 40);
    const Case cases[] = {
        {"cut short", cut, "bytes, below"},
        {"a flipped bit", flipped, "checksum"},
        {"another version", with(0, 2), "value version"},
        {"an unknown winner", with(1, 2), "out of range"},
        {"an unknown holding", with(2, 7), "out of range"},
        {"a zone cell off the board", with(zoneAt + 6, 0x80), "off the board"},
        {"a payload shorter than stated", sealed(shorter), "payload of"},
        {"a proof size of 0",
         [&] {
             std::vector<std::uint8_t> v = good;
             for (int i = 0; i < 8; ++i) v[sizeAt + i] = 0;
             return sealed(v);
         }(),
         "a proof of 0"},
        {"a huge proof size", with(sizeAt + 7, 1), "a proof of"},
        {"a reference with symmetry 9",
         [&] {
             std::vector<std::uint8_t> v = good;
             v[2] = 1;
             for (int i = 0; i < 8; ++i) v[sizeAt + i] = 0;
             v[lengthAt + 4] = 9;
             return sealed(v);
         }(),
         "symmetry 9"},
    };
    for (const Case& c : cases) {
        store::Entry out;
        EXPECT_FALSE(store::decodeValue(g, c.value.data(), c.value.size(), out, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // A frame whose stated size disagrees with the entry's, and a frame cut short.
    store::Entry lying = e;
    lying.proofBytes = proof.size() + 1;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(store::decompressProof(lying, out, error));
    store::Entry cutFrame = e;
    cutFrame.payload.pop_back();
    EXPECT_FALSE(store::decompressProof(cutFrame, out, error));

    // Stored behind the store's back, a damaged value is a failed lookup, not an entry.
    test_support::TempDir dir;
    {
        store::Store s;
        ASSERT_TRUE(s.open(dir.path(), store::OpenOptions(), error)) << error;
    }
    MDB_env* env = nullptr;
    MDB_txn* txn = nullptr;
    MDB_dbi dbi = 0;
    ASSERT_EQ(mdb_env_create(&env), 0);
    ASSERT_EQ(mdb_env_open(env, dir.path().c_str(), 0, 0666), 0);
    ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
    ASSERT_EQ(mdb_dbi_open(txn, nullptr, 0, &dbi), 0);
    std::vector<std::uint8_t> key = store::encodeKey(g, Symmetry(g).canonical(p).position);
    MDB_val k{key.size(), key.data()}, v{flipped.size(), flipped.data()};
    ASSERT_EQ(mdb_put(txn, dbi, &k, &v, 0), 0);
    // An intact value whose proof is of another position (Breaker on c3, not d3).
    const board::Position other = pair(24, 16);
    std::vector<std::uint8_t> otherKey = store::encodeKey(g, Symmetry(g).canonical(other).position);
    std::vector<std::uint8_t> misplaced = good;
    MDB_val ok{otherKey.size(), otherKey.data()}, ov{misplaced.size(), misplaced.data()};
    ASSERT_EQ(mdb_put(txn, dbi, &ok, &ov, 0), 0);
    ASSERT_EQ(mdb_txn_commit(txn), 0);
    mdb_env_close(env);
    store::Store s;
    ASSERT_TRUE(s.open(dir.path(), store::OpenOptions(), error)) << error;
    store::Found found;
    EXPECT_EQ(s.lookup(g, p, found, error), -1);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    ASSERT_EQ(s.lookup(g, other, found, error), 1) << error;
    std::vector<std::uint8_t> handed;
    EXPECT_FALSE(store::proofFor(found, handed, error));
    EXPECT_NE(error.find("not of the position"), std::string::npos) << error;
    // Merged elsewhere, the damaged value is skipped and counted; the intact one is copied
    // (its bytes are what a store wrote; its proof is refused when handed out, as here).
    {
        test_support::TempDir elsewhere;
        store::Store dest;
        ASSERT_TRUE(dest.open(elsewhere.path(), store::OpenOptions(), error)) << error;
        std::uint64_t added = 0, kept = 0, bad = 0;
        EXPECT_EQ(dest.merge(s, added, kept, bad, error), store::Status::inserted) << error;
        EXPECT_EQ(added, 1u);
        EXPECT_EQ(bad, 1u);
    }
    // A proof whose start is not the position is refused, and so is one of another board.
    EXPECT_EQ(
        s.insert(g, pair(24, 16), store::Winner::breaker, 0, 0, proof.data(), proof.size(), error),
        store::Status::refused);
    EXPECT_EQ(s.insert(g, p, store::Winner::maker, 0, 0, proof.data(), proof.size(), error),
              store::Status::refused);
    // A good proof of the damaged entry's position replaces it; the intact entry of another
    // position stays the first writer's.
    EXPECT_EQ(s.insert(g, p, store::Winner::breaker, 0, 0, proof.data(), proof.size(), error),
              store::Status::inserted)
        << error;
    ASSERT_EQ(s.lookup(g, p, found, error), 1) << error;
    EXPECT_TRUE(store::proofFor(found, handed, error)) << error;
    EXPECT_EQ(s.insertRaw(otherKey, good, error), store::Status::present) << error;
}

}  // namespace
