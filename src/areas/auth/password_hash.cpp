// Argon2 through libargon2's low-level context call, random salts from OpenSSL, and the constant-
// time comparison of outputs.
#include "areas/auth/password_hash.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <optional>

#include "areas/auth/phc_string.h"
#include "util/error.h"

namespace varqesh {

namespace {

constexpr uint32_t kMemoryKib = 19456;
constexpr uint32_t kPasses = 2;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kOutputBytes = 32;
constexpr size_t kMaxKeyIdBytes = 8;
constexpr size_t kMaxDataBytes = 32;

struct Settings {
  argon2_type type = Argon2_id;
  uint32_t version = ARGON2_VERSION_13;
  uint32_t memory_kib = kMemoryKib;
  uint32_t passes = kPasses;
  uint32_t lanes = kLanes;
  Bytes data;  // associated data
};

// Argon2 of the password with these settings into `out` (its size is the output length); gives
// libargon2's result code. One thread, whatever the lane count.
int compute(const Settings& s, const std::string& password, const Bytes& salt, Bytes& out) {
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<uint32_t>(out.size());
  ctx.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<uint32_t>(password.size());
  ctx.salt = const_cast<uint8_t*>(salt.data());
  ctx.saltlen = static_cast<uint32_t>(salt.size());
  ctx.ad = s.data.empty() ? nullptr : const_cast<uint8_t*>(s.data.data());
  ctx.adlen = static_cast<uint32_t>(s.data.size());
  ctx.t_cost = s.passes;
  ctx.m_cost = s.memory_kib;
  ctx.lanes = s.lanes;
  ctx.threads = 1;
  ctx.version = s.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  if (password.size() > UINT32_MAX) return ARGON2_PWD_TOO_LONG;
  return argon2_ctx(&ctx, s.type);
}

std::optional<uint32_t> decimal(const std::string& value) {
  try {
    return parse_phc_decimal(value);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

std::optional<Bytes> decode(const std::string& text, size_t max_size) {
  Bytes out;
  if (base64_unpadded_decode(text, max_size, out) != Base64Outcome::Ok) return std::nullopt;
  return out;
}

// The settings a parsed text asks for, or none when they are not ours to compute.
std::optional<Settings> settings_of(const PhcString& phc) {
  Settings s;
  if (phc.algorithm == "argon2d")
    s.type = Argon2_d;
  else if (phc.algorithm == "argon2i")
    s.type = Argon2_i;
  else if (phc.algorithm == "argon2id")
    s.type = Argon2_id;
  else
    return std::nullopt;

  if (phc.version) {
    if (*phc.version != ARGON2_VERSION_10 && *phc.version != ARGON2_VERSION_13) return std::nullopt;
    s.version = *phc.version;
  }
  for (const PhcParam& p : phc.params) {
    if (p.name == "m" || p.name == "t" || p.name == "p") {
      const std::optional<uint32_t> n = decimal(p.value);
      if (!n) return std::nullopt;
      (p.name == "m" ? s.memory_kib : p.name == "t" ? s.passes : s.lanes) = *n;
    } else if (p.name == "keyid") {
      // A key identifier names a secret key; it takes no part in the computation itself.
      if (!decode(p.value, kMaxKeyIdBytes)) return std::nullopt;
    } else if (p.name == "data") {
      std::optional<Bytes> data = decode(p.value, kMaxDataBytes);
      if (!data) return std::nullopt;
      s.data = std::move(*data);
    } else {
      return std::nullopt;
    }
  }
  if (s.memory_kib > kMaxVerifyMemoryKib || s.passes > kMaxVerifyPasses || s.lanes > kMaxVerifyLanes) {
    return std::nullopt;
  }
  return s;
}

// Equal length and equal bytes, looking at every byte whatever the first difference.
bool equal_in_constant_time(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string hash_password(const std::string& password) {
  Bytes salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    throw AppError("the system's random source gave no salt");
  }
  Bytes out(kOutputBytes);
  const int rc = compute(Settings{}, password, salt, out);
  if (rc != ARGON2_OK) throw AppError(argon2_error_message(rc));
  return "$argon2id$v=19$m=" + std::to_string(kMemoryKib) + ",t=" + std::to_string(kPasses) +
         ",p=" + std::to_string(kLanes) + "$" + base64_unpadded_encode(salt.data(), salt.size()) + "$" +
         base64_unpadded_encode(out.data(), out.size());
}

bool verify_password(const std::string& password, const std::string& stored) {
  const PhcString phc = parse_phc_string(stored);
  if (!phc.salt || !phc.hash) return false;
  const std::optional<Settings> settings = settings_of(phc);
  if (!settings) return false;
  // The salt field's characters were checked by the parser; as Base64 it must still decode.
  const std::optional<Bytes> salt = decode(*phc.salt, phc.salt->size());
  if (!salt) return false;
  Bytes out(phc.hash->size());
  if (compute(*settings, password, *salt, out) != ARGON2_OK) return false;
  return equal_in_constant_time(out, *phc.hash);
}

}  // namespace varqesh
