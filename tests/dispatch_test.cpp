// The dispatcher: exact name matching, argument decoding texts, where commands run, and that every
// call is answered exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "dispatch/args.h"
#include "dispatch/command.h"
#include "dispatch/dispatcher.h"
#include "dispatch/registry.h"
#include "dispatch/worker_pool.h"
#include "main/setup.h"
#include "util/crash_report.h"

namespace varqesh {
namespace {

// Registers probe commands for one test and takes them out again.
class ProbeCommands {
 public:
  void add(CommandEntry entry) {
    names_.push_back(entry.name);
    CommandTable::global().add(std::move(entry));
  }
  ~ProbeCommands() {
    for (const auto& n : names_) CommandTable::global().remove(n);
  }

 private:
  std::vector<std::string> names_;
};

// Collects the replies of calls answered on any thread.
class Replies {
 public:
  ReplyFn sink() {
    return [this](Reply r) {
      std::lock_guard<std::mutex> lock(mutex_);
      replies_.push_back(std::move(r));
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return replies_.size() >= n; });
  }
  std::vector<Reply> replies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
  std::vector<std::thread::id> threads_;
};

// Counts events that happen on other threads and waits for a number of them.
class Counter {
 public:
  void count() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

Json echo_args(AppHandle&, int64_t contact_id, std::optional<bool> hard_delete) {
  Json out = Json::object();
  out["contactId"] = contact_id;
  out["hardDelete"] = json_or_null(hard_delete);
  return out;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probes_.add(sync_command("probe_tags", [](AppHandle&) { return std::string("tags"); }));
    probes_.add(sync_command("abcd", [](AppHandle&) { return 1; }));
    probes_.add(sync_command(std::string(40, 'x'), [](AppHandle&) { return 1; }));
    probes_.add(
        sync_command("probe_args", &echo_args, param<int64_t>("contactId"), param<std::optional<bool>>("hardDelete")));
    probes_.add(async_command("probe_nothing", [](AppHandle&) {}));
    probes_.add(async_command("probe_fails", [](AppHandle&) { throw AppError("هزینه یافت نشد"); }));
    probes_.add(sync_command("probe_throws", [](AppHandle&) { throw std::runtime_error("database is locked"); }));
    // Answers from another thread, twice; only the first answer may reach the caller. The thread
    // counts itself done once both answers are given.
    probes_.add(deferred_command("probe_later", [finished = later_finished_](AppHandle&, ReplyFn done) {
      std::thread([finished, done] {
        done(Reply{true, Json("first"), {}});
        done(Reply{true, Json("second"), {}});
        finished->count();
      }).detach();
    }));
    // Drops its callback without answering after throwing.
    probes_.add(
        deferred_command("probe_later_throws", [](AppHandle&, ReplyFn) { throw AppError("Dialog cancelled"); }));
  }

  Reply run_sync(const std::string& name, const Json& args) {
    std::optional<Reply> got;
    dispatch_command(app_, name, args, [&](Reply r) { got = std::move(r); });
    EXPECT_TRUE(got.has_value()) << name << " was not answered before dispatch returned";
    return got.value_or(Reply{});
  }

  AppHandle app_;
  std::shared_ptr<Counter> later_finished_ = std::make_shared<Counter>();
  ProbeCommands probes_;
};

TEST_F(DispatchTest, NamesMatchExactly) {
  EXPECT_EQ(run_sync("probe_tags", Json::object()).value, "tags");
  for (const std::string name : {"Probe_tags", "probe_tags ", " probe_tags", "probe_tagz", "probe_tag", "", "abcd",
                                 std::string(40, 'x').c_str(), "probe_tags\n"}) {
    const Reply r = run_sync(name, Json::object());
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, "Command " + name + " not found");
  }
  EXPECT_EQ(run_command_blocking(app_, "Probe_tags", Json::object()).error, "Command Probe_tags not found");
}

