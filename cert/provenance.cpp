/*
 * Builds provenance text and splices it into a proof file while the file streams past. commandLine
 * quotes arguments for a shell, and provenanceText makes a text valid UTF-8 of bounded length.
 * ProvenanceSink takes the file through write(), which holds bytes back until the version and the
 * flags byte have arrived; forward() patches that byte and keeps two running sums, one of the file
 * as it came and one as it leaves. finish() belongs after the last write: it compares the first
 * sum with the file's own checksum, then writes the block and the second sum.
 */
#include "provenance.h"

#include <algorithm>
#include <cstring>

#include "format.h"

namespace cert {

namespace pf = proof_format;

namespace {

// The length of the well-formed UTF-8 character at p (n bytes left), or 0.
std::size_t charLength(const unsigned char* p, std::size_t n) {
    // n must be at least 1, as p[0] is read unchecked; both callers loop only while bytes are
    // left. A NUL counts as a character of length 1, so provenanceText tests for it separately.
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned lo = 0x80, hi = 0xbf;  // the second byte's range
    // The leads 0xc0 and 0xc1 could only begin overlong forms, so this range starts at 0xc2. For
    // c3 a9 the length is 2 and a9 lies in 80..bf, so 2 is returned.
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0) lo = 0xa0;  // no overlong form
        if (c == 0xed) hi = 0x9f;  // no surrogate
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0) lo = 0x90;  // no overlong form
        if (c == 0xf4) hi = 0x8f;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first, so p[1] is not read past the end.
    if (n < len || p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (p[i] < 0x80 || p[i] > 0xbf) return 0;
    }
    return len;
}

