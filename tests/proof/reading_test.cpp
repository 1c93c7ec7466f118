// mbcheck reading what it is given, run as a user runs it: whatever the path names (a
// device without end, a directory, a FIFO with or without a writer, a pipe, a file whose
// header claims more than it holds), it ends with its JSON line and the status of its
// verdict, with bounded memory. The stream limit itself is checked in process on a pipe
// with a small limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "proof_builder.h"
#include "reader.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

using namespace proof_test;
using test_support::ProgramRun;
using test_support::TempDir;
using test_support::writeFile;

namespace {

#if TEST_SUPPORT_ADDRESS_SANITIZER
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

ProgramRun mbcheck(const std::string& path, test_support::RunSettings settings = {}) {
    settings.stdinFromNull = settings.stdinFromNull || !settings.inChild;
    return test_support::runProgram(MBCHECK_BIN, {path}, settings);
}

std::string unreadable(const std::string& rule, const std::string& detail) {
    return "{\"valid\":false,\"unreadable\":true,\"nodes\":0,\"rule\":\"" + rule +
           "\",\"detail\":\"" + detail + "\"}\n";
}

// A small valid version 2 proof (4x4, lines of four, Maker on a1, Breaker to move).
Bytes smallProof() {
    const TestBoard b(4, 4, 4);
    ProofBuilder builder(b);
    const auto p = builder.prove(bit(0), 0, true);
    EXPECT_TRUE(p);
    return p ? encode(*p) : Bytes();
}

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

const char SMALL_VALID_PREFIX[] = "{\"valid\":true,\"nodes\":";
const char SMALL_START[] =
    ",\"f\":-1,\"g\":-1,\"board\":\"4x4\",\"k\":4,\"position\":\"maker=a1 breaker= "
    "tomove=breaker\",\"winner\":\"breaker\"}\n";

}  // namespace

TEST(ProofReading, WhateverThePathNamesEndsWithTheJsonLine) {
    const TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    struct Case {
        std::string path, out, err;
    };
    const Case cases[] = {
        {"/dev/zero", unreadable("magic", "not a proof file: the magic text is missing"),
         "mbcheck: /dev/zero: unreadable (magic): not a proof file: the magic text is missing\n"},
        {dir.path(), unreadable("file", "cannot read: Is a directory"),
         "mbcheck: " + dir.path() + ": cannot read: Is a directory\n"},
        {dir.file("absent"), unreadable("file", "cannot open: No such file or directory"),
         "mbcheck: " + dir.file("absent") + ": cannot open: No such file or directory\n"},
        {fifo, unreadable("file", "no writer sent anything to the FIFO within 3000 ms"),
         "mbcheck: " + fifo + ": no writer sent anything to the FIFO within 3000 ms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramRun r = mbcheck(c.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A proof handed over a FIFO (its writer waiting to open it) or a pipe reads as from a
// file; so does one whose writer opens the FIFO only after mbcheck did.
TEST(ProofReading, StreamsCarryAProof) {
    const TempDir dir;
    const Bytes proof = smallProof();
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string nodes = std::to_string(decode(proof).nodes.size());
    const std::string valid = SMALL_VALID_PREFIX + nodes + SMALL_START;
    for (const int delayMs : {0, 300}) {
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, proof.data(), proof.size()), static_cast<ssize_t>(proof.size()));
            ::close(fd);
        });
        const ProgramRun r = mbcheck(fifo);
        writer.join();
        EXPECT_EQ(r.out, valid) << delayMs;
        EXPECT_EQ(r.status, 0);
    }
    // Standard input a pipe, fed by a child of the checked program's own child.
    test_support::RunSettings settings;
    settings.inChild = [&proof] {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        if (::fork() == 0) {
            ::close(fds[0]);
            const bool ok =
                ::write(fds[1], proof.data(), proof.size()) == static_cast<ssize_t>(proof.size());
            ::_exit(ok ? 0 : 1);
        }
        ::close(fds[1]);
        return ::dup2(fds[0], 0) == 0;
    };
    const ProgramRun piped = mbcheck("/dev/stdin", settings);
    EXPECT_EQ(piped.out, valid);
    EXPECT_EQ(piped.status, 0);
}

