#pragma once
// minisign signatures, checked with libsodium.
//
// A public key file is two lines: "untrusted comment: ..." and the base64 of "Ed", an 8-byte key
// ID and the 32-byte Ed25519 key. A signature file is four lines: an untrusted comment; the base64
// of the algorithm ("Ed": the file itself is signed; "ED": its 64-byte BLAKE2b hash is signed),
// the key ID and the 64-byte signature; "trusted comment: TEXT"; and the base64 of the global
// signature over the signature bytes followed by TEXT, which makes the trusted comment tamper-proof.
//
// The updater's configured key and a release manifest's `signature` are the base64 of the whole
// key file and signature file; the plain file text is accepted as well.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

struct MinisignKey {
    std::uint64_t key_id = 0;
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
    std::uint64_t key_id = 0;
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

Result<MinisignKey> parse_minisign_key(std::string_view text);
// `subject` names what is signed in the errors: "update" (the package) or "update feed".
Result<MinisignSignature> parse_minisign_signature(std::string_view text, std::string_view subject = "update");

// The key ID as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(std::uint64_t key_id);

// Verifies `file` against `signature` made with `key`: the key IDs match, the file's signature
// verifies, and so does the trusted comment's global signature. Files of the legacy algorithm are
// read into memory whole; prehashed ones are hashed in pieces.
Result<void> verify_minisign(const std::filesystem::path& file, const MinisignSignature& signature,
                             const MinisignKey& key);

// The same for bytes in memory (the update feed), naming `subject` in the errors.
Result<void> verify_minisign_bytes(std::string_view data, const MinisignSignature& signature, const MinisignKey& key,
                                   std::string_view subject);

}  // namespace colvane
