// File and dialog commands: the dialogs they ask for, their answers, strict base64, whole-file
// writes that never destroy the old file, reads, and showing a folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "areas/files/files.h"
#include "dispatch/dispatcher.h"
#include "support/scripted_services.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"
#include "util/files.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

// Drives the file and dialog commands by name through the dispatcher, and in a few tests calls the
// write functions directly, against a fresh temporary home for each test. Scripted services stand
// in for the desktop: a test queues an answer or lets dialogs hang, runs a command, then reads
// back the requests and opened folders that were recorded. Write tests check the bytes on disk and
// often also count the directory entries, so a stray temporary file fails them too. The services
// must be attached to the app before a dialog command runs, which SetUp does.
class FilesTest : public ::testing::Test {
 protected:
  // The space in the folder's name is deliberate input: the paths built from dir_ carry it through
  // the commands.
  void SetUp() override {
    app_.set_services(&services_);
    dir_ = home_.root() / "work dir";
    fs::create_directories(dir_);
  }
  // Blocks until the reply is in, so a dialog command run this way needs its answer queued
  // beforehand.
  Reply run(const std::string& name, const Json& args) { return run_command_blocking(app_, name, args); }
  // Folds a reply into one string to compare. A success is dumped as JSON, so a returned path
  // keeps its quotes and an empty result reads null; an error comes back as bare text. The two
  // therefore look different in the expected columns.
  std::string answer(const std::string& name, const Json& args) {
    const Reply r = run(name, args);
    return r.ok ? r.value.dump() : r.error;
  }

  // Members are destroyed in reverse order, so app_ goes before services_, to which it holds a
  // pointer, and the temporary home goes last.
  testing::TempHome home_;
  ScriptedServices services_;
  AppHandle app_;
  fs::path dir_;
};

TEST_F(FilesTest, DialogsAskForTheirFixedFilters) {
  using K = FileDialogKind;
  const std::vector<std::string> attachment = {"png", "jpg", "jpeg", "webp", "gif", "bmp",
                                               "pdf", "txt", "doc",  "docx", "xls", "xlsx"};
  // Every command gets the same arguments, so the rows also tell which ones pass defaultPath on:
  // the four save dialogs carry backup.db as the initial name, while the open and folder dialogs
  // carry none.
  const struct {
    const char* command;
    FileDialogRequest expected;
  } cases[] = {
      // The page's own filters and a name with another extension change nothing.
      {"show_save_dialog", {K::Save, "پشتیبان ورقش", {"zip"}, "backup.db"}},
      {"show_open_dialog", {K::OpenFile, "پشتیبان ورقش", {"zip", "db"}, std::nullopt}},
      {"show_open_directory_dialog", {K::Folder, std::nullopt, {}, std::nullopt}},
      {"save_pdf_file_dialog", {K::Save, "PDF", {"pdf"}, "backup.db"}},
      {"save_excel_file_dialog", {K::Save, "Excel", {"xlsx"}, "backup.db"}},
      {"save_text_file_dialog", {K::Save, "Text", {"txt"}, "backup.db"}},
      {"pick_excel_file", {K::OpenFile, "Excel", {"xlsx", "xls"}, std::nullopt}},
      {"pick_image_file", {K::OpenFile, "تصویر", {"png", "jpg", "jpeg", "webp", "gif"}, std::nullopt}},
      {"pick_attachment_file", {K::OpenFile, "مدرک", attachment, std::nullopt}},
  };
  const Json args = Json::parse(R"({"defaultPath":"backup.db","filters":[{"name":"x","extensions":["db"]}]})");
  for (const auto& c : cases) {
    // Queued before the command because the call below waits for the dialog's answer.
    services_.push_answer(FileDialogAnswer::chosen("/home/u/picked.zip"));
    EXPECT_EQ(answer(c.command, args), R"("/home/u/picked.zip")") << c.command;
    // Stops the test here if nothing was asked, since back() on an empty list is undefined.
    ASSERT_FALSE(services_.requests().empty());
    EXPECT_TRUE(services_.requests().back() == c.expected) << c.command;
  }
}

