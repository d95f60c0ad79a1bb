// The page script of the window and of the test page host: one text but for the transport, and the
// page host's document carries it in front of the page's own scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "dispatch/args.h"
#include "dispatch/dispatcher.h"
#include "util/error.h"

namespace varqesh::desktop {
namespace {

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(PageScript, WindowAndPageHostDifferOnlyInTheTransport) {
  std::string script = page_script(BridgeTransport::window_message_handler);
  const std::string window = R"("transport":"window")";
  ASSERT_EQ(count_of(script, window), 1u);
  script.replace(script.find(window), window.size(), R"("transport":"page_host")");
  EXPECT_EQ(script, page_script(BridgeTransport::page_host_fetch));
}

// The script is its text called with the constants: each constant the shell passes is one the
// script reads, and each one the script reads is passed, so a name misspelt on either side fails.
TEST(PageScript, TheShellPassesEachConstantTheScriptReads) {
  const std::string script = page_script(BridgeTransport::window_message_handler);
  const std::size_t call = script.rfind("})\n({");
  ASSERT_NE(call, std::string::npos);
  ASSERT_TRUE(script.ends_with(");\n"));
  const Json constants = Json::parse(script.substr(call + 4, script.size() - call - 7));
  ASSERT_TRUE(constants.is_object());
  const std::string text = script.substr(0, call + 2);
  std::set<std::string> read;
  const std::string prefix = "constants.";
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    read.insert(text.substr(at + prefix.size(), end - at - prefix.size()));
  }
  std::set<std::string> passed;
  for (const auto& [key, value] : constants.items()) {
    passed.insert(key);
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(read, passed);
}

TEST(PageScript, OnlyTheTransportsReachNativeCode) {
  for (const auto transport : {BridgeTransport::window_message_handler, BridgeTransport::page_host_fetch}) {
    const std::string script = page_script(transport);
    // The shared part after the transports reaches native code only through post(): no handler, no
    // fetch of its own.
    const std::size_t bridge = script.find("// ---- the bridge ----");
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_EQ(count_of(script.substr(bridge), "messageHandlers"), 0u);
    EXPECT_EQ(count_of(script.substr(bridge), "fetch("), 0u);
    // The page host puts the script inline, where "</script" would end it early.
    EXPECT_EQ(count_of(script, "</script"), 0u);
  }
}

TEST(PageHostScript, StandsFirstInTheHead) {
  const std::string tag = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  const struct {
    std::string html;
    std::string expected;
  } cases[] = {
      {"<!doctype html><html><head><title>t</title><script type=\"module\" src=\"/a.js\"></script></head></html>",
       "<!doctype html><html><head>" + tag +
           "<title>t</title><script type=\"module\" src=\"/a.js\"></script></head></html>"},
      {"<html><head lang=\"fa\">\n<meta charset=\"utf-8\"></head></html>",
       "<html><head lang=\"fa\">" + tag + "\n<meta charset=\"utf-8\"></head></html>"},
      // A <header> element is not the head.
      {"<html><header>x</header><head></head></html>", "<html><header>x</header><head>" + tag + "</head></html>"},
      {"<p>no head</p>", tag + "<p>no head</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_page_host_script(c.html), c.expected) << c.html;
}

// The one reading of a bridge message that the window and the page host share: its text is refused
// whole as an invalid message when it is no JSON object with a text "cmd", when it holds a NUL byte
// (the JSON reader would stop there and take the rest for the end of the text), or when it nests
// deeper than kMaxMessageDepth, before any step that recurses runs.
TEST(BridgeMessage, EveryMessageIsReadWholeOrRefused) {
  const auto nested = [](size_t depth) {
    return R"({"cmd":"get_tags","args":{"x":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: read
  };
  const std::string too_deep = "invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels";
  const std::vector<Case> cases = {
      {"a plain call", R"({"cmd":"get_tags","args":{"a":[1,{"b":null}]},"load":"L1"})", ""},
      {"no arguments", R"({"cmd":"get_tags"})", ""},
      {"a NUL after the object", "{\"cmd\":\"get_tags\",\"args\":{}}\0garbage"s, "invalid message"},
      {"a NUL inside a text", "{\"cmd\":\"get_\0tags\",\"args\":{}}"s, "invalid message"},
      {"a NUL alone", "\0"s, "invalid message"},
      {"an escaped NUL is a character like any other", R"({"cmd":"get_tags","args":{"t":"a\u0000b"}})", ""},
      {"not JSON", "{\"cmd\":", "invalid message"},
      {"a text cut short", R"({"cmd":"get_tags","args":{"t":"abc)", "invalid message"},
      {"an escaped quote does not end a text", R"({"cmd":"get_tags","args":{"t":"abc\"}})", "invalid message"},
      {"a closing bracket too many", R"({"cmd":"get_tags"}})", "invalid message"},
      {"brackets of two kinds crossed", R"({"cmd":"get_tags","args":[}])", "invalid message"},
      {"no object", R"(["get_tags"])", "invalid message"},
      {"no text cmd", R"({"cmd":1})", "invalid message"},
      {"as deep as allowed", nested(kMaxMessageDepth), ""},
      {"one level deeper", nested(kMaxMessageDepth + 1), too_deep},
      {"140 KB nested 70,000 deep", nested(70000), too_deep},
      {"unclosed brackets count too", "{\"cmd\":\"x\",\"args\":" + std::string(70000, '{'), too_deep},
      {"brackets inside texts do not count",
       R"({"cmd":"get_tags","args":{"t":")" + std::string(1000, '[') + R"(\"{"}})", ""},
  };
  for (const Case& c : cases) {
    try {
      const BridgeMessage m = parse_bridge_message(c.text);
      EXPECT_EQ(c.error, "") << c.what;
      EXPECT_EQ(m.cmd, "get_tags") << c.what;
    } catch (const AppError& e) {
      EXPECT_EQ(e.text(), c.error) << c.what;
    }
  }
  const BridgeMessage m = parse_bridge_message(R"({"cmd":"get_tags","args":{"a":[1]},"load":"L1"})");
  EXPECT_EQ(m.args.dump(), R"({"a":[1]})");
  EXPECT_EQ(m.load, "L1");
  EXPECT_EQ(parse_bridge_message(R"({"cmd":"get_tags"})").args, Json::object());
  EXPECT_EQ(parse_bridge_message(R"({"cmd":"get_tags","load":3})").load, "");
}

}  // namespace
}  // namespace varqesh::desktop