// A header that claims four thousand million nodes in a file of 110 bytes fails at
// once, without memory for them (in the build without sanitizers, under an address
// space of 64 MiB).
TEST(ProofReading, AHeaderClaimingHugeCountsFailsFast) {
    const TempDir dir;
    const TestBoard b(1, 4, 3);
    PFile p;
    p.version = 2;
    p.rows = 1, p.cols = 4, p.k = 3;
    p.f = p.g = -1;
    p.startFlags = 1;
    PNode n;
    n.kind = PAIRING;
    n.flags = 1;
    n.free = b.cells;
    n.live = b.all();
    n.zone = bit(1) | bit(2);
    n.blocks = {{1, 2}};
    p.nodes = {n};
    Bytes bytes = encode(p);
    const std::string good = dir.file("good"), huge = dir.file("huge"), far = dir.file("far");
    writeFile(good, text(bytes));
    for (int i = 20; i < 24; ++i) bytes[static_cast<std::size_t>(i)] = 0xf0;
    reseal(bytes);
    writeFile(huge, text(bytes));
    bytes = encode(p);
    for (int i = 24; i < 28; ++i) bytes[static_cast<std::size_t>(i)] = 0xff;
    reseal(bytes);
    writeFile(far, text(bytes));

    test_support::RunSettings limited;
    if (!SANITIZED) limited.addressLimit = 64ul << 20;
    const std::string board =
        ",\"f\":-1,\"g\":-1,\"board\":\"1x4\",\"k\":3,\"position\":"
        "\"maker= breaker= tomove=breaker\",\"winner\":\"breaker\"";
    const ProgramRun ok = mbcheck(good, limited);
    EXPECT_EQ(ok.out, "{\"valid\":true,\"nodes\":1" + board + "}\n");
    const ProgramRun r = mbcheck(huge, limited);
    EXPECT_EQ(r.out, "{\"valid\":false,\"unreadable\":true,\"nodes\":0" + board +
                         ",\"rule\":\"header\",\"detail\":\"node count 4042322160 does not "
                         "fit the file's 110 bytes\"}\n");
    EXPECT_EQ(r.status, 2);
    const ProgramRun root = mbcheck(far, limited);
    EXPECT_EQ(root.out, "{\"valid\":false,\"unreadable\":true,\"nodes\":0" + board +
                            ",\"rule\":\"index\",\"detail\":\"root index 4294967295 out of "
                            "range (1 nodes)\"}\n");
    EXPECT_EQ(root.status, 2);
}

// A stream without end is refused once past the limit, holding no more than about twice
// the limit; one that stops at the limit is read whole.
TEST(ProofReading, AStreamIsRefusedPastItsLimit) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t limit = 1 << 20;
    for (const bool endless : {true, false}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            std::vector<std::uint8_t> chunk(4096, 0);
            std::copy(std::begin(proof_format::MAGIC), std::end(proof_format::MAGIC),
                      chunk.begin());
            std::size_t sent = 0;
            while (endless || sent < limit) {
                const ssize_t n = ::write(fds[1], chunk.data(), chunk.size());
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
                chunk.assign(chunk.size(), 0);
            }
            ::close(fds[1]);
        });
        std::vector<std::uint8_t> bytes;
        std::string error;
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        const bool ok = proof_format::readProofBytes(path.c_str(), bytes, error, {limit, 1000});
        ::close(fds[0]);
        writer.join();
        if (endless) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error,
                      "the stream runs past 1048576 bytes, the most read from anything "
                      "but a regular file");
            EXPECT_TRUE(bytes.empty());
        } else {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(bytes.size(), limit);
            EXPECT_LE(bytes.capacity(), 2 * limit);
        }
    }
}

// What mbcheck reads from a stream is copied into an unlinked file and mapped, so a stream
// has no length limit: a pipe of several chunks (and past the stream limit of
// readProofBytes given here) arrives byte for byte; one without the magic text is not
// copied past its first 8 bytes; a spool directory that cannot hold the copy is a reason.
TEST(ProofReading, MappedStreamsHaveNoLengthLimit) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t length = (3 << 20) + 5;
    for (const bool magic : {true, false}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<std::uint8_t> sent(length);
        for (std::size_t i = 0; i < length; ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + 1);
        if (magic)
            std::copy(std::begin(proof_format::MAGIC), std::end(proof_format::MAGIC), sent.begin());
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < sent.size()) {
                const ssize_t n = ::write(fds[1], sent.data() + done, sent.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fds[1]);
        });
        proof_format::MappedProof m;
        std::string error;
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        EXPECT_TRUE(m.open(path.c_str(), error, {1 << 20, 1000})) << error;
        ::close(fds[0]);
        writer.join();
        if (magic) {
            ASSERT_EQ(m.size(), length);
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), m.data()));
        } else {
            EXPECT_EQ(m.size(), 8u);
        }
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], proof_format::MAGIC, 8), 8);
    ::close(fds[1]);
    proof_format::MappedProof m;
    std::string error;
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    EXPECT_FALSE(m.open(path.c_str(), error, {}, "/nonexistent-spool"));
    ::close(fds[0]);
    EXPECT_EQ(error.rfind("cannot copy the stream: cannot create a file in /nonexistent-spool", 0),
              0u)
        << error;
}