TEST_F(FilesTest, DialogAnswersAndArguments) {
  // A cancelled dialog is a success with a null value, while a failed one is an error. Paths that
  // are not valid UTF-8 cannot go into JSON as they are: the lone byte FF becomes U+FFFD (EF BF
  // BD), and the cut-off sequence E2 82 becomes one U+FFFD, not two. The literals are split before
  // "b.zip" because b is a hex digit and would otherwise be read as part of the escape.
  const struct {
    FileDialogAnswer given;
    const char* args;
    const char* answer;
  } cases[] = {
      {FileDialogAnswer::cancelled(), "{}", "null"},
      {FileDialogAnswer::failed(), "{}", "Dialog cancelled"},
      {FileDialogAnswer::chosen("/tmp/a\xff"
                                "b.zip"),
       "{}",
       "\"/tmp/a\xEF\xBF\xBD"
       "b.zip\""},
      {FileDialogAnswer::chosen("/tmp/\xe2\x82.zip"), "{}", "\"/tmp/\xEF\xBF\xBD.zip\""},
      {FileDialogAnswer::chosen("/tmp/x"), R"({"defaultPath":null})", R"("/tmp/x")"},
  };
  for (const auto& c : cases) {
    services_.push_answer(c.given);
    EXPECT_EQ(answer("show_save_dialog", Json::parse(c.args)), c.answer) << c.args;
    // A missing defaultPath and an explicit null both mean that no name is suggested.
    EXPECT_FALSE(services_.requests().back().initial_name.has_value());
  }
  services_.push_answer(FileDialogAnswer::cancelled());
  EXPECT_EQ(answer("save_pdf_file_dialog", Json::parse(R"({"defaultPath":""})")), "null");
  // An empty string is still a name: the optional holds "", which is not the same as holding
  // nothing.
  EXPECT_EQ(services_.requests().back().initial_name, "");

  // A wrong-typed name fails before any dialog shows.
  const size_t shown = services_.requests().size();
  EXPECT_EQ(answer("save_excel_file_dialog", Json::parse(R"({"defaultPath":5})")),
            "invalid args `defaultPath` for command `save_excel_file_dialog`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(services_.requests().size(), shown);

  // Without a dialog facility the dialog cannot open.
  app_.set_services(nullptr);
  EXPECT_EQ(answer("pick_image_file", Json::object()), "Dialog cancelled");
}

TEST_F(FilesTest, DialogsOpenTogetherAnswerTheirOwnChoice) {
  // With no answer queued, a dialog now stays open instead of being answered, which lets two be
  // open at the same time.
  services_.set_hold_when_empty(true);
  // Sized before the callbacks are handed out, so storing a reply by index never moves the vector
  // under them.
  std::vector<Reply> replies(2);
  std::atomic<int> answered{0};
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the callback runs after this loop has ended; a
    // reference to i would be dead by then.
    dispatch_command(app_, "pick_excel_file", Json::object(), [&, i](Reply r) {
      replies[i] = std::move(r);
      ++answered;
    });
    // Waits until this dialog is open before starting the next, which fixes the order: the first
    // command holds the first dialog.
    ASSERT_TRUE(services_.wait_for_held(i + 1, std::chrono::seconds(10)));
  }
  EXPECT_EQ(answered.load(), 0);
  // Held dialogs are answered oldest first, so the first path must reach reply 0 and the second
  // reply 1. The counter is read without waiting, so each callback has to have run by the time
  // answer_held returns.
  ASSERT_TRUE(services_.answer_held(FileDialogAnswer::chosen("/first.xlsx")));
  ASSERT_TRUE(services_.answer_held(FileDialogAnswer::chosen("/second.xls")));
  EXPECT_EQ(answered.load(), 2);
  EXPECT_EQ(replies[0].value, "/first.xlsx");
  EXPECT_EQ(replies[1].value, "/second.xls");
}

