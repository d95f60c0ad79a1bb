// The shell's plugin commands over a fake shell: what each asks of the shell, the defaults of the
// message boxes, the refusal texts, and the page's listeners per document.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/plugin_commands.h"
#include "dispatch/plugin_calls.h"

namespace varqesh::desktop {
namespace {

// Writes down what the commands ask of it; a message box waits until the test answers it.
class FakeHost : public PluginHost {
 public:
  // Throws before it records anything, so a failed opening leaves opened empty. The exception's
  // text is what the caller is expected to get as the error.
  void open_address(const std::string& address) override {
    if (!open_error.empty()) throw std::runtime_error(open_error);
    opened.push_back(address);
  }
  // Keeps the callback instead of calling it, which lets a test look at the state between the box
  // appearing and the user's answer. There is room for one callback: a second box replaces the
  // first one's.
  void show_message(const MessageBox& box, std::function<void(bool)> done) override {
    boxes.push_back(box);
    waiting = std::move(done);
  }
  void set_zoom(double factor) override { zoom = factor; }
  void destroy_window() override { ++destroyed; }
  std::string window_title() override { return "عنوان"; }
  bool window_is_maximized() override { return maximized; }
  void toggle_maximize() override { maximized = !maximized; }
  // Folds event name, listener id and payload into one string, in the form name#id payload. A
  // single vector comparison then checks the contents, the number and the order of the deliveries.
  void deliver_event(std::string_view event, long long id, const std::string& payload) override {
    delivered.push_back(std::string(event) + "#" + std::to_string(id) + " " + payload);
  }

  std::string open_error;
  std::vector<std::string> opened;
  std::vector<MessageBox> boxes;
  std::function<void(bool)> waiting;
  // Stays empty until a zoom gets through, so a test can tell "never set" from any factor.
  std::optional<double> zoom;
  int destroyed = 0;
  // Starts as true, so the first toggle has to turn it to false.
  bool maximized = true;
  std::vector<std::string> delivered;
};

class PluginCommands : public ::testing::Test {
 protected:
  // Runs a call of document "doc" from our own page and gives its answers (exactly one expected).
  std::vector<Reply> call(const std::string& name, const Json& args = Json::object(), const std::string& load = "doc",
                          bool own_page = true) {
    std::vector<Reply> replies;
    // Names the calling document before the call runs. After new_document() the first load noted
    // this way becomes the current document, and listen calls from other loads are then not kept.
    listeners.note_call(load);
    // The callback writes to a local vector, so this helper suits calls that answer before
    // run_plugin_call returns. A message box that is answered later needs a vector that outlives
    // the box, as the message box test has.
    run_plugin_call(host, listeners, name, args, load, own_page, [&](Reply r) { replies.push_back(std::move(r)); });
    return replies;
  }
  Json value_of(const std::string& name, const Json& args = Json::object(), const std::string& load = "doc") {
    const auto replies = call(name, args, load);
    EXPECT_EQ(replies.size(), 1u) << name;
    if (replies.empty()) return "no answer";
    EXPECT_TRUE(replies[0].ok) << name << ": " << replies[0].error;
    return replies[0].value;
  }
  // The counterpart of value_of for calls that must fail. It always calls as document "doc", and
  // own_page lets a test pose as a foreign page.
  std::string error_of(const std::string& name, const Json& args = Json::object(), bool own_page = true) {
    const auto replies = call(name, args, "doc", own_page);
    EXPECT_EQ(replies.size(), 1u) << name;
    if (replies.empty()) return "no answer";
    EXPECT_FALSE(replies[0].ok) << name;
    return replies[0].error;
  }