TEST_F(DispatchTest, ArgumentTexts) {
  const std::string missing =
      "invalid args `contactId` for command `probe_args`: command probe_args missing required key contactId";
  const struct {
    const char* args;
    const char* answer;  // the value's JSON, or the error text
  } cases[] = {
      {R"({})", missing.c_str()},
      {R"({"contact_id":5})", missing.c_str()},  // a snake_case key alone does not count
      {R"([5])", missing.c_str()},               // no object, no keys
      {R"(null)", missing.c_str()},
      {R"({"contactId":null})", "invalid args `contactId` for command `probe_args`: invalid type: null, expected i64"},
      {R"({"contactId":"5"})",
       R"(invalid args `contactId` for command `probe_args`: invalid type: string "5", expected i64)"},
      {R"({"contactId":5.0})",
       "invalid args `contactId` for command `probe_args`: invalid type: floating point `5.0`, expected i64"},
      {R"({"contactId":5,"hardDelete":"true"})",
       R"(invalid args `hardDelete` for command `probe_args`: invalid type: string "true", expected a boolean)"},
      {R"({"contactId":5})", R"({"contactId":5,"hardDelete":null})"},
      {R"({"contactId":5,"hardDelete":null})", R"({"contactId":5,"hardDelete":null})"},
      {R"({"appHandle":{"x":1},"contact_id":9,"contactId":5,"hardDelete":true})",
       R"({"contactId":5,"hardDelete":true})"},
  };
  for (const auto& c : cases) {
    const Reply r = run_sync("probe_args", Json::parse(c.args));
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, c.answer) << c.args;
  }
  // A raw byte body holds no value for any key, an optional one included.
  const std::string bytes_body =
      "invalid args `contactId` for command `probe_args`: command probe_args expected a value for key contactId but "
      "the IPC call used a bytes payload";
  EXPECT_EQ(run_sync("probe_args", Json::binary({0x7B, 0x7D})).error, bytes_body);
  try {
    decode_arg<std::optional<bool>>(Json::binary({}), "probe_args", "hardDelete");
    ADD_FAILURE() << "an optional key of a byte body decoded";
  } catch (const AppError& e) {
    EXPECT_EQ(std::string(e.text()),
              "invalid args `hardDelete` for command `probe_args`: command probe_args expected a value for key "
              "hardDelete but the IPC call used a bytes payload");
  }
}