TEST_F(FilesTest, Base64IsDecodedStrictly) {
  const fs::path target = dir_ / "out.bin";
  // Symbols are reported by their ASCII code and offset. "YWJjY" has 5 characters, one more than a
  // full group, and a lone symbol holds too few bits for a byte, hence the length error. "YR=="
  // fails on leftover bits: R is 17 (010001), whose last four bits belong to no byte and must be
  // zero, as they are in Q, 16 (010000). In "YWJ=" J is 9 (001001) and its last two bits are not
  // zero. "-_8=" uses the URL-safe alphabet, which is refused.
  const struct {
    const char* text;
    const char* result;  // the file's content, or the error text
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"", ""},
      {"YWJjYQ==", "abca"},
      {"YWJ", "Base64 decode error: Invalid padding"},
      {"YQ", "Base64 decode error: Invalid padding"},
      {"YQ=", "Base64 decode error: Invalid padding"},
      {"YWJjYQ=", "Base64 decode error: Invalid padding"},
      {"Y", "Base64 decode error: Invalid input length: 1"},
      {"YWJjY", "Base64 decode error: Invalid input length: 5"},
      {"YW Jj", "Base64 decode error: Invalid symbol 32, offset 2."},
      {"YWJj\n", "Base64 decode error: Invalid symbol 10, offset 4."},
      {"Y\tJjYWJj\n", "Base64 decode error: Invalid symbol 10, offset 8."},  // a stray last byte first
      {"Y===", "Base64 decode error: Invalid symbol 61, offset 1."},
      {"YQ=a", "Base64 decode error: Invalid symbol 61, offset 2."},
      {"YQ==YWJj", "Base64 decode error: Invalid symbol 61, offset 2."},
      {"-_8=", "Base64 decode error: Invalid symbol 45, offset 0."},
      {"YR==", "Base64 decode error: Invalid last symbol 82, offset 1."},
      {"YWJ=", "Base64 decode error: Invalid last symbol 74, offset 2."},
  };
  for (const auto& c : cases) {
    // Put back for each row, so a refused text can be seen to leave the earlier content alone and
    // an accepted one to replace it, even with the empty result of the empty text.
    write_text_file(target, "old");
    const Reply r = run("write_file_base64", {{"path", target.string()}, {"base64Data", c.text}});
    EXPECT_EQ(r.ok ? read_text_file(target) : r.error, c.result) << c.text;
    if (!r.ok) {
      EXPECT_EQ(read_text_file(target), "old") << c.text;
    }
  }
  EXPECT_EQ(answer("write_file_base64", {{"path", target.string()}}),
            "invalid args `base64Data` for command `write_file_base64`: command write_file_base64 missing required key "
            "base64Data");
}