  FakeHost host;
  EventListeners listeners;
};

TEST_F(PluginCommands, EachCommandAsksTheShellForItsOwnThing) {
  EXPECT_EQ(value_of("plugin:shell|open", {{"path", "https://example.com/a"}}), nullptr);
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/a"});

  EXPECT_EQ(value_of("plugin:webview|set_webview_zoom", {{"label", "main"}, {"value", 1.1}}), nullptr);
  EXPECT_EQ(host.zoom, 1.1);
  // A whole number is accepted as a factor as well as a fraction, and the label may be left out: 2
  // arrives at the host as 2.0.
  EXPECT_EQ(value_of("plugin:webview|set_webview_zoom", {{"value", 2}}), nullptr);
  EXPECT_EQ(host.zoom, 2.0);

  EXPECT_EQ(value_of("plugin:window|title"), "عنوان");
  EXPECT_EQ(value_of("plugin:window|is_maximized"), true);
  EXPECT_EQ(value_of("plugin:window|internal_toggle_maximize"), nullptr);
  // The host began maximized, so one toggle must be visible here as false. The check before the
  // toggle and this one depend on that order.
  EXPECT_EQ(value_of("plugin:window|is_maximized"), false);

  // Checked just before the destroy call, so the count of 1 afterwards can only come from that
  // call and not from one of the commands above.
  EXPECT_EQ(host.destroyed, 0);
  EXPECT_EQ(value_of("plugin:window|destroy", {{"label", "main"}}), nullptr);
  EXPECT_EQ(host.destroyed, 1);
  // None of the commands above may have shown a box or delivered an event as a side effect.
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.delivered.empty());
}

TEST_F(PluginCommands, MessageBoxesAnswerOnceTheUserHasAnswered) {
  struct Case {
    const char* name;
    Json args;
    MessageBox::Look look;
    const char* title;
    const char* ok_label;
    const char* cancel_label;
    // What the test answers in the user's place: true for the accepting button, false for the
    // other.
    bool accepted;
    // The value the page gets. For message it is null whichever way the box was closed, while
    // confirm and ask pass on the accepted flag.
    Json answer;
  };
  // Rows with few arguments pin the defaults: message looks like info and has an empty cancel
  // label, confirm and ask look like a question, and each has its own button texts. The other rows
  // show that kind, title and labels given by the page replace them.
  const Case cases[] = {
      {"plugin:dialog|message",
       {{"message", "ذخیره شد"}},
       MessageBox::Look::info,
       kWindowTitle,
       "تأیید",
       "",
       true,
       nullptr},
      {"plugin:dialog|message",
       {{"message", "m"}, {"kind", "error"}, {"title", "خطا"}, {"okLabel", "باشه"}},
       MessageBox::Look::error,
       "خطا",
       "باشه",
       "",
       false,
       nullptr},
      {"plugin:dialog|confirm",
       {{"message", "پاک شود؟"}},
       MessageBox::Look::question,
       kWindowTitle,
       "تأیید",
       "انصراف",
       true,
       true},
      {"plugin:dialog|confirm",
       {{"message", "m"}, {"kind", "warning"}, {"cancelLabel", "نه"}},
       MessageBox::Look::warning,
       kWindowTitle,
       "تأیید",
       "نه",
       false,
       false},
      {"plugin:dialog|ask",
       {{"message", "دوباره؟"}},
       MessageBox::Look::question,
       kWindowTitle,
       "بله",
       "خیر",
       true,
       true},
      // Labels and texts that are not texts count as not given.
      {"plugin:dialog|ask",
       {{"message", 5}, {"okLabel", 1}, {"title", ""}},
       MessageBox::Look::question,
       kWindowTitle,
       "بله",
       "خیر",
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    // The host is shared by all rows, so the box of the row before must go or the count of 1 below
    // would fail from the second row on.
    host.boxes.clear();
    std::vector<Reply> replies;
    // Called directly rather than through the fixture's helper, because replies has to be alive
    // still when the box is answered further down.
    run_plugin_call(host, listeners, c.name, c.args, "doc", true, [&](Reply r) { replies.push_back(std::move(r)); });
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(replies.empty()) << "answered before the user did";
    const MessageBox& box = host.boxes[0];
    EXPECT_EQ(box.look, c.look);
    // A message that is not a text becomes an empty one: the row with 5 expects "". The arguments
    // are const here, and operator[] on a const object requires the key to exist, so every row
    // must carry a message.
    EXPECT_EQ(box.message, c.args["message"].is_string() ? c.args["message"].get<std::string>() : "");
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.ok_label, c.ok_label);
    EXPECT_EQ(box.cancel_label, c.cancel_label);
    // Plays the user's click. The reply must arrive during this call, since it is checked right
    // after without waiting.
    host.waiting(c.accepted);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].value, c.answer);
  }
}

