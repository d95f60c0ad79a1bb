// Stored passwords: the PHC string parser's texts over a table, our own hashes, hashes made by
// Debian's argon2 tool under other settings, and stored settings beyond the caps.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "areas/auth/password_hash.h"
#include "areas/auth/phc_string.h"
#include "util/error.h"

namespace varqesh {
namespace {

// The parser's text for `text`, or "" when it parses.
std::string parse_outcome(const std::string& text) {
  try {
    parse_phc_string(text);
    return "";
  } catch (const AppError& e) {
    return e.what();
  }
}

const std::string kSalt = "c2FsdHNhbHQ";         // "saltsalt"
const std::string kTenBytes = "AAAAAAAAAAAAAA";  // 14 characters, 10 bytes
const std::string kPrefix = "$argon2id$v=19$m=19456,t=2,p=1$";

TEST(PhcString, EachFaultHasItsText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string invalid = "invalid parameter value: ";
  const Case cases[] = {
      // the start and the algorithm
      {"", "password hash string missing field"},
      {"abc", "password hash string missing field"},
      {"argon2id$v=19", "password hash string missing field"},
      {"$", "invalid parameter name"},
      {"$Argon2id", "invalid parameter name"},
      {"$argon2_id", "invalid parameter name"},
      {"$" + std::string(33, 'a'), "invalid parameter name"},
      {"$" + std::string(32, 'a'), ""},
      {"$argon2id", ""},
      // the version
      {"$argon2id$v=" + std::string(65, '1'), invalid + "value to long"},
      {"$argon2id$v=1!", invalid + "contains invalid character: '!'"},
      {"$argon2id$v=x!", invalid + "contains invalid character: '!'"},
      {"$argon2id$v=1x", invalid + "contains invalid character: 'x'"},
      {"$argon2id$v=", invalid + "value malformed"},
      {"$argon2id$v=019", invalid + "value format is invalid"},
      {"$argon2id$v=4294967296", invalid + "value format is invalid"},
      {"$argon2id$v=4294967295", ""},
      {"$argon2id$v=19,m=1", ""},  // with a comma it is the parameter field
      // the parameters
      {"$argon2id$m=1" +
           [] {
             std::string s;
             for (int i = 0; i < 31; ++i) s += ",t=1";
             return s;
           }(),
       ""},  // 127 bytes
      {"$argon2id$m=1" +
           [] {
             std::string s;
             for (int i = 0; i < 31; ++i) s += ",t=1";
             return s + "1";
           }(),
       "maximum number of parameters reached"},
      {"$argon2id$m=1,=2", "invalid parameter name"},
      {"$argon2id$m=1,T=2", "invalid parameter name"},
      {"$argon2id$m=1,t", invalid + "value malformed"},
      {"$argon2id$m=1=2", invalid + "value malformed"},
      {"$argon2id$m=1!=2", invalid + "contains invalid character: '!'"},
      {"$argon2id$m=" + std::string(65, '1'), invalid + "value to long"},
      {"$argon2id$m=1 2", invalid + "contains invalid character: ' '"},
      {"$argon2id$m=\xC3\xA9", invalid + "contains invalid character: '\xC3\xA9'"},
      {"$argon2id$m=\xFF", invalid + "contains invalid character: '\xEF\xBF\xBD'"},
      // the salt
      {"$argon2id$v=19$m=1$abc", "salt invalid: value to short"},
      {"$argon2id$v=19$m=1$", "salt invalid: value to short"},
      {"$argon2id$v=19$m=1$" + std::string(65, 'a'), "salt invalid: value to long"},
      {"$argon2id$v=19$m=1$abc_d", "salt invalid: contains invalid character: '_'"},
      {"$argon2id$" + kSalt, ""},
      // the hash
      {kPrefix + kSalt + "$abc=", "invalid Base64 encoding"},
      {kPrefix + kSalt + "$AAAAAAAAAAAAA", "invalid Base64 encoding"},   // 13 characters
      {kPrefix + kSalt + "$AAAAAAAAAAAAAB", "invalid Base64 encoding"},  // bits past the last byte
      {kPrefix + kSalt + "$AAAAAAAAAAAA-A", "invalid Base64 encoding"},
      {kPrefix + kSalt + "$" + std::string(87, 'A'), "invalid Base64 length"},
      {kPrefix + kSalt + "$" + std::string(86, 'A'), ""},  // 64 bytes
      {kPrefix + kSalt + "$AAAAAAAAAAAA", "output size too short, expected at least 10 bytes"},
      {kPrefix + kSalt + "$", "output size too short, expected at least 10 bytes"},
      {kPrefix + kSalt + "$" + kTenBytes, ""},
      // after the hash
      {kPrefix + kSalt + "$" + kTenBytes + "$x", "password hash string contains trailing characters"},
      {kPrefix + kSalt + "$" + kTenBytes + "$", "password hash string contains trailing characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_outcome(c.text), c.expected) << c.text;
}

TEST(PhcString, FieldsAreReadInOrder) {
  const PhcString p = parse_phc_string("$argon2i$v=16$m=32,t=1,p=1,m=64$" + kSalt + "$" + kTenBytes);
  EXPECT_EQ(p.algorithm, "argon2i");
  EXPECT_EQ(p.version, 16u);
  ASSERT_EQ(p.params.size(), 4u);
  EXPECT_EQ(p.params[3].name, "m");
  EXPECT_EQ(p.params[3].value, "64");
  EXPECT_EQ(p.salt, kSalt);
  EXPECT_EQ(p.hash, Bytes(10, 0));
  const PhcString bare = parse_phc_string("$argon2id");
  EXPECT_FALSE(bare.version || bare.salt || bare.hash);
}

TEST(PasswordHash, OwnHashesHaveTheFixedFormAndTheirOwnSalt) {
  const std::string a = hash_password("secret");
  const std::string b = hash_password("secret");
  EXPECT_EQ(a.size(), 97u);
  EXPECT_EQ(a.rfind(kPrefix, 0), 0u) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(verify_password("secret", a));
  EXPECT_TRUE(verify_password("secret", b));
  EXPECT_FALSE(verify_password(" secret", a));
  EXPECT_FALSE(verify_password("secret ", a));
  EXPECT_FALSE(verify_password("Secret", a));
  const std::string empty = hash_password("");
  EXPECT_TRUE(verify_password("", empty));
  EXPECT_FALSE(verify_password(" ", empty));
  const std::string persian = hash_password("رمز عبور");
  EXPECT_TRUE(verify_password("رمز عبور", persian));
}

// Runs Debian's argon2 tool with fixed arguments and the password on its standard input; gives
// the encoded hash it prints.
std::string argon2_tool(const std::string& password, const std::string& arguments) {
  const std::string command = "printf '%s' '" + password + "' | argon2 saltsaltsalt " + arguments + " -e";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  std::array<char, 256> buf{};
  while (fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(PasswordHash, HashesOfTheArgon2ToolVerifyByTheirOwnSettings) {
  const std::vector<std::string> settings = {
      "-id -v 13 -t 2 -k 19456 -p 1",    "-id -v 10 -t 2 -k 64 -p 2",  "-id -v 13 -t 1 -k 8 -p 1",
      "-id -v 13 -t 3 -k 4096 -p 4",     "-i -v 13 -t 1 -k 32 -p 1",   "-i -v 10 -t 4 -k 256 -p 1",
      "-i -v 13 -t 2 -k 1024 -p 8",      "-d -v 13 -t 1 -k 64 -p 1",   "-id -v 13 -t 1 -k 64 -p 1 -l 10",
      "-id -v 13 -t 1 -k 64 -p 1 -l 64", "-id -v 13 -t 10 -k 64 -p 1", "-id -v 13 -t 1 -k 65536 -p 1",
  };
  for (const std::string& s : settings) {
    const std::string stored = argon2_tool("pass word", s);
    ASSERT_EQ(stored.rfind("$argon2", 0), 0u) << "the argon2 tool gave no hash for " << s << ": " << stored;
    EXPECT_TRUE(verify_password("pass word", stored)) << s << ": " << stored;
    EXPECT_FALSE(verify_password("pass word ", stored)) << s << ": " << stored;
  }
}

TEST(PasswordHash, SettingsThatCannotBeComputedDoNotVerify) {
  const std::string tool = argon2_tool("pw", "-id -v 13 -t 1 -k 64 -p 1");
  ASSERT_EQ(tool.rfind("$argon2id$v=19$m=64,t=1,p=1$", 0), 0u) << tool;
  const std::string tail = tool.substr(std::string("$argon2id$v=19$m=64,t=1,p=1").size());  // "$salt$hash"
  EXPECT_TRUE(verify_password("pw", tool));
  const std::vector<std::string> refused = {
      "$scrypt$v=19$m=64,t=1,p=1" + tail,              // not an Argon2 name
      "$argon2id$v=17$m=64,t=1,p=1" + tail,            // no such version
      "$argon2id$v=19$m=64,t=1,p=1,x=1" + tail,        // no such parameter
      "$argon2id$v=19$m=7,t=1,p=1" + tail,             // too little memory
      "$argon2id$v=19$m=64,t=0,p=1" + tail,            // no pass
      "$argon2id$v=19$m=64,t=1,p=0" + tail,            // no lane
      "$argon2id$v=19$m=64,t=1,p=9" + tail,            // more lanes than the memory allows, and than the cap
      "$argon2id$v=19$m=064,t=1,p=1" + tail,           // not a decimal
      "$argon2id$v=19$m=64,t=1,p=1,data=AAAA" + tail,  // associated data changes the output
      "$argon2id$v=19$m=64,t=1,p=1,data=A.AA" + tail,  // data that is no Base64
      "$argon2id$v=19$m=64,t=1,p=1$c2FsdA$" + tool.substr(tool.rfind('$') + 1),  // a 4-byte salt
      "$argon2id$v=19$m=64,t=1,p=1$c2FsdHNhbHQ.",                                // no hash
      "$argon2id",                                                               // no salt and no hash
  };
  for (const std::string& stored : refused) EXPECT_FALSE(verify_password("pw", stored)) << stored;
  // A key identifier takes no part in the computation.
  EXPECT_TRUE(verify_password("pw", "$argon2id$v=19$m=64,t=1,p=1,keyid=AAAA" + tail));
  // Without a version the text is read as version 19.
  EXPECT_TRUE(verify_password("pw", "$argon2id$m=64,t=1,p=1" + tail));
  // A text that is no PHC string is an error, not a mismatch.
  EXPECT_THROW(verify_password("pw", "abc"), AppError);
}

// Settings beyond the caps are refused before any hashing: without the caps these would fill
// gigabytes or run for hours, and the test would not end.
TEST(PasswordHash, SettingsBeyondTheCapsAreRefusedWithoutHashing) {
  const std::string tail = "$" + kSalt + "$" + std::string(43, 'A');
  const std::vector<std::string> huge = {
      "$argon2id$v=19$m=4294967295,t=2,p=1" + tail,
      "$argon2id$v=19$m=" + std::to_string(kMaxVerifyMemoryKib + 1) + ",t=1,p=1" + tail,
      "$argon2id$v=19$m=19456,t=4294967295,p=1" + tail,
      "$argon2id$v=19$m=19456,t=" + std::to_string(kMaxVerifyPasses + 1) + ",p=1" + tail,
      "$argon2id$v=19$m=16777215,t=1,p=16777215" + tail,
      "$argon2i$v=16$m=4194304,t=4294967295,p=255" + tail,
  };
  for (const std::string& stored : huge) EXPECT_FALSE(verify_password("pw", stored)) << stored;
}

}  // namespace
}  // namespace varqesh