TEST_F(FilesTest, WritesAndReadsWholeFiles) {
  const fs::path target = dir_ / "doc.pdf";
  // All 256 byte values go through the JSON number array and back, so a byte altered by a text
  // conversion such as a line ending or a NUL would show.
  std::vector<int> all;
  for (int i = 0; i < 256; ++i) all.push_back(i);
  EXPECT_EQ(answer("write_file_bytes", {{"path", target.string()}, {"bytes", all}}), "null");
  EXPECT_EQ(answer("read_file_bytes", {{"path", target.string()}}), Json(all).dump());
  // An empty array is a valid write: it replaces the 256 bytes with an empty file, not an error
  // and not a no-op.
  EXPECT_EQ(answer("write_file_bytes", {{"path", target.string()}, {"bytes", Json::array()}}), "null");
  EXPECT_EQ(answer("read_file_bytes", {{"path", target.string()}}), "[]");

  // A symbolic link keeps pointing at the file it names, which gets the new content.
  const fs::path link = dir_ / "link.pdf";
  fs::create_symlink(target, link);
  EXPECT_EQ(answer("write_file_bytes", {{"path", link.string()}, {"bytes", {104, 105}}}), "null");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text_file(target), "hi");

  // A replaced file keeps its permission bits.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(answer("write_file_base64", {{"path", target.string()}, {"base64Data", "aGk="}}), "null");
  // The mask drops anything beyond the permission and set-id bits. A write that puts a new file in
  // the target's place has to carry the old mode over, here 0600, or the file would take on the
  // new one's.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Covers both kinds of failure: arguments that do not convert, named by key and command, and
  // system errors, given as a Persian sentence followed by the system's words and number.
  const struct {
    const char* command;
    Json args;
    const char* error;
  } failures[] = {
      {"write_file_bytes",
       {{"path", (dir_ / "missing" / "x").string()}, {"bytes", {1}}},
       "چنین فایل یا پوشه‌ای وجود ندارد (No such file or directory, os error 2)"},
      {"write_file_bytes",
       {{"path", target.string()}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `write_file_bytes`: invalid value: integer `256`, expected u8"},
      {"write_file_bytes",
       {{"path", target.string()}, {"bytes", "aGk="}},
       R"(invalid args `bytes` for command `write_file_bytes`: invalid type: string "aGk=", expected a sequence)"},
      {"read_file_bytes",
       {{"path", (dir_ / "none").string()}},
       "چنین فایل یا پوشه‌ای وجود ندارد (No such file or directory, os error 2)"},
      {"read_file_bytes", {{"path", dir_.string()}}, "این مسیر یک پوشه است، نه فایل (Is a directory, os error 21)"},
      {"read_file_bytes",
       {{"path", 5}},
       "invalid args `path` for command `read_file_bytes`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& f : failures) EXPECT_EQ(answer(f.command, f.args), f.error) << f.args.dump();
  // Two rows above aim at this file with bad bytes. In {1, 256} the first element is valid, yet
  // nothing of it is written: the whole list must convert before the file is touched.
  EXPECT_EQ(read_text_file(target), "hi");
}

// Texts are compared without the zero-width non-joiner.
std::string plain(std::string s) {
  // U+200C takes three bytes in UTF-8, hence the 3. Each pass removes one occurrence, so the loop
  // ends when none is left.
  for (size_t at; (at = s.find("\u200c")) != std::string::npos;) s.erase(at, 3);
  return s;
}

TEST_F(FilesTest, APathWithANulByteIsRefusedWhole) {
  using namespace std::string_literals;
  write_text_file(dir_ / "f.txt", "kept");
  // The s suffix keeps the NUL inside the string; a plain literal would end there. A C call would
  // stop at the NUL and reach the existing f.txt, whatever the ending after it claims, which is
  // what the refusal prevents.
  const std::string cut = (dir_ / "f.txt").string() + "\0.png"s;
  const struct {
    const char* command;
    Json args;
  } cases[] = {
      {"read_file_bytes", {{"path", cut}}},
      {"write_file_bytes", {{"path", cut}, {"bytes", {104, 105}}}},
      {"write_file_base64", {{"path", cut}, {"base64Data", "aGk="}}},
      {"open_folder_in_file_manager", {{"path", dir_.string() + "\0/x"s}}},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.command, c.args), "مسیر معتبر نیست") << c.command;
  EXPECT_EQ(read_text_file(dir_ / "f.txt"), "kept");
  EXPECT_TRUE(services_.opened_folders().empty());
  // One entry, f.txt: neither a cut-off name nor a temporary file was created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, WritesGoThroughSymbolicLinksToTheFileTheyName) {
  // Links are made in the listed order and the write enters through the last one. In the chain row
  // c2.lnk points at c.txt and c1.lnk at c2.lnk, so writing to c1.lnk has to follow two links. A
  // target marked ABS: is turned into an absolute path under dir_; the others stay relative and
  // resolve against the link's own folder, not the working directory.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points at, in order
    std::string written;                                     // the name that must end up holding "hi"
  } cases[] = {
      {"a link to a file", {{"a.lnk", "a.txt"}}, "a.txt"},
      {"a dangling link: the file it names is made", {{"b.lnk", "b.txt"}}, "b.txt"},
      {"a chain of links", {{"c2.lnk", "c.txt"}, {"c1.lnk", "c2.lnk"}}, "c.txt"},
      {"an absolute link into a subfolder", {{"d.lnk", "ABS:sub/d.txt"}}, "sub/d.txt"},
  };
  fs::create_directories(dir_ / "sub");
  write_text_file(dir_ / "a.txt", "old");
  for (const auto& c : cases) {
    for (const auto& [name, to] : c.links)
      fs::create_symlink(to.rfind("ABS:", 0) == 0 ? dir_ / to.substr(4) : fs::path(to), dir_ / name);
    const fs::path entry = dir_ / c.links.back().first;
    EXPECT_EQ(answer("write_file_base64", {{"path", entry.string()}, {"base64Data", "aGk="}}), "null") << c.what;
    EXPECT_EQ(read_text_file(dir_ / c.written), "hi") << c.what;
    // Every link in the chain must survive, not just the one written through: a rename onto any of
    // them would have put a regular file in its place.
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir_ / link.first)) << c.what;
  }
  // A symbolic link may be made before its target exists, so the two can point at each other.
  fs::create_symlink("loop2.lnk", dir_ / "loop1.lnk");
  fs::create_symlink("loop1.lnk", dir_ / "loop2.lnk");
  EXPECT_EQ(
      answer("write_file_bytes", {{"path", (dir_ / "loop1.lnk").string()}, {"bytes", {1}}}),
      "پیوندهای این مسیر بی‌پایان به هم می‌رسند (Too many levels of symbolic links, os error 40)");
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop1.lnk"));
}