// A text or a byte list kept as bytes reaches the body as the decoding gives it, moved out of the
// arguments rather than copied (the body holds the very buffer the arguments held); a key that two
// parameters read gives both the value, and a value of the wrong kind fails as before.
TEST(TakenArguments, TextsAndByteListsAreMovedIntoTheBody) {
  struct Seen {
    std::string text;
    std::optional<std::string> maybe;
    std::vector<uint8_t> bytes;
    const void* text_data = nullptr;
    const void* bytes_data = nullptr;
  };
  auto seen = std::make_shared<Seen>();
  ProbeCommands probes;
  probes.add(async_command(
      "probe_take",
      [seen](AppHandle&, std::string text, std::optional<std::string> maybe, std::vector<uint8_t> bytes) {
        seen->text_data = text.data();
        seen->bytes_data = bytes.data();
        seen->text = std::move(text);
        seen->maybe = std::move(maybe);
        seen->bytes = std::move(bytes);
      },
      param<std::string>("text"), param<std::optional<std::string>>("maybe"), param<std::vector<uint8_t>>("bytes")));
  probes.add(sync_command(
      "probe_twice", [](AppHandle&, std::string a, std::string b) { return a + "|" + b; }, param<std::string>("t"),
      param<std::string>("t")));
  AppHandle app;

  const std::string long_text(100000, 'x');
  Json args = {{"text", long_text}, {"maybe", "m"}, {"bytes", Json::binary({1, 2, 3})}};
  const void* text_data = args["text"].get_ref<const std::string&>().data();
  const void* bytes_data = args["bytes"].get_binary().data();
  ASSERT_TRUE(run_command_blocking(app, "probe_take", std::move(args)).ok);
  EXPECT_EQ(seen->text, long_text);
  EXPECT_EQ(seen->maybe, "m");
  EXPECT_EQ(seen->bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(seen->text_data, text_data);
  EXPECT_EQ(seen->bytes_data, bytes_data);

  // The same through the dispatcher's worker, with the plain forms: a list of numbers, a null.
  Replies replies;
  dispatch_command(app, "probe_take", Json::parse(R"({"text":"t","maybe":null,"bytes":[4,5]})"), replies.sink());
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_TRUE(replies.replies()[0].ok);
  EXPECT_EQ(seen->text, "t");
  EXPECT_EQ(seen->maybe, std::nullopt);
  EXPECT_EQ(seen->bytes, (std::vector<uint8_t>{4, 5}));

  EXPECT_EQ(run_command_blocking(app, "probe_twice", Json{{"t", long_text}}).value, long_text + "|" + long_text);
  EXPECT_EQ(run_command_blocking(app, "probe_take", Json{{"text", 5}, {"bytes", Json::array()}}).error,
            "invalid args `text` for command `probe_take`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(run_command_blocking(app, "probe_take", Json{{"text", "t"}, {"maybe", 1}, {"bytes", Json::array()}}).error,
            "invalid args `maybe` for command `probe_take`: invalid type: integer `1`, expected a string");
}

TEST_F(DispatchTest, SyncRunsInPlaceAsyncOnWorkers) {
  EXPECT_GE(WorkerPool::commands().size(), 4u);
  Replies replies;
  dispatch_command(app_, "probe_nothing", Json::object(), replies.sink());
  dispatch_command(app_, "probe_fails", Json::object(), replies.sink());
  ASSERT_TRUE(replies.wait_for(2));
  for (const auto& id : replies.threads()) EXPECT_NE(id, std::this_thread::get_id());
  bool saw_null = false, saw_failure = false;
  for (const Reply& r : replies.replies()) {
    if (r.ok) {
      saw_null = r.value.is_null() && r.envelope().dump() == R"({"ok":true,"value":null})";
    } else {
      saw_failure = r.error == "هزینه یافت نشد" && r.envelope().dump() == R"({"ok":false,"error":"هزینه یافت نشد"})";
    }
  }
  EXPECT_TRUE(saw_null);
  EXPECT_TRUE(saw_failure);

  const Reply thrown = run_sync("probe_throws", Json::object());
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.error, "database is locked");
}

TEST_F(DispatchTest, EveryCallIsAnsweredOnce) {
  Replies replies;
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) {
    dispatch_command(app_, i % 2 ? "probe_later" : "probe_nothing", Json::object(), replies.sink());
  }
  dispatch_command(app_, "probe_later_throws", Json::object(), replies.sink());
  ASSERT_TRUE(replies.wait_for(kCalls + 1));
  // Every later probe has given its second answer too, so any that got through is here by now.
  ASSERT_TRUE(later_finished_->wait_for(kCalls / 2));
  const auto all = replies.replies();
  ASSERT_EQ(all.size(), static_cast<size_t>(kCalls + 1));
  int later = 0;
  for (const Reply& r : all) {
    if (r.ok && r.value == "first") ++later;
    EXPECT_NE(r.value, "second");
  }
  EXPECT_EQ(later, kCalls / 2);
  EXPECT_EQ(run_command_blocking(app_, "probe_later", Json::object()).value, "first");
  const Reply thrown = run_command_blocking(app_, "probe_later_throws", Json::object());
  EXPECT_EQ(thrown.error, "Dialog cancelled");
}

}  // namespace
}  // namespace varqesh

