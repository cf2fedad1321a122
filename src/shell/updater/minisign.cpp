/*
 * Reads minisign public keys and signatures and checks data against them with libsodium. Parsing
 * splits the text into lines, decodes the base64 ones and cuts the bytes at fixed positions, while
 * verification takes the parsed values and either the raw data or its hash. A file and a block of
 * memory differ only in how that message is built; both end in the same check of key id, data
 * signature and comment signature. The trusted comment may be relied on only after that check has
 * succeeded.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace colvane {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The space at the end belongs to the prefix: the signed comment starts right after it, and one
// byte more or less would break the signature.
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    // sodium_init answers 1 when the library was already started, so only negative values are
    // failures. The static runs it once, also when several threads arrive together.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A line without its carriage return, if any: the trusted comment is signed as it stands, so
// nothing else is taken off.
std::string trim(std::string_view s) {
    if (s.ends_with('\r')) s.remove_suffix(1);
    return std::string(s);
}

Result<std::vector<unsigned char>> from_base64(std::string_view text) {
    // Base64 decodes to fewer bytes than it has characters, so the text's own length is always
    // enough room.
    std::vector<unsigned char> bytes(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, libsodium stops at the first foreign character and still
    // reports success; comparing that pointer with the end of the text refuses trailing
    // characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return fail("not base64");
    }
    bytes.resize(length);
    return bytes;
}

// The lines of a key or signature file, given as its text or as the base64 of its text.
std::vector<std::string> file_lines(std::string_view text) {
    std::string plain(text);
    // Text without the comment prefix is taken as the base64 of the whole file. Its final line
    // ends come off first because from_base64 accepts none, and text that cannot be decoded gives
    // no lines, which both parsers refuse by their line count.
    if (!text.starts_with(untrusted_prefix)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        auto decoded = from_base64(text);
        if (!decoded) return {};
        plain.assign(decoded->begin(), decoded->end());
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < plain.size();) {
        auto end = plain.find('\n', start);
        if (end == std::string::npos) end = plain.size();
        lines.push_back(trim(std::string_view(plain).substr(start, end - start)));
        // Without a final newline `end` is the text's size, so the start moves past it and the
        // loop ends. Empty lines in the middle are kept and so upset the line count.
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The id is stored with its lowest byte first, so the loop starts at the last byte: 34 12 followed
// by six zero bytes gives 0x1234.
std::uint64_t read_key_id(const unsigned char* bytes) {
    std::uint64_t id = 0;
    for (int i = 7; i >= 0; --i) id = (id << 8) | bytes[i];
    return id;
}

}  // namespace

std::string key_id_text(std::uint64_t key_id) {
    // Sixteen hex digits and the closing zero; leading zeros are printed, so ids always have the
    // same width.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(key_id));
    return text;
}

Result<MinisignKey> parse_minisign_key(std::string_view text) {
    const auto malformed = [] { return fail("the update public key is not a minisign public key"); };
    auto lines = file_lines(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return malformed();
    auto bytes = from_base64(lines[1]);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key. The size
    // test comes first so that the index reads and the copy below stay in range.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return malformed();
    MinisignKey key;
    key.key_id = read_key_id(bytes->data() + 2);
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text, std::string_view subject) {
    const auto malformed = [subject] {
        return fail("the " + std::string(subject) + "'s signature is not a minisign signature");
    };
    auto lines = file_lines(text);
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature. The count is tested before any line is indexed.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return malformed();
    }
    auto signature_bytes = from_base64(lines[1]);
    auto global_bytes = from_base64(lines[3]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
    // signature is the bare 64 bytes.
    if (!signature_bytes || signature_bytes->size() != 74 || !global_bytes || global_bytes->size() != 64) {
        return malformed();
    }
    const auto& s = *signature_bytes;
    MinisignSignature signature;
    if (s[0] != 'E' || (s[1] != 'd' && s[1] != 'D')) {
        return fail("the " + std::string(subject) + "'s signature uses an unknown algorithm");
    }
    // "ED" marks a signature over the BLAKE2b-512 hash of the data, "Ed" one over the data itself.
    signature.prehashed = s[1] == 'D';
    signature.key_id = read_key_id(s.data() + 2);
    std::copy(s.begin() + 10, s.end(), signature.signature.begin());
    // Kept without its prefix, since the global signature covers only the text after it.
    signature.trusted_comment = lines[2].substr(trusted_prefix.size());
    std::copy(global_bytes->begin(), global_bytes->end(), signature.global_signature.begin());
    return signature;
}

namespace {

// The key check and both signature checks, over `message`: the signed bytes themselves, or their
// BLAKE2b-512 hash for a prehashed signature.
Result<void> verify_message(const std::vector<unsigned char>& message, const MinisignSignature& signature,
                            const MinisignKey& key, std::string_view subject) {
    const std::string the = "the " + std::string(subject);
    // The id is only a label that anyone can write; comparing it first gives a clearer message
    // than a failed signature would. The proof is in the two checks below.
    if (signature.key_id != key.key_id) {
        return fail(the + " is signed with key " + key_id_text(signature.key_id) + ", not the trusted key " +
                    key_id_text(key.key_id));
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
        return fail(the + "'s signature does not verify");
    }
    // The global signature covers the 64 signature bytes followed by the comment, so a 40-byte
    // comment makes a 104-byte message. This ties the comment to this one signature: it cannot be
    // swapped for the comment of another.
    std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
        return fail(the + " signature's trusted comment does not verify");
    }
    return {};
}

}  // namespace

Result<void> verify_minisign(const std::filesystem::path& file, const MinisignSignature& signature,
                             const MinisignKey& key) {
    if (!sodium_ready()) return fail("the signature checker could not start");
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read the downloaded update");
    std::vector<unsigned char> message;
    if (signature.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        std::vector<char> piece(1 << 16);
        // The last read usually comes up short and fails, yet its bytes count, hence the gcount
        // test. A file of 100,000 bytes is hashed as 65,536 and then 34,464, and the next read
        // gives 0 and ends the loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                      static_cast<unsigned long long>(in.gcount()));
        }
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, message.data(), message.size());
    } else {
        // Without prehashing the signature needs the message in one piece, so the whole file is
        // held in memory.
        message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A read error ends the loop above just as the end of the file does; this test tells the two
    // apart before a partial hash is checked.
    if (in.bad()) return fail("cannot read the downloaded update");
    return verify_message(message, signature, key, "update");
}

Result<void> verify_minisign_bytes(std::string_view data, const MinisignSignature& signature, const MinisignKey& key,
                                   std::string_view subject) {
    if (!sodium_ready()) return fail("the signature checker could not start");
    std::vector<unsigned char> message;
    // The hash has no key and the full 64 bytes, as in verify_minisign, so the same bytes give the
    // same message by either way.
    if (signature.prehashed) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
    } else {
        message.assign(data.begin(), data.end());
    }
    return verify_message(message, signature, key, subject);
}

}  // namespace colvane