// A FIFO, a socket or a device is never replaced by a regular file nor read from: a read of a FIFO
// would wait for a writer forever, and one of /dev/zero would never end.
TEST_F(FilesTest, WhatIsNoRegularFileIsNeitherWrittenNorRead) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket_path = dir_ / "sock";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The struct starts zeroed and the last byte is left out of the
  // copy, so the path stays terminated; the temporary folder's path must be short enough to fit.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(fifo, dir_ / "pipe.lnk");
  // A writer holds the FIFO open, so a read that waits on it ends once the writer goes.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Bytes are left waiting in the pipe, so a read that got through would consume data instead of
  // returning the refusal.
  ASSERT_EQ(::write(writer, "abc", 3), 3);

  const std::string refusal = plain(kNotRegularFileText);
  // Reading the socket gives a different error from writing it: opening a socket by path fails in
  // the system itself with error 6, before its type can be looked at. The links must give the same
  // answer as what they point to.
  const struct {
    const char* command;
    fs::path path;
    std::string error;
  } cases[] = {
      {"write_file_bytes", fifo, refusal},
      {"write_file_base64", socket_path, refusal},
      {"write_file_bytes", dir_ / "pipe.lnk", refusal},
      {"write_file_bytes", dir_, "این مسیر یک پوشه است، نه فایل (Is a directory, os error 21)"},
      {"read_file_bytes", fifo, refusal},
      {"read_file_bytes", dir_ / "pipe.lnk", refusal},
      {"read_file_bytes", socket_path,
       plain(
           "این مسیر به دستگاهی در دسترس اشاره نمی‌کند (No such device or address, os error 6)")},
      {"read_file_bytes", "/dev/null", refusal},
      {"read_file_bytes", "/dev/zero", refusal},
  };
  for (const auto& c : cases) {
    // Both payload keys are sent to either write command, so one argument object serves both. The
    // command is compared as a std::string because == on two char pointers would compare
    // addresses.
    const Json args = c.command == std::string("read_file_bytes")
                          ? Json{{"path", c.path.string()}}
                          : Json{{"path", c.path.string()}, {"bytes", {1}}, {"base64Data", "aGk="}};
    // Run on another thread so that a command stuck on the FIFO becomes a failure after ten
    // seconds instead of hanging the whole run. The lambda refers to c and args, so the thread
    // must finish before they go out of scope.
    auto reply = std::async(std::launch::async, [&] { return answer(c.command, args); });
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ::close(writer);  // the read ends once no writer is left
      reply.wait();
      FAIL() << c.command << " " << c.path << " waited for a writer";
    }
    EXPECT_EQ(plain(reply.get()), c.error) << c.command << " " << c.path;
  }
  ::close(writer);
  ::close(sock);
  // lstat looks at the entry itself without following links; the refused writes must have left the
  // FIFO and the socket as they were.
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(socket_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(dir_ / "pipe.lnk"));
}