namespace varqesh {
namespace {

// Waits, a bounded time, until every thread of the pool waits for a task.
bool all_idle(WorkerPool& pool) {
  for (int i = 0; i < 200000; ++i) {
    if (pool.idle_workers() == pool.size()) return true;
    std::this_thread::yield();
  }
  return false;
}

// Calls that come one after another are taken by the thread that ran the one before (its caches
// warm), whichever threads have waited longer; calls that come together still spread over threads.
TEST(WorkerPoolWake, TheLastThreadToFinishTakesTheNextTask) {
  WorkerPool pool(4);
  ASSERT_TRUE(all_idle(pool));
  std::vector<std::thread::id> ran;
  for (int i = 0; i < 12; ++i) {
    std::promise<std::thread::id> done;
    ASSERT_TRUE(pool.submit([&done] { done.set_value(std::this_thread::get_id()); }));
    ran.push_back(done.get_future().get());
    ASSERT_TRUE(all_idle(pool));
  }
  for (const auto& id : ran) EXPECT_EQ(id, ran.front());

  std::mutex mutex;
  std::condition_variable all_in;
  int in = 0;
  std::vector<std::thread::id> together;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      std::unique_lock<std::mutex> lock(mutex);
      together.push_back(std::this_thread::get_id());
      ++in;
      all_in.notify_all();
      // Each task stays until all four run at once: only four different threads can do that.
      EXPECT_TRUE(all_in.wait_for(lock, std::chrono::seconds(10), [&] { return in == 4; }));
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(all_in.wait_for(lock, std::chrono::seconds(10), [&] { return in == 4; }));
  }
  ASSERT_TRUE(all_idle(pool));
  std::sort(together.begin(), together.end());
  EXPECT_EQ(std::unique(together.begin(), together.end()), together.end());
}

TEST(ForceExit, EndsTheProcessWithoutAnswering) {
  if (CommandTable::global().find("force_exit") == nullptr) GTEST_SKIP() << "force_exit is not registered";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AppHandle app;
        dispatch_command(app, "force_exit", Json::parse(R"({"x":[1,{"y":null}]})"),
                         [](Reply) { std::fprintf(stderr, "answered\n"); });
        std::fprintf(stderr, "returned\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// A table the program keeps in a function's static, as the record tables are: made on first use (by
// a worker, after the pool), so destroyed before the pool when the process ends. A use after that
// is the fault the program met at close; here it aborts at once, so the fault shows every time.
std::atomic<bool> g_held_table_destroyed{false};
struct HeldTable {
  ~HeldTable() { g_held_table_destroyed = true; }
  void use() const {
    if (g_held_table_destroyed) std::abort();
  }
};
const HeldTable& held_table() {
  static const HeldTable table;
  return table;
}

// A command under way when the program ends: held by a latch that opens only once the pool has
// stopped taking commands. The program's end waits for it before anything it uses goes, and
// force_exit ends the process at once; both with exit code 0 and no fault report.
TEST(ProgramEnd, ACommandUnderWayEndsBeforeWhatItUsesIsDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*end)(AppHandle&);
  };
  const Case cases[] = {
      {"main returns",
       [](AppHandle&) {
         stop_running_commands();
         std::exit(0);
       }},
      {"force_exit", [](AppHandle& app) { dispatch_command(app, "force_exit", Json::object(), [](Reply) {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          install_crash_report("tester");
          static AppHandle app;
          auto* started = new std::latch(1);
          auto* release = new std::latch(1);
          CommandTable::global().add(async_command("probe_held", [started, release](AppHandle&) {
            const HeldTable& table = held_table();
            started->count_down();
            release->wait();
            table.use();
          }));
          dispatch_command(app, "probe_held", Json::object(), [](Reply) {});
          started->wait();
          std::thread([release] {
            while (WorkerPool::commands().submit([] {})) std::this_thread::yield();
            release->count_down();
          }).detach();
          c.end(app);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
}  // namespace varqesh
