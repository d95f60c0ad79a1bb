// The SMS API key at rest. The key is stored in sms_settings sealed with AES-256-GCM under a 32-byte
// key of this PC's user, kept in a file of its own in the application folder (mode 0600, made on the
// first save of an API key). That file lies outside the book and outside its attachments folder, so a
// backup of the book never carries it: a book restored on another PC holds a key that no longer
// opens there, and the user enters it again.
//
// The sealed form is the prefix kSealedApiKeyPrefix followed by standard Base64 of the 12-byte nonce,
// the ciphertext and the 16-byte tag. A stored value without the prefix was written before keys were
// sealed and is taken as the plain key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varqesh {

inline constexpr std::string_view kSealedApiKeyPrefix = "vq-sealed:v1:";
inline constexpr const char* kSmsKeyFileName = "sms-secret.key";

// The key file's place: the application folder of this user.
std::filesystem::path sms_key_file_path();

bool is_sealed_api_key(std::string_view stored);

// Seals `plain` under the key file, making the file when it is missing. Throws AppError when the key
// file cannot be made or read, or holds anything but 32 bytes (it is never overwritten).
std::string seal_api_key(const std::string& plain);

// The plain key of a stored value: a value that is not sealed as it stands; a sealed one opened, or
// none when it does not open (no key file, another PC's key file, a damaged value). Never throws
// and never makes the key file.
std::optional<std::string> open_api_key(const std::string& stored);

}  // namespace varqesh