namespace varqesh::desktop {
namespace {

// The message as the JSON reader's own tree builder reads it, and what decoding a byte list from it gives.
Json plain_args(const std::string& text) {
  const Json message = Json::parse(text);
  return message.contains("args") ? message["args"] : Json::object();
}

std::string decoded_bytes(const Json& args) {
  try {
    const auto bytes = decode_arg<std::vector<uint8_t>>(args, "write_file_bytes", "bytes");
    return Json(bytes).dump();
  } catch (const AppError& e) {
    return e.text();
  }
}

// A message is read into the same value the JSON reader's tree builder makes (a repeated key keeps
// its first place and takes its last value), but for a byte list of write_file_bytes, which is kept
// as its bytes and decodes to the same list; a list there with anything but 0 to 255 in it stays a
// plain array, so its decoding fails with the same text.
// A list of 3,000 whole numbers 0 to 255 (longer than any the reader reads itself), without its
// closing bracket: `end` closes it.
std::string long_list(const std::string& end) {
  std::string list = "[";
  for (int i = 0; i < 3000; ++i) list += (i == 0 ? "" : i % 7 == 0 ? " ,\n" : ",") + std::to_string(i * 37 % 256);
  return list + end;
}

TEST(BridgeMessage, ByteListsAreKeptAsBytesAndDecodeAsThePlainList) {
  struct Case {
    const char* what;
    std::string text;
    bool kept_as_bytes;
  };
  const auto files = [](const std::string& bytes) {
    return R"({"cmd":"write_file_bytes","args":{"path":"/tmp/x","bytes":)" + bytes + R"(},"load":"L"})";
  };
  const std::vector<Case> cases = {
      {"bytes", files("[0,1,37,80,255]"), true},
      {"an empty list", files("[]"), true},
      {"white space between", files("[ 1 ,\n2\t]"), true},
      {"256 at the end", files("[1,2,256]"), false},
      {"a negative number", files("[1,-1,3]"), false},
      {"minus zero", files("[-0]"), false},
      {"a fraction", files("[1,1.0]"), false},
      {"an exponent", files("[1e2]"), false},
      {"a text", files(R"([1,"2"])"), false},
      {"null", files("[1,null]"), false},
      {"a nested list", files("[1,[2],3]"), false},
      {"an object", files(R"([1,{"a":2}])"), false},
      {"no list", files(R"("AQID")"), false},
      {"another member is no byte list", R"({"cmd":"write_file_bytes","args":{"path":[1,2],"bytes":[1]}})", true},
      {"the name after the arguments", R"({"args":{"path":"/tmp/x","bytes":[1,2]},"cmd":"write_file_bytes"})", false},
      {"a second name after the arguments", R"({"cmd":"write_file_bytes","args":{"bytes":[1,2]},"cmd":"get_tags"})",
       false},
      {"the key repeated", R"({"cmd":"write_file_bytes","args":{"bytes":[1,2],"path":"p","bytes":[3,300]}})", false},
      {"another command", R"({"cmd":"get_tags","args":{"bytes":[1,2]}})", false},
      {"a byte list deeper down", R"({"cmd":"write_file_bytes","args":{"x":{"bytes":[1,2]}}})", false},
      {"a long list", files(long_list("]")), true},
      {"a long list with blanks", files("[ \n" + long_list(" \t]").substr(1)), true},
      {"a long list with 256 at its end", files(long_list(",256]")), false},
      {"a long list with a fraction at its end", files(long_list(",1.0]")), false},
      {"a long list that is no byte list", R"({"cmd":"write_file_bytes","args":{"path":)" + long_list("]") + "}}",
       false},
  };
  for (const Case& c : cases) {
    const BridgeMessage m = parse_bridge_message(c.text, &is_byte_list_argument);
    const Json plain = plain_args(c.text);
    const Json* bytes = find_arg(m.args, "bytes");
    EXPECT_EQ(bytes != nullptr && bytes->is_binary(), c.kept_as_bytes) << c.what;
    if (!c.kept_as_bytes) {
      EXPECT_EQ(m.args, plain) << c.what;
    } else {
      EXPECT_EQ(m.args.size(), plain.size()) << c.what;
    }
    EXPECT_EQ(decoded_bytes(m.args), decoded_bytes(plain)) << c.what;
    // Without the question, every list is a plain array.
    EXPECT_EQ(parse_bridge_message(c.text).args, plain) << c.what;
  }
}

TEST(BridgeMessage, IsReadAsTheJsonReaderReadsIt) {
  const std::vector<std::string> texts = {
      R"({"cmd":"get_tags","args":{"a":1,"b":[true,false,null],"c":{"d":"e"},"a":2},"load":"L"})",
      R"({"cmd":"get_tags","args":{"t":"\u0628\u200c\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t","n":-12,"u":18446744073709551615}})",
      R"({"cmd":"get_tags","args":{"f":1.5e300,"g":-0.0,"h":[[],{},[{}]],"i":"ب"}})",
      "\xEF\xBB\xBF{\"cmd\":\"get_tags\"}",
      R"(  {"load":"x","cmd":"get_tags","args":[1,2]}  )",
  };
  for (const std::string& text : texts) {
    const BridgeMessage m = parse_bridge_message(text, &is_byte_list_argument);
    const Json message = Json::parse(text);
    EXPECT_EQ(m.cmd, message["cmd"]) << text;
    EXPECT_EQ(m.args.dump(), (message.contains("args") ? message["args"] : Json::object()).dump()) << text;
  }
}

// A long text (a key too) or a long list of whole numbers 0 to 255 is read ahead of the JSON
// reader, yet every message is read into what the reader's own tree builder makes of it, or refused
// where the reader refuses it, whatever its texts hold.
TEST(BridgeMessage, LongTextsAndListsAreReadAsTheJsonReaderReadsThem) {
  const std::string pad(5000, 'a');
  const auto text = [&](const std::string& middle) { return "\"" + pad + middle + pad + "\""; };
  const std::string list = long_list("]");
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + text(std::to_string(i));
  many += "}";
  const std::vector<std::pair<const char*, std::string>> read = {
      {"a plain text", R"({"t":)" + text("") + "}"},
      {"escapes",
       R"({"t":)" + text(R"(\" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u0628 \u200c \ud83d\ude00 \u0000)") + "}"},
      {"capital hex digits", R"({"t":)" + text(R"(\u00C9\uD83D\uDE00\uFFFF)") + "}"},
      {"UTF-8 of every length",
       R"({"t":)" + text("\x7F \xD8\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF") + "}"},
      {"escapes at both ends", R"({"t":"\n)" + pad + pad + R"(\u0041"})"},
      {"a long key", "{" + text("") + ":1}"},
      {"a long key with a long value", "{" + text("k") + ":" + text("v") + "}"},
      {"long texts with short ones between", R"({"a":)" + text("1") + R"(,"b":"x","c":)" + text("2") + "}"},
      {"a long text in a list", R"({"l":["s",)" + text("") + R"(,"t"]})"},
      {"a repeated key", R"({"t":)" + text("1") + R"(,"u":1,"t":)" + text("2") + "}"},
      {"forty long members", many},
      {"a long list", R"({"l":)" + list + "}"},
      {"a long list with blanks", "{\"l\":[ \n" + long_list("\t ]").substr(1) + "}"},
      {"long lists nested", R"({"l":[)" + list + ",[" + list + "],[]]}"},
      {"a long list with texts after it", R"({"l":)" + list + R"(,"k":)" + text("x") + R"(,"m":[1,2],"n":"y"})"},
      {"a long list with 256 in it", R"({"l":)" + long_list(",256,1]") + "}"},
      {"a long list with a negative number", R"({"l":)" + long_list(",-1]") + "}"},
      {"a long list with an exponent", R"({"l":)" + long_list(",1e2]") + "}"},
      {"a long list with a text in it", R"({"l":)" + long_list(R"(,"1"])") + "}"},
  };
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"a lone high surrogate", R"({"t":)" + text(R"(\ud83d)") + "}"},
      {"a high surrogate before another escape", R"({"t":)" + text(R"(\ud83d\u0041)") + "}"},
      {"a high surrogate at the end", R"({"t":")" + pad + R"(\ud83d"})"},
      {"a lone low surrogate", R"({"t":)" + text(R"(\ude00)") + "}"},
      {"no hex digit", R"({"t":)" + text(R"(\u12g4)") + "}"},
      {"too few hex digits at the end", R"({"t":")" + pad + R"(\u12"})"},
      {"an unknown escape", R"({"t":)" + text(R"(\x41)") + "}"},
      {"a control character", R"({"t":)" + text("\x01") + "}"},
      {"a tab", R"({"t":)" + text("\t") + "}"},
      {"a line feed", R"({"t":)" + text("\n") + "}"},
      {"an overlong slash", R"({"t":)" + text("\xC0\xAF") + "}"},
      {"an overlong two-byte form", R"({"t":)" + text("\xC1\xBF") + "}"},
      {"an overlong three-byte form", R"({"t":)" + text("\xE0\x80\xAF") + "}"},
      {"an overlong four-byte form", R"({"t":)" + text("\xF0\x80\x80\xAF") + "}"},
      {"a surrogate in UTF-8", R"({"t":)" + text("\xED\xA0\x80") + "}"},
      {"past U+10FFFF", R"({"t":)" + text("\xF4\x90\x80\x80") + "}"},
      {"no lead byte", R"({"t":)" + text("\xF5\x80\x80\x80") + "}"},
      {"a stray continuation byte", R"({"t":)" + text("\x80") + "}"},
      {"a sequence cut short", R"({"t":)" + text("\xE2\x82") + "}"},
      {"a sequence cut short at the end", R"({"t":")" + pad + "\xE2\x82\"}"},
      {"a long list with a leading zero", R"({"l":)" + long_list(",01]") + "}"},
      {"a long list with a comma too many", R"({"l":)" + long_list(",]") + "}"},
      {"a long list without a comma", R"({"l":)" + long_list(" 1]") + "}"},
      {"a long list never closed", R"({"l":)" + long_list("") + "}"},
  };
  const auto message = [](const std::string& args) {
    return R"({"cmd":"get_tags","args":)" + args + R"(,"load":"L"})";
  };
  for (const auto& [what, args] : read) {
    const Json expected = Json::parse(message(args), nullptr, false);
    ASSERT_FALSE(expected.is_discarded()) << what;
    const BridgeMessage m = parse_bridge_message(message(args), &is_byte_list_argument);
    EXPECT_EQ(m.args, expected["args"]) << what;
    EXPECT_EQ(m.load, "L") << what;
  }
  for (const auto& [what, args] : refused) {
    ASSERT_TRUE(Json::parse(message(args), nullptr, false).is_discarded()) << what;
    try {
      parse_bridge_message(message(args), &is_byte_list_argument);
      ADD_FAILURE() << what << " was read";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.text()), "invalid message") << what;
    }
  }
  EXPECT_THROW(parse_bridge_message(R"({"cmd":"get_tags","args":{"t":")" + pad + pad), AppError);
  // A long name and a long "load" are read too.
  const BridgeMessage named = parse_bridge_message(R"({"cmd":)" + text("") + R"(,"load":)" + text("") + "}");
  EXPECT_EQ(named.cmd, pad + pad);
  EXPECT_EQ(named.load, pad + pad);
}

TEST(CommandTable, KnowsWhichArgumentsAreByteLists) {
  EXPECT_TRUE(is_byte_list_argument("write_file_bytes", "bytes"));
  EXPECT_FALSE(is_byte_list_argument("write_file_bytes", "path"));
  EXPECT_FALSE(is_byte_list_argument("write_file_base64", "base64Data"));
  EXPECT_FALSE(is_byte_list_argument("no_such_command", "bytes"));
}

}  // namespace
}  // namespace varqesh::desktop