bool plainArgument(const std::string& a) {
    // An empty argument has to be quoted as '', or it would vanish between the spaces.
    if (a.empty()) return false;
    for (const char c : a) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr("_-+./:=,@%", c) != nullptr;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool validUtf8(const char* p, std::size_t n) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = charLength(u + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string provenanceText(const std::string& text) {
    std::string out;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = charLength(u + i, text.size() - i);
        const bool bad = len == 0 || u[i] == 0;
        if (len == 0) len = 1;
        const std::size_t grow = bad ? 1 : len;
        if (out.size() + grow > pf::MAX_PROVENANCE_BYTES) break;
        if (bad) {
            out += '?';
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

std::string commandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i] != nullptr ? argv[i] : "";
        if (i == 0) {
            const std::size_t slash = a.rfind('/');
            // A path ending in a slash has no last component and stays whole.
            if (slash != std::string::npos && slash + 1 < a.size()) a.erase(0, slash + 1);
        }
        if (i > 0) line += ' ';
        if (plainArgument(a)) {
            line += a;
            continue;
        }
        line += '\'';
        for (const char c : a) {
            // A quote cannot be escaped inside single quotes, so the string is closed, \' added
            // and a new one opened: it's becomes 'it'\''s'.
            if (c == '\'') {
                line += "'\\''";
            } else {
                line += c;
            }
        }
        line += '\'';
    }
    return line;
}

std::string firstLine(const std::string& text) {
    // Without a newline find() gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

ProvenanceSink::ProvenanceSink(ByteSink& inner, const std::string& text)
    : inner_(inner),
      text_(provenanceText(text)),
      oldSum_(pf::FNV_OFFSET),
      newSum_(pf::FNV_OFFSET) {}

bool ProvenanceSink::write(const std::uint8_t* p, std::size_t n) {
    held_.append(reinterpret_cast<const char*>(p), n);
    seen_ += n;
    // Nothing has been forwarded yet, so held_ still begins at file offset 0, however small the
    // writes were.
    if (!decided_ && seen_ >= pf::HEADER_VERSION + 4) {
        decided_ = true;
        const auto* h = reinterpret_cast<const std::uint8_t*>(held_.data());
        const std::uint32_t version =
            static_cast<std::uint32_t>(pf::readLE(h + pf::HEADER_VERSION, 4));
        if (std::memcmp(h, pf::MAGIC, sizeof pf::MAGIC) != 0 ||
            (version != pf::VERSION_1 && version != pf::VERSION_2 && version != pf::VERSION_3)) {
            // The bytes still flow to inner_ and write() reports only its result; finish() is
            // where this failure comes out.
            broken_ = true;
            why_ = "the bytes written are not a proof file";
            passThrough_ = true;
        } else if (version == pf::VERSION_1) {
            passThrough_ = true;
        } else {
            flagsAt_ = version == pf::VERSION_2 ? pf::HEADER2_FLAGS : pf::HEADER3_FLAGS;
        }
    }
    // The flags byte is patched as it leaves, so it must have arrived; the last 8 bytes
    // (the checksum, if the file ends there) stay held.
    if (decided_ && (passThrough_ || seen_ > flagsAt_)) return forward(passThrough_ ? 0 : 8);
    return ok_;
}

bool ProvenanceSink::forward(std::size_t keep) {
    if (held_.size() <= keep) return ok_;
    const std::size_t n = held_.size() - keep;
    const std::size_t from = seen_ - held_.size();  // file offset of held_[0]
    // In chunks of a small buffer, so the bytes passed on are copied once more at most.
    std::uint8_t chunk[1 << 16];
    for (std::size_t at = 0; at < n; at += sizeof chunk) {
        const std::size_t m = std::min(sizeof chunk, n - at);
        std::memcpy(chunk, held_.data() + at, m);
        // The old sum is taken before the flags byte changes and the new one after, so the order
        // of these steps matters. Each byte leaves once, so the flag is patched once.
        oldSum_ = pf::fnv1a(oldSum_, chunk, m);
        const std::size_t offset = from + at;
        if (!passThrough_ && flagsAt_ >= offset && flagsAt_ < offset + m) {
            std::uint8_t& flags = chunk[flagsAt_ - offset];
            if (flags & pf::FLAG_PROVENANCE) {
                broken_ = true;
                why_ = "the file has a provenance block already";
            }
            flags = static_cast<std::uint8_t>(flags | pf::FLAG_PROVENANCE);
        }
        newSum_ = pf::fnv1a(newSum_, chunk, m);
        if (ok_) ok_ = inner_.write(chunk, m);
    }
    held_.erase(0, n);
    return ok_;
}

bool ProvenanceSink::finish(std::string& error) {
    if (!decided_ || (!passThrough_ && (seen_ <= flagsAt_ || held_.size() != 8))) {
        broken_ = true;
        if (why_.empty()) why_ = "the proof file written is cut short";
    }
    if (broken_) {
        error = why_;
        return false;
    }
    if (passThrough_) {
        if (forward(0)) return true;
        error = "write failed";
        return false;
    }
    const auto* sum = reinterpret_cast<const std::uint8_t*>(held_.data());
    // Nearly the whole file has reached inner_ by now, so a caller must discard the output when
    // finish() fails.
    if (pf::readLE(sum, 8) != oldSum_) {
        error = "the proof file written has a wrong checksum";
        return false;
    }
    std::string tail;
    const std::uint32_t length = static_cast<std::uint32_t>(text_.size());
    // Little-endian: a length of 300 goes out as 2c 01 00 00. The new sum covers this length and
    // the text, but not itself.
    for (int i = 0; i < 4; ++i) tail += static_cast<char>(length >> (8 * i));
    tail += text_;
    newSum_ = pf::fnv1a(newSum_, reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
    for (int i = 0; i < 8; ++i) tail += static_cast<char>(newSum_ >> (8 * i));
    held_.clear();
    if (ok_) ok_ = inner_.write(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
    if (!ok_) {
        error = "write failed";
        return false;
    }
    // The new checksum takes the old one's place, so only the block makes the file longer.
    added_ = pf::PROVENANCE_LENGTH_BYTES + text_.size();
    return true;
}

}  // namespace cert