TEST_F(PluginCommands, RefusalTexts) {
  struct Case {
    const char* name;
    Json args;
    const char* error;
  };
  // The zoom rows cover zero, a negative number, a text, not-a-number, infinity and a missing key,
  // and all give the same text. A missing path is treated as an empty one, which is why that
  // expected text ends in a space.
  const Case cases[] = {
      {"plugin:webview|set_webview_zoom", {{"value", 0}}, "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:webview|set_webview_zoom", {{"value", -1}}, "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:webview|set_webview_zoom", {{"value", "1.1"}}, "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:webview|set_webview_zoom",
       {{"value", std::nan("")}},
       "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:webview|set_webview_zoom", {{"value", HUGE_VAL}}, "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:webview|set_webview_zoom", Json::object(), "invalid args `value` for command `set_webview_zoom`"},
      {"plugin:event|listen", {{"event", ""}}, "invalid args `event` for command `listen`"},
      {"plugin:event|listen", {{"event", 3}}, "invalid args `event` for command `listen`"},
      {"plugin:shell|open", {{"path", "file:///etc/passwd"}}, "Not allowed to open path file:///etc/passwd"},
      {"plugin:shell|open", {{"path", "javascript:alert(1)"}}, "Not allowed to open path javascript:alert(1)"},
      {"plugin:shell|open", Json::object(), "Not allowed to open path "},
      // Allowed to the page, but no shell command of ours.
      {"plugin:path|join", Json::object(), "Command plugin:path|join is not available in this shell"},
      {"plugin:sql|select", Json::object(), "Command plugin:sql|select is not available in this shell"},
      // Refused by the page permission before anything else is looked at.
      {"plugin:shell|execute", {{"program", "sh"}}, "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:window|close", Json::object(), "Command plugin:window|close not allowed by ACL"},
  };
  for (const Case& c : cases) {
    // JSON has no form for not-a-number or infinity and dump() writes both as null, so those two
    // rows show the same trace.
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(error_of(c.name, c.args), c.error);
  }
  // The fixture is new for each test, so an empty zoom and an empty opened list prove that no
  // refused value reached the host.
  EXPECT_FALSE(host.zoom.has_value());
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(PluginCommands, NothingRunsForAPageThatIsNotOurOwn) {
  for (const char* name : {"plugin:shell|open", "plugin:dialog|confirm", "plugin:window|destroy"}) {
    // The arguments hold a usable path and message, so the page flag is the one reason left for
    // the refusal.
    EXPECT_EQ(error_of(name, {{"path", "https://example.com/"}, {"message", "m"}}, false),
              std::string("Command ") + name + " not allowed by ACL");
  }
  // An error text alone would not show that nothing ran, so the host's records are checked too.
  EXPECT_TRUE(host.opened.empty());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.destroyed, 0);
}

TEST_F(PluginCommands, TheSystemsTextWhenAnAddressCannotBeOpened) {
  // With this text set the fake throws on opening. The address passes the check on openable
  // addresses first, and the text must then reach the page unchanged.
  host.open_error = "no handler for mailto";
  EXPECT_EQ(error_of("plugin:shell|open", {{"path", "mailto:fund@example.com"}}), "no handler for mailto");
}

// Every plugin call that the page's contract declares is granted to our page and served by the
// shell: none answers that it is not allowed or not available.
TEST_F(PluginCommands, EveryDeclaredCallIsServed) {
  // One set of arguments serves every declared call, each reading the keys it needs. A newly
  // declared call that requires another key needs it added here.
  const Json args = {{"path", "https://example.com/a"},
                     {"message", "پیام"},
                     {"event", "probe"},
                     {"eventId", 1},
                     {"value", 1.25},
                     {"label", "main"}};
  for (const PluginCall& declared : plugin_calls()) {
    std::vector<Reply> replies;
    listeners.note_call("doc");
    run_plugin_call(host, listeners, declared.name, args, "doc", true,
                    [&](Reply r) { replies.push_back(std::move(r)); });
    // Answers the box if this call showed one. The exchange empties waiting, because a callback
    // left there would be called again in the next round, when the replies vector it refers to is
    // gone.
    if (host.waiting) std::exchange(host.waiting, nullptr)(true);
    ASSERT_EQ(replies.size(), 1u) << declared.name;
    EXPECT_TRUE(replies[0].ok) << declared.name << ": " << replies[0].error;
  }
}