TEST_F(FilesTest, OneReadTakesAtMostTheCap) {
  const fs::path big = dir_ / "big.bin";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // One byte over the cap, the smallest size that has to be refused.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxReadFileBytes) + 1), 0);  // sparse: no disk used
  ::close(fd);
  EXPECT_EQ(plain(answer("read_file_bytes", {{"path", big.string()}})), plain(kFileTooLargeText));
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFile) {
  const fs::path target = dir_ / "report.xlsx";
  write_text_file(target, "old content");
  // A file-size limit makes the write itself fail, whoever runs the test.
  signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, going over the limit makes write fail with error 27 rather than killing
  // the process. Only the soft limit is lowered, because a process without privileges could not
  // raise the hard one again.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const Reply r = run("write_file_bytes", {{"path", target.string()}, {"bytes", std::vector<int>(5000, 65)}});
  // Restored before the checks, so that the limit does not also hit whatever the test program
  // itself writes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "فایل بیش از اندازه مجاز بزرگ است (File too large, os error 27)");
  EXPECT_EQ(read_text_file(target), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

// A file the user may not write in place (read-only, or someone else's) is not replaced by the write
// through a temporary file and a rename either: the write is refused and the file stays as it was.
// Root may write any file in place, and so may replace it.
TEST_F(FilesTest, ATargetTheUserMayNotWriteIsRefusedAsAWriteInPlaceWouldBe) {
  // The unprivileged run must be able to reach the folder and create and rename files in it. A
  // refusal can then come only from the target's own mode, which a write by rename would otherwise
  // get around.
  fs::permissions(home_.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(dir_, fs::perms::all);
  const fs::path read_only = dir_ / "report.pdf";
  write_text_file(read_only, "old");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  const fs::path report = dir_ / "answers.txt";
  // Runs the lambda without root's rights and hands its text back through the report file. That
  // file lies in dir_ as well, but does not exist until the lambda has returned, which is why the
  // count inside it is still 1.
  const std::string answers = testing::text_of_unprivileged_run(report, [&] {
    std::string out;
    // The byte write comes first and the base64 write second; both must give the same refusal, so
    // the expected text holds it twice.
    for (const bool base64 : {false, true}) {
      try {
        if (base64)
          write_file_base64(app_, read_only.string(), "aGk=");
        else
          write_file_bytes(app_, read_only.string(), {104, 105});
        out += "written\n";
      } catch (const AppError& e) {
        out += plain(e.text()) + "\n";
      }
    }
    return out + read_text_file(read_only) + " " + std::to_string(std::distance(fs::directory_iterator(dir_), {}));
  });
  const std::string refusal = plain(kTargetNotWritableText);
  EXPECT_EQ(answers, refusal + "\n" + refusal + "\nold 1") << "no temporary file is left either";

  // Only root gets here. The same read-only file is now replaced, which shows that the refusal
  // above follows the user's rights and not the mode bits alone.
  if (geteuid() == 0) {
    fs::remove(report);
    write_file_bytes(app_, read_only.string(), {104, 105});
    EXPECT_EQ(read_text_file(read_only), "hi");
  }
}

// The temporary files of an interrupted write carry a name the program knows, and the next write
// to the same target removes them: only files of exactly that form for that target, nothing else.
TEST_F(FilesTest, TheNextWriteRemovesItsOwnLeftoversOnly) {
  const fs::path target = dir_ / "report.xlsx";
  write_text_file(target, "old");
  // A dot, the target's file name, the marker and exactly 16 lowercase hex digits. regex_match
  // needs the whole name to fit, so a longer or shorter one does not count.
  const std::regex own_form(R"(\.report\.xlsx\.varqesh-tmp-[0-9a-f]{16})");
  const auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (std::regex_match(e.path().filename().string(), own_form)) names.push_back(e.path().filename().string());
    return names;
  };

  // A write killed halfway (the file-size limit's signal ends the child in the middle of it).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An earlier test in the same process may have left this signal ignored, and a forked child
    // inherits that; the limit would then give an error instead of killing the child in mid-write.
    signal(SIGXFSZ, SIG_DFL);
    rlimit small{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    try {
      write_file_atomically(target, std::string(5000, 'x'));
    } catch (...) {
    }
    // Reached only if the limit did not kill the child. _exit keeps it from running on into the
    // rest of the test as a second copy, and the normal exit makes the signal check in the parent
    // fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  ASSERT_EQ(leftovers().size(), 1u) << "the interrupted write left its temporary file under its own name";
  const std::string interrupted = leftovers()[0];
  EXPECT_EQ(read_text_file(target), "old");

  // Beside it: what only looks like a leftover, and one a writer still holds.
  const std::string kept_files[] = {
      ".report.xlsx.varqesh-tmp-0123456789ABCDEF",
      ".report.xlsx.varqesh-tmp-0123456789abcde",
      ".report.xlsx.varqesh-tmp-0123456789abcdef0",
      ".report.xlsx.varqesh-tmp-0123456789abcdef.bak",
      "report.xlsx.varqesh-tmp-0123456789abcdef",
      ".other.xlsx.varqesh-tmp-0123456789abcdef",
      ".report.xlsx.tmp-12345",
      ".report.xls.varqesh-tmp-0123456789abcdef",
  };
  // Each name misses the form in one respect: uppercase digits, 15 digits, 17 digits, an added
  // ending, no leading dot, another target, another marker, another extension.
  for (const auto& name : kept_files) write_text_file(dir_ / name, "keep");
  // This directory and the link below have a perfectly matching name but are not regular files, so
  // the name alone must not be enough for removal. The link's target must survive too.
  fs::create_directory(dir_ / ".report.xlsx.varqesh-tmp-aaaaaaaaaaaaaaaa");
  write_text_file(dir_ / "elsewhere.txt", "keep");
  fs::create_symlink(dir_ / "elsewhere.txt", dir_ / ".report.xlsx.varqesh-tmp-bbbbbbbbbbbbbbbb");
  const fs::path held = dir_ / ".report.xlsx.varqesh-tmp-cccccccccccccccc";
  write_text_file(held, "busy");
  const int held_fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(held_fd, 0);
  // A flock belongs to the open file description, so the write's own attempt to lock this file
  // conflicts with it even within one process. That is how a temporary file still in use is told
  // from an abandoned one.
  ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

  EXPECT_EQ(answer("write_file_base64", {{"path", target.string()}, {"base64Data", "aGk="}}), "null");
  ::close(held_fd);
  EXPECT_EQ(read_text_file(target), "hi");
  // The killed child's lock went away with it, so its file is free to be removed, while the locked
  // one below stays.
  EXPECT_FALSE(fs::exists(dir_ / interrupted));
  for (const auto& name : kept_files) EXPECT_EQ(read_text_file(dir_ / name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(dir_ / ".report.xlsx.varqesh-tmp-aaaaaaaaaaaaaaaa"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ".report.xlsx.varqesh-tmp-bbbbbbbbbbbbbbbb"));
  EXPECT_EQ(read_text_file(dir_ / "elsewhere.txt"), "keep");
  EXPECT_EQ(read_text_file(held), "busy");
}

// Writes racing on one target never take each other's temporary file for a leftover.
TEST_F(FilesTest, RacingWritesToOneTargetAllSucceed) {
  const fs::path target = dir_ / "shared.txt";
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  // 8 threads of 25 writes each, 200 in all. While one thread writes its temporary file, the
  // others are clearing leftovers of the same target, which is the moment this test is after.
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        try {
          write_file_atomically(target, "writer " + std::to_string(w));
        } catch (const AppError&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Any writer may come last, so only the start of the text is fixed.
  EXPECT_EQ(read_text_file(target).rfind("writer ", 0), 0u);
  // The target is the one entry left: every temporary file was renamed into place or removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, OpensTheFolderThatHoldsAPath) {
  write_text_file(dir_ / "a.txt", "x");
  // Surrounding whitespace is trimmed first. A folder opens itself; anything else opens its
  // parent, whether or not the file exists. Text that is empty after trimming is an invalid path,
  // while a parent that is missing, is a file, or is absent as in a bare name counts as a folder
  // not found.
  const struct {
    std::string path;
    std::string answer;
    std::string opened;  // the folder handed to the file manager, if any
  } cases[] = {
      {dir_.string(), "null", dir_.string()},
      {"  " + dir_.string() + "\n", "null", dir_.string()},
      {(dir_ / "a.txt").string(), "null", dir_.string()},
      {(dir_ / "missing.txt").string(), "null", dir_.string()},
      {" \t ", "مسیر معتبر نیست", ""},
      {"", "مسیر معتبر نیست", ""},
      {(dir_ / "gone" / "x.txt").string(), "پوشه موردنظر پیدا نشد", ""},
      {"bare-name.txt", "پوشه موردنظر پیدا نشد", ""},
      {(dir_ / "a.txt" / "x").string(), "پوشه موردنظر پیدا نشد", ""},  // a file is never opened
  };
  for (const auto& c : cases) {
    // Counting before and after shows that a refused row hands nothing to the file manager and an
    // accepted one hands over exactly one folder.
    const size_t before = services_.opened_folders().size();
    EXPECT_EQ(answer("open_folder_in_file_manager", {{"path", c.path}}), c.answer) << c.path;
    const auto opened = services_.opened_folders();
    if (c.opened.empty()) {
      EXPECT_EQ(opened.size(), before) << c.path;
    } else {
      ASSERT_EQ(opened.size(), before + 1) << c.path;
      EXPECT_EQ(opened.back(), fs::path(c.opened)) << c.path;
    }
  }
  // The service's own reason is appended to the Persian sentence.
  services_.set_open_folder_failure("Operation not supported");
  EXPECT_EQ(answer("open_folder_in_file_manager", {{"path", dir_.string()}}),
            "باز کردن پوشه ناموفق بود: Operation not supported");
}

}  // namespace
}  // namespace varqesh

TEST(SystemErrorTexts, ThePersianSentenceFirstTheSystemsWordsAndNumberInBrackets) {
  // ECHILD has no sentence of its own here and gets the general one, still followed by the
  // system's words and number, so an unlisted error stays identifiable.
  const struct {
    int err;
    const char* text;
  } cases[] = {
      {ENOTDIR, "بخشی از این مسیر پوشه نیست (Not a directory, os error 20)"},
      {EPERM, "اجازه این کار داده نشد (Operation not permitted, os error 1)"},
      {EACCES, "اجازه دسترسی به این مسیر وجود ندارد (Permission denied, os error 13)"},
      {ENOSPC, "فضای دیسک پر است (No space left on device, os error 28)"},
      {EROFS, "این دیسک فقط‌خواندنی است (Read-only file system, os error 30)"},
      {ECHILD, "سیستم عامل این کار را انجام نداد (No child processes, os error 10)"},
  };
  for (const auto& c : cases) EXPECT_EQ(varqesh::system_error_text(c.err), c.text) << c.err;
}
