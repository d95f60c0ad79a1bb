// Sealing and opening the SMS API key with AES-256-GCM (OpenSSL), and the key file it is sealed under.
#include "areas/sms/api_key_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "db/location.h"
#include "util/error.h"
#include "util/files.h"

namespace varqesh {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Binds the sealed value to its use, so a sealed text cannot be passed off as another secret.
constexpr std::string_view kAssociatedData = "sms_settings.api_key";

constexpr const char* kKeyFileFailedText = "کلید رمزگذاری تنظیمات پیامک ساخته یا خوانده نشد: ";
constexpr const char* kKeyFileDamagedText = "فایل کلید رمزگذاری تنظیمات پیامک معتبر نیست";
constexpr const char* kSealFailedText = "رمزگذاری کلید API ناموفق بود";

using Key = std::array<unsigned char, kKeyBytes>;

// Serialises the making of the key file within this process; link() below keeps two processes from
// ever both making one.
std::mutex key_file_mutex;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The key file's bytes: the key, none when the file is missing, or an error text for a file that
// cannot be read or does not hold exactly one key.
std::optional<Key> read_key_file(const std::filesystem::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = kKeyFileFailedText + system_error_text(errno);
    return std::nullopt;
  }
  Key key{};
  unsigned char extra = 0;
  size_t got = 0;
  bool failed = false;
  while (got < key.size()) {
    const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (!failed && ::read(fd, &extra, 1) != 0) failed = true;
  ::close(fd);
  if (failed) {
    error = kKeyFileDamagedText;
    return std::nullopt;
  }
  return key;
}

// Makes the key file with fresh random bytes. The bytes go to a private temporary file first, which
// is then linked under the final name: the name appears only with its whole content, and when
// another maker got there first, its key is the one used.
Key make_key_file(const std::filesystem::path& path) {
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw AppError(kSealFailedText);
  std::filesystem::path folder = path.parent_path();
  std::random_device rd;
  const std::filesystem::path temp =
      folder / ("." + path.filename().string() + ".new-" + std::to_string(rd()) + "-" + std::to_string(getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw AppError(kKeyFileFailedText + system_error_text(errno));
  size_t written = 0;
  int err = 0;
  while (written < key.size()) {
    const ssize_t n = ::write(fd, key.data() + written, key.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::link(temp.c_str(), path.c_str()) != 0) err = errno;
  ::unlink(temp.c_str());
  if (err == EEXIST) {
    std::string error;
    if (auto theirs = read_key_file(path, error)) return *theirs;
    throw AppError(error.empty() ? kKeyFileDamagedText : error);
  }
  if (err != 0) throw AppError(kKeyFileFailedText + system_error_text(err));
  return key;
}

Key key_for_sealing() {
  std::lock_guard<std::mutex> lock(key_file_mutex);
  const std::filesystem::path path = sms_key_file_path();
  std::string error;
  if (auto key = read_key_file(path, error)) return *key;
  if (!error.empty()) throw AppError(error);
  return make_key_file(path);
}

std::string base64_encode(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Strict standard Base64 with padding; none for anything else.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace

std::filesystem::path sms_key_file_path() { return app_data_dir() / kSmsKeyFileName; }

bool is_sealed_api_key(std::string_view stored) {
  return stored.substr(0, kSealedApiKeyPrefix.size()) == kSealedApiKeyPrefix;
}

std::string seal_api_key(const std::string& plain) {
  const Key key = key_for_sealing();
  std::vector<unsigned char> sealed(kNonceBytes + plain.size() + kTagBytes);
  unsigned char* nonce = sealed.data();
  unsigned char* cipher = nonce + kNonceBytes;
  unsigned char* tag = cipher + plain.size();
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) throw AppError(kSealFailedText);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                        static_cast<int>(kAssociatedData.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
  if (!ok) throw AppError(kSealFailedText);
  return std::string(kSealedApiKeyPrefix) + base64_encode(sealed);
}

std::optional<std::string> open_api_key(const std::string& stored) {
  if (!is_sealed_api_key(stored)) return stored;
  const auto sealed = base64_decode(std::string_view(stored).substr(kSealedApiKeyPrefix.size()));
  if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return std::nullopt;
  std::string error;
  std::optional<Key> key;
  {
    std::lock_guard<std::mutex> lock(key_file_mutex);
    key = read_key_file(sms_key_file_path(), error);
  }
  if (!key) return std::nullopt;
  const unsigned char* nonce = sealed->data();
  const unsigned char* cipher = nonce + kNonceBytes;
  const size_t cipher_len = sealed->size() - kNonceBytes - kTagBytes;
  std::vector<unsigned char> tag(cipher + cipher_len, cipher + cipher_len + kTagBytes);
  std::string plain(cipher_len, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                        static_cast<int>(kAssociatedData.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                        static_cast<int>(cipher_len)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace varqesh