TEST(OpenableAddresses, WebMailAndPhoneOnly) {
  for (const char* a : {"http://example.com", "https://example.com/x?y", "mailto:a@b.c", "tel:+98211234"}) {
    EXPECT_TRUE(is_openable_address(a)) << a;
  }
  for (const char* a : {"", "ftp://example.com", "file:///etc/passwd", "javascript:x", "HTTPS://example.com",
                        " https://example.com", "varqesh://localhost/", "data:text/html,x", "/usr/bin/sh"}) {
    EXPECT_FALSE(is_openable_address(a)) << a;
  }
}

TEST_F(PluginCommands, EventsReachTheListenersOfTheDocumentShownNow) {
  // One listener names a target and the next does not, yet both must receive the event emitted
  // below.
  const Json first = value_of("plugin:event|listen", {{"event", "saved"}, {"target", {{"kind", "Any"}}}});
  const Json second = value_of("plugin:event|listen", {{"event", "saved"}});
  const Json other = value_of("plugin:event|listen", {{"event", "other"}});
  ASSERT_TRUE(first.is_number_integer());
  // Two listeners for the same event get different ids, so one can be removed without the other.
  EXPECT_NE(first, second);
  EXPECT_TRUE(listeners.listens_for("saved"));
  EXPECT_FALSE(listeners.listens_for("closed"));

  // Both deliveries carry the same payload and come in the order in which the listeners were
  // added.
  EXPECT_EQ(value_of("plugin:event|emit", {{"event", "saved"}, {"payload", {{"id", 7}}}}), nullptr);
  EXPECT_EQ(host.delivered, (std::vector<std::string>{"saved#" + first.dump() + " {\"id\":7}",
                                                      "saved#" + second.dump() + " {\"id\":7}"}));
  host.delivered.clear();
  // Removal goes by event and id, so the second listener for "saved" stays and is the only one to
  // receive the next event.
  EXPECT_EQ(value_of("plugin:event|unlisten", {{"event", "saved"}, {"eventId", first}}), nullptr);
  // Without a payload the listeners get null, which the expected text ending in " null" shows.
  EXPECT_EQ(value_of("plugin:event|emit_to", {{"target", "main"}, {"event", "saved"}}), nullptr);
  EXPECT_EQ(host.delivered, std::vector<std::string>{"saved#" + second.dump() + " null"});

  // A listen call of the document before, still on its way, gets an id but is not kept.
  host.delivered.clear();
  const Json late = value_of("plugin:event|listen", {{"event", "other"}}, "before");
  EXPECT_TRUE(late.is_number_integer());
  // Delivers from the shell's side, without a page call. Had the late listener been kept, "other"
  // would be delivered twice.
  listeners.deliver(host, "other", "1");
  EXPECT_EQ(host.delivered, std::vector<std::string>{"other#" + other.dump() + " 1"});

  // The next document starts without listeners; its first message names it.
  listeners.new_document();
  EXPECT_FALSE(listeners.listens_for("saved"));
  host.delivered.clear();
  // The first call after the reset, so "next" becomes the current document. The call from "doc"
  // after it is now the late one: it gets an id but no deliveries.
  const Json fresh = value_of("plugin:event|listen", {{"event", "saved"}}, "next");
  EXPECT_EQ(value_of("plugin:event|listen", {{"event", "saved"}}, "doc").is_number_integer(), true);
  listeners.deliver(host, "saved", "2");
  EXPECT_EQ(host.delivered, std::vector<std::string>{"saved#" + fresh.dump() + " 2"});
}

}  // namespace
}  // namespace varqesh::desktop
