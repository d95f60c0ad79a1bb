// Stored passwords: Argon2id hashes in PHC string form, never the password itself.
//
// hash_password writes $argon2id$v=19$m=19456,t=2,p=1$<22 salt characters>$<43 hash characters>
// (97 characters): a fresh 16-byte salt from the system's random source for every call, 19,456 KiB
// of memory, 2 passes, 1 lane, 32 bytes of output, no secret and no associated data.
//
// verify_password checks a password against a stored text by the text's own settings (argon2d,
// argon2i or argon2id; version 16 or 19; m, t, p, keyid and data), so texts written with other
// settings stay valid. Settings beyond our caps are refused without hashing: a stored text cannot
// make a check take gigabytes of memory or hours of work; such a text does not verify.
//
// Neither function touches the database; both may run on any thread. No password ever appears in
// an error text.
#pragma once

#include <cstdint>
#include <string>

namespace varqesh {

// The most a stored text may ask of one check.
inline constexpr uint32_t kMaxVerifyMemoryKib = 65536;  // 64 MiB
inline constexpr uint32_t kMaxVerifyPasses = 10;
inline constexpr uint32_t kMaxVerifyLanes = 8;

// The stored text for `password`, hashed exactly as given. Throws AppError with Argon2's message
// when the computation fails, or when the random source gives no salt (then nothing is made).
std::string hash_password(const std::string& password);

// True when `password` (exactly as given) matches `stored`, false when it does not or when the
// stored settings cannot be computed (unknown algorithm, version or parameter, values Argon2
// refuses or beyond the caps, no salt or no hash). Throws AppError with the parser's text when
// `stored` is no PHC string (phc_string.h). The outputs are compared in constant time.
bool verify_password(const std::string& password, const std::string& stored);

}  // namespace varqesh
