// Attachments: names, extensions and media types; copies made under the size limit and never from
// the program's own folder; the rows listed, counted, moved and deleted; opening with the system;
// stored names that would reach outside the folder never touching a file there; and a copy that
// always lies beside the book whose row names it, even when a restore switches books mid-add.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup.h"
#include "areas/cashflow/cashflow.h"
#include "db/location.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "support/scripted_services.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::error_text_of;
using testing::write_text_file;

// This is the lower-case form of a version 4 UUID: the third group starts with 4 and the fourth
// with 8, 9, a or b. regex_match needs the whole string to fit, so the test cuts the first 36
// characters (32 digits and 4 hyphens) off a stored name before matching.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Gives each test a book, scripted services in place of the system's, and a folder of user files
// beside the program's own. Files reach the attachments folder through add(), or are written there
// by hand together with insert_row() when a test needs a state that a normal add would not
// produce.
class AttachmentsTest : public testing::BookTest {
 protected:
  // The base class goes first, because the attachments folder is asked of an app_ that already has
  // its book. dir_ is read once here: after a restore it still names the old folder, which the
  // last test depends on.
  void SetUp() override {
    BookTest::SetUp();
    app_.set_services(&services_);
    dir_ = attachments_dir(app_);
    sources_ = home_.root() / "user files";
    fs::create_directories(sources_);
  }
  // services_ is a member of this class and is destroyed before the app_ of the base class, so the
  // pointer is taken back first.
  void TearDown() override { app_.set_services(nullptr); }

  // Calling it twice with one name gives the same path, so tests that need separate files use
  // separate names.
  fs::path source(const std::string& name, const std::string& content = "x") {
    write_text_file(sources_ / name, content);
    return sources_ / name;
  }
  // Passes no description and defaults to a negative owner; owners may be negative, and the
  // cleanup by age below treats those apart from zero.
  Attachment add(const std::string& name, int64_t owner = -5, const std::string& type = "expense") {
    return add_attachment(app_, type, owner, source(name).string(), std::nullopt);
  }
  // Names of the files in the attachments folder.
  std::set<std::string> stored_files() {
    // The iterator throws if dir_ is missing, so the folder has to exist before this is called. A
    // set makes the comparison independent of the order in which the directory is listed.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // Writes the row directly, so the stored name is taken unchecked and no file is made for it. The
  // row id belongs to the connection's latest insert and must be read before another one follows.
  int64_t insert_row(const std::string& type, int64_t owner, const std::string& stored) {
    conn().execute("INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) VALUES (?1, ?2, 'f', ?3)",
                   {type, owner, stored});
    return conn().last_insert_rowid();
  }
  // Counts across both types and every owner, so zero means that the table is empty.
  int64_t rows() { return conn().query_integer("SELECT COUNT(*) FROM attachments"); }

  ScriptedServices services_;
  fs::path dir_;
  fs::path sources_;
};

TEST(AttachmentNames, SanitizingReplacesNineCharactersThenTrimsBlanksThenDots) {
  // The order of steps shows in the results: " . " loses its blanks, then its dot, and the empty
  // rest becomes "attachment", while ". a ." has no outer blanks to lose and keeps the inner ones
  // once its dots are gone. No-break and em spaces count as blanks; the zero-width non-joiner does
  // not and stays.
  const std::pair<const char*, const char*> cases[] = {
      {"Report.pdf", "Report.pdf"},
      {"a:b?c*d.pdf", "a_b_c_d.pdf"},
      {"x\\y/z\"<>|.txt", "x_y_z____.txt"},
      {"  ..رسید ۱.pdf..  ", "رسید ۱.pdf"},
      {"...", "attachment"},
      {"", "attachment"},
      {" . ", "attachment"},
      {". a .", " a "},  // blanks come off before the dots, never after
      {"\u00a0name\u2003", "name"},
      {"ok\u200c.pdf", "ok\u200c.pdf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(AttachmentNames, ExtensionIsAfterTheLastDotUnlessThatDotStartsTheName) {
  // An empty extension and no extension are different answers: "a." gives an empty string,
  // ".bashrc" gives none. In "..a" the last dot is the second character, so it does not start the
  // name and "a" follows it.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Report.PDF", "PDF"}, {"README", std::nullopt}, {".bashrc", std::nullopt}, {"a.", ""}, {"a.b.c", "c"},
      {"..a", "a"},          {"x.   ", "   "},         {"فاکتور.jpeg", "jpeg"},
  };
  for (const auto& [in, ext] : cases) EXPECT_EQ(file_name_extension(in), ext) << in;
}

TEST(AttachmentNames, MediaTypesOfTheTwelveExtensionsInAnyCase) {
  // Letter case is ignored but blanks are not, so " pdf" has no type. An unknown extension gives
  // no value instead of a general fallback type.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"png", "image/png"},
      {"JPG", "image/jpeg"},
      {"Jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"PDF", "application/pdf"},
      {"txt", "text/plain"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"exe", std::nullopt},
      {"", std::nullopt},
      {" pdf", std::nullopt},
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(mime_type_for_extension(ext), type) << ext;
}

TEST(AttachmentNames, TheGeneratedFormIsWhatNewStoredNamesLookLike) {
  // The generator and the recogniser have to agree even on awkward extensions: none, blanks, a
  // slash, letters outside ASCII, or an empty one. Otherwise a name the program made itself would
  // not be known as its own.
  for (const std::optional<std::string>& ext :
       {std::optional<std::string>(), std::optional<std::string>("PDF"), std::optional<std::string>("   "),
        std::optional<std::string>("a/b"), std::optional<std::string>("فاکتور"), std::optional<std::string>("")}) {
    const std::string name = new_stored_name(ext);
    EXPECT_TRUE(is_generated_stored_name(name)) << name;
  }
  const char* not_generated[] = {
      "receipt.pdf",
      "0B7E9C52-3C2D-4F8E-9A41-6D2F1E7C8B90.pdf",  // capitals
      "0b7e9c52-3c2d-1f8e-9a41-6d2f1e7c8b90.pdf",  // version 1
      "0b7e9c52-3c2d-4f8e-7a41-6d2f1e7c8b90.pdf",  // not the RFC variant
      "0b7e9c523c2d4f8e9a416d2f1e7c8b90",          // no hyphens
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b9",       // one digit short
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90x",     // no dot before the extension
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.",     // an empty extension
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.tar.gz",
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90. pdf",
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.a:b",
      "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90 copy.pdf",
  };
  // Each name misses the form by one trait. The last few have a good UUID but an extension the
  // generator would not write: an extension taken after the last dot holds no dot, and cleaning
  // removes leading blanks and replaces the colon.
  for (const char* name : not_generated) EXPECT_FALSE(is_generated_stored_name(name)) << name;
}

TEST(AttachmentNames, EntityTypesInAnyCaseWithBlanksElseTheArgumentAsGiven) {
  EXPECT_EQ(validate_attachment_entity_type(" Expense "), "expense");
  EXPECT_EQ(validate_attachment_entity_type("INCOME"), "income");
  for (const char* wrong : {"invoice", " Invoice ", "", "expenses"}) {
    // The error repeats the argument untouched, so " Invoice " keeps its blanks and capital
    // although the comparison ignores both. For an empty argument the message ends after the colon
    // and its space.
    EXPECT_EQ(error_text_of([&] { validate_attachment_entity_type(wrong); }),
              std::string("نوع پیوست نامعتبر است: ") + wrong);
  }
}

TEST_F(AttachmentsTest, StoredNameIsAUuidWithTheCleanedExtensionInItsOwnCase) {
  const struct {
    const char* source;
    const char* suffix;  // after the UUID
    std::optional<std::string> mime;
  } cases[] = {
      {"Report.PDF", ".PDF", "application/pdf"}, {"README", "", std::nullopt},        {".profile", "", std::nullopt},
      {"ends-in-dot.", "", std::nullopt},        {"photo.jpg", ".jpg", "image/jpeg"},
  };
  // An empty extension is dropped before any cleaning, so "ends-in-dot." gets no suffix at all,
  // although cleaning an empty name would give "attachment".
  for (const auto& c : cases) {
    const Attachment a = add(c.source);
    const std::string uuid = a.stored_name.substr(0, 36);
    EXPECT_TRUE(std::regex_match(uuid, kUuid)) << a.stored_name;
    // Comparing everything from position 36 on proves that nothing stands between the UUID and the
    // extension. For a name of exactly 36 characters substr gives an empty string and does not
    // throw.
    EXPECT_EQ(a.stored_name.substr(36), c.suffix) << c.source;
    EXPECT_EQ(a.mime_type, c.mime) << c.source;
    // The row keeps the user's own name in cleaned form, apart from the stored one; for ".profile"
    // that is "profile", because leading dots are trimmed.
    EXPECT_EQ(a.file_name, sanitize_file_name(c.source));
    EXPECT_EQ(a.full_path, (dir_ / a.stored_name).string());
    EXPECT_TRUE(fs::exists(a.full_path));
  }
  // A path is trimmed before its name is read, so only a name given directly can end in blanks.
  EXPECT_EQ(new_stored_name(std::string("   ")).substr(36), ".attachment");
  // Left as it is, the slash would turn the stored name into a path through a subfolder.
  EXPECT_EQ(new_stored_name(std::string("a/b")).substr(36), ".a_b");
  // Two calls without an extension differ only in the UUID, so this shows that each call draws a
  // new one.
  EXPECT_NE(new_stored_name(std::nullopt), new_stored_name(std::nullopt));
}

TEST_F(AttachmentsTest, AddRecordsTheRowAsReadBack) {
  const fs::path src = source("رسید.pdf", "hello");
  // Type, path and description each carry outer blanks here, the path a tab as well, and all three
  // have to be trimmed for the checks below to hold.
  const Attachment a = add_attachment(app_, " Expense ", -17, "  " + src.string() + "\t", std::string("  یادداشت "));
  EXPECT_GT(a.id, 0);
  EXPECT_EQ(a.entity_type, "expense");
  EXPECT_EQ(a.entity_id, -17);
  // "hello" is five bytes long, and the row records that length.
  EXPECT_EQ(a.size_bytes, 5);
  EXPECT_EQ(a.description, "یادداشت");
  EXPECT_TRUE(a.created_at.has_value());
  EXPECT_EQ(testing::read_text_file(a.full_path), "hello");
  EXPECT_TRUE(fs::exists(src));  // the user's own file stays where it was
  // Adding one source again is no conflict, since each copy gets a stored name of its own.
  EXPECT_EQ(add_attachment(app_, "income", 1, src.string(), std::nullopt).description, std::nullopt);
  // A description made of blanks alone, the ideographic space included, is stored as none, so a
  // reader need not tell empty text from a missing one.
  EXPECT_EQ(add_attachment(app_, "income", 1, src.string(), std::string(" \u3000 ")).description, std::nullopt);
}

TEST_F(AttachmentsTest, StoredCopiesAreNeverExecutable) {
  const fs::path src = source("tool.sh", "#!/bin/sh\n");
  fs::permissions(src, fs::perms::all);
  // The mask belongs to the whole process and is put back right after the add. With a usual mask
  // of 022, a file created with 0666 would end as 0644 anyway and hide what mode was asked for;
  // with 0 the requested mode shows as it is.
  const mode_t old_mask = umask(0);
  const Attachment a = add_attachment(app_, "expense", 1, src.string(), std::nullopt);
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(a.full_path.c_str(), &st), 0);
  // 07777 keeps the permission bits with setuid, setgid and sticky and drops the file type. The
  // source had 0777, so equality with 0644 shows that its mode was not carried over.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(AttachmentsTest, SourcesThatAreNoRegularFileOrLieInTheProgramFolderAreRefused) {
  const fs::path inside = home_.app_dir() / "secret.key";
  write_text_file(inside, "k");
  const fs::path link = sources_ / "innocent.pdf";
  // The link itself lies among the user's files and has a harmless name, so it is refused only if
  // the check follows it to its target.
  fs::create_symlink(inside, link);
  // An absent file, a blank path and a folder share one message. The open database is refused by
  // the same rule as any other file in the program's folder.
  const std::pair<std::string, std::string> cases[] = {
      {(sources_ / "absent.pdf").string(), kAttachmentSourceMissingText},
      {"   ", kAttachmentSourceMissingText},
      {sources_.string(), kAttachmentSourceMissingText},
      {inside.string(), kAttachmentFromAppFolderText},
      {link.string(), kAttachmentFromAppFolderText},
      {resolve_database_path().string(), kAttachmentFromAppFolderText},
  };
  for (const auto& [path, text] : cases) {
    EXPECT_EQ(error_text_of([&] { add_attachment(app_, "expense", 1, path, std::nullopt); }),
              testing::without_zwnj(text))
        << path;
  }
  // The source is a good one here, so the refusal can come from the type alone.
  EXPECT_EQ(error_text_of([&] { add_attachment(app_, "invoice", 1, source("a.pdf").string(), std::nullopt); }),
            "نوع پیوست نامعتبر است: invoice");
  EXPECT_TRUE(stored_files().empty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(AttachmentsTest, TwentyMebibytesAreAcceptedAndOneByteMoreIsRefusedWithNothingCopied) {
  const fs::path at_limit = sources_ / "limit.pdf";
  const fs::path over = sources_ / "over.pdf";
  write_text_file(at_limit, "");
  write_text_file(over, "");
  // resize_file works on an existing file, which is why both are written empty first. The added
  // length reads as zero bytes.
  fs::resize_file(at_limit, kAttachmentSizeLimit);
  fs::resize_file(over, kAttachmentSizeLimit + 1);

  EXPECT_EQ(error_text_of([&] { add_attachment(app_, "expense", 1, over.string(), std::nullopt); }),
            testing::without_zwnj(kAttachmentTooLargeText));
  // Checked before the accepted file is added, because its copy would lie in the same folder.
  EXPECT_TRUE(stored_files().empty());
  const Attachment a = add_attachment(app_, "expense", 1, at_limit.string(), std::nullopt);
  EXPECT_EQ(a.size_bytes, kAttachmentSizeLimit);
  // The row's number and the file on disk are compared separately, since a copy cut short could
  // still have the right size recorded.
  EXPECT_EQ(fs::file_size(a.full_path), static_cast<uintmax_t>(kAttachmentSizeLimit));
  write_text_file(sources_ / "empty.txt", "");
  // Size zero is a valid size and is not taken for a missing source.
  EXPECT_EQ(add_attachment(app_, "expense", 1, (sources_ / "empty.txt").string(), std::nullopt).size_bytes, 0);
}

TEST_F(AttachmentsTest, TheLimitHoldsForTheBytesCopiedNotForWhatTheMetadataSaid) {
  // A file of the proc file system reports size 0 and yet reads hundreds of bytes: a source that
  // grew after its size was read looks the same to the copy.
  ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
  const fs::path target = dir_ / "grown.txt";
  // With a limit of 16 and a reported size of 0, a check of the metadata would let the file pass;
  // the refusal has to come from counting the bytes as they are read.
  EXPECT_EQ(error_text_of([&] { copy_attachment_source("/proc/self/status", target, 16); }),
            testing::without_zwnj(kAttachmentTooLargeText));
  // By the time the limit is passed the target may already be partly written, so the refusal has
  // to remove it.
  EXPECT_FALSE(fs::exists(target));
  // The same source and target now succeed under the larger limit, and the function returns the
  // number of bytes it copied, not the reported size.
  EXPECT_GT(copy_attachment_source("/proc/self/status", target, kAttachmentSizeLimit), 16);
  EXPECT_EQ(error_text_of([&] { copy_attachment_source("/proc/self/status", target, kAttachmentSizeLimit); }),
            testing::without_zwnj(
                "کپی فایل پیوست ناموفق بود: فایلی با همین نام از قبل وجود دارد (File exists, os error 17)"));
  EXPECT_TRUE(fs::exists(target));  // an existing file is never replaced, nor removed by the refusal
}

TEST_F(AttachmentsTest, AFailedInsertRemovesTheCopy) {
  // A temporary trigger lives with its connection and is not stored in the book. It fires because
  // the add writes through that same connection, and the text given to RAISE comes back as the
  // error.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The copy is made before the row is written, so a refused insert has to take the file away
  // again.
  EXPECT_EQ(error_text_of([&] { add("a.pdf"); }), "refused");
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(AttachmentsTest, ListsAndCountsPerOwner) {
  const Attachment first = add("a.pdf", 5);
  const Attachment second = add("b.png", 5);
  add("c.pdf", -7);
  add("d.pdf", 5, "income");
  // Owner 5 has rows under both types, so a filter by owner alone would give three. Rows come back
  // in the order in which they were added.
  const auto listed = get_attachments(app_, "EXPENSE", 5);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, first.id);
  EXPECT_EQ(listed[1].id, second.id);
  // Comparing the whole JSON form shows that a listed row carries the same fields and values as
  // the one returned by the add.
  EXPECT_EQ(listed[1].to_json(), second.to_json());
  EXPECT_TRUE(get_attachments(app_, "expense", 6).empty());

  // JSON object keys are strings, so the owner ids appear quoted, -7 with its sign. Owner 5 counts
  // 2 and not 3, because the income row is left out.
  EXPECT_EQ(get_attachment_counts(app_, "expense").dump(), R"({"-7":1,"5":2})");
  EXPECT_EQ(get_attachment_counts(app_, " income").dump(), R"({"5":1})");
  conn().execute("DELETE FROM attachments WHERE entity_type = 'income'");
  // Without rows the answer is an empty object, not null, so a caller can look up an owner without
  // a check first.
  EXPECT_EQ(get_attachment_counts(app_, "income").dump(), "{}");
  EXPECT_EQ(error_text_of([&] { get_attachment_counts(app_, "invoice"); }), "نوع پیوست نامعتبر است: invoice");
}

TEST_F(AttachmentsTest, ReassignMovesOneOwnersRowsOfOneType) {
  add("a.pdf", -9);
  add("b.pdf", -9);
  add("c.pdf", -9, "income");
  // The owner number means something only together with its type: the two expense rows move from
  // -9 to 12, and the income row under the same number stays.
  reassign_attachments(app_, "Expense", -9, 12);
  EXPECT_EQ(get_attachments(app_, "expense", 12).size(), 2u);
  EXPECT_TRUE(get_attachments(app_, "expense", -9).empty());
  EXPECT_EQ(get_attachments(app_, "income", -9).size(), 1u);
  reassign_attachments(app_, "expense", -100, 12);  // owns nothing: a success that changes nothing
  EXPECT_EQ(get_attachments(app_, "expense", 12).size(), 2u);
}

TEST_F(AttachmentsTest, DeleteRemovesTheRowAndItsCopyUnlessAnotherRowNamesIt) {
  const Attachment a = add("a.pdf");
  delete_attachment(app_, a.id);
  EXPECT_FALSE(fs::exists(a.full_path));
  EXPECT_EQ(rows(), 0);
  // The row decides whether an attachment exists, so a second delete of one id is an error, while
  // a copy already gone from the disk, as below, is not.
  EXPECT_EQ(error_text_of([&] { delete_attachment(app_, a.id); }), "پیوست یافت نشد");

  const Attachment by_hand = add("b.pdf");
  fs::remove(by_hand.full_path);
  delete_attachment(app_, by_hand.id);
  EXPECT_EQ(rows(), 0);

  // Two rows naming one copy (a restored or edited book): the copy goes with the last of them.
  const Attachment shared = add("c.pdf");
  // The twin has another type and another owner, so the search for other users of the copy has to
  // cover the whole table.
  const int64_t twin = insert_row("income", 3, shared.stored_name);
  delete_attachment(app_, shared.id);
  EXPECT_TRUE(fs::exists(shared.full_path));
  delete_attachment(app_, twin);
  EXPECT_FALSE(fs::exists(shared.full_path));
}

TEST_F(AttachmentsTest, OpenHandsTheVeryPathToTheSystem) {
  const Attachment a = add("a.pdf");
  open_attachment(app_, a.id);
  // A name the shell would read as syntax is handed over as it is.
  write_text_file(dir_ / "x.p&d%20f", "y");
  const int64_t odd = insert_row("expense", 1, "x.p&d%20f");
  open_attachment(app_, odd);
  // Compares whole paths in the order of opening: "&" has not cut the name and "%20" has not
  // become a blank.
  EXPECT_EQ(services_.opened_paths(), (std::vector<fs::path>{a.full_path, dir_ / "x.p&d%20f"}));

  fs::remove(a.full_path);
  EXPECT_EQ(error_text_of([&] { open_attachment(app_, a.id); }), "فایل پیوست روی دیسک پیدا نشد");
  EXPECT_EQ(error_text_of([&] { open_attachment(app_, 999); }), "پیوست یافت نشد");
  // The copy of this row still exists, so the error comes from the service, whose reason is
  // appended to the message.
  services_.set_open_path_failure("no application for it");
  EXPECT_EQ(error_text_of([&] { open_attachment(app_, odd); }), "باز کردن فایل ناموفق بود: no application for it");
  // Still the two from before: a missing copy and an unknown id stop before the system is asked,
  // and a failed opening is not recorded.
  EXPECT_EQ(services_.opened_paths().size(), 2u);
}

TEST_F(AttachmentsTest, StoredNamesThatLeaveTheFolderNeverTouchAFileOutsideIt) {
  // "../x" names a file beside the folder; "a\\b" a file of the folder whose name holds a separator
  // of other systems. Both exist, so only the refusal keeps them.
  const fs::path outside = dir_.parent_path() / "x";
  write_text_file(outside, "keep");
  write_text_file(dir_ / "a\\b", "keep");
  // A real expense is needed because deleting it takes its attachments along, which is a second
  // way for a stored name to reach a file removal.
  const int64_t expense = add_cashflow(
      app_, CashflowKind::Expense,
      [] {
        CashflowInput in;
        in.date = "2024-03-01";
        in.category_id = 1;
        in.amount = 10;
        in.payment_status = "pending";
        return in;
      }(),
      std::nullopt);
  // Each name goes through three removals: by id at once, with its expense, and by age. The first
  // runs while no other row names the file, so sharing cannot be what spares it. Six rows are left
  // after the loop, three for each of the later two.
  for (const char* evil : {"../x", "/etc/passwd", "a\\b"}) {
    const int64_t id = insert_row("expense", 1, evil);
    // The refusal reads like a missing copy, although the named files do exist.
    EXPECT_EQ(error_text_of([&] { open_attachment(app_, id); }), "فایل پیوست روی دیسک پیدا نشد") << evil;
    delete_attachment(app_, id);
    insert_row("expense", expense, evil);
    conn().execute(
        "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, created_at) "
        "VALUES ('expense', -1, 'f', ?1, datetime('now', '-3 days'))",
        {std::string(evil)});
  }
  // Takes the three rows owned by the expense; the cleanup after it takes the three of owner -1,
  // which are three days old.
  delete_cashflow(app_, CashflowKind::Expense, expense);
  cleanup_orphan_attachments(app_, dir_);
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(services_.opened_paths().empty());
  EXPECT_EQ(testing::read_text_file(outside), "keep");
  EXPECT_EQ(testing::read_text_file(dir_ / "a\\b"), "keep");
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST_F(AttachmentsTest, CleanupByAgeKeepsACopyThatALaterRowStillNames) {
  // A row goes when its owner is negative and its age is past a limit between one hour and two
  // days. Owner 0 stays at nine days, and a NULL date stays because a comparison with NULL is not
  // true in SQL.
  const struct {
    int64_t owner;
    const char* stored;
    const char* created;  // SQL expression
    bool row_kept;
  } cases[] = {
      {-1, "old.pdf", "datetime('now', '-2 days')", false},
      {-2, "shared.pdf", "datetime('now', '-2 days')", false},
      {-3, "shared.pdf", "datetime('now', '-1 hour')", true},
      {0, "zero.pdf", "datetime('now', '-9 days')", true},
      {-4, "null-date.pdf", "NULL", true},
  };
  for (const auto& c : cases) {
    write_text_file(dir_ / c.stored, "x");
    // The date is joined into the statement because a bound value would be stored as text and not
    // evaluated.
    conn().execute(std::string("INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, "
                               "created_at) VALUES ('income', ?1, 'f', ?2, ") +
                       c.created + ")",
                   {c.owner, c.stored});
  }
  cleanup_orphan_attachments(app_, dir_);
  // Two of the five rows go but only one file: the row of owner -2 leaves shared.pdf behind,
  // because the younger row of owner -3 names it too.
  EXPECT_EQ(stored_files(), (std::set<std::string>{"shared.pdf", "zero.pdf", "null-date.pdf"}));
  EXPECT_EQ(rows(), 3);
}

TEST_F(AttachmentsTest, TheFolderIsMadeByTheFirstOperationThatNeedsIt) {
  // SetUp had a folder to work with, so it is removed here to show that asking for its path
  // creates it again.
  fs::remove_all(dir_);
  EXPECT_EQ(get_attachments_dir(app_), dir_.string());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(AttachmentsTest, CommandsDecodeTheirKeysAndAnswerTheirJsonForms) {
  const fs::path src = source("a.pdf");
  // Arguments use camel case keys such as entityId, while the answers use the column style,
  // entity_id. The negative id has to survive the way through JSON.
  Reply r = run_command_blocking(app_, "add_attachment",
                                 Json{{"entityType", "expense"}, {"entityId", -3}, {"sourcePath", src.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["entity_id"], -3);
  EXPECT_TRUE(r.value["description"].is_null());
  const int64_t id = r.value["id"].get<int64_t>();
  r = run_command_blocking(app_, "get_attachment_counts", Json{{"entityType", "expense"}});
  EXPECT_EQ(r.value.dump(), R"({"-3":1})");
  r = run_command_blocking(app_, "reassign_attachments",
                           Json{{"entityType", "expense"}, {"fromEntityId", -3}, {"toEntityId", 8}});
  // Commands without a result answer success with a null value, so both parts are checked.
  EXPECT_TRUE(r.ok && r.value.is_null());
  r = run_command_blocking(app_, "get_attachments", Json{{"entityType", "expense"}, {"entityId", 8}});
  ASSERT_TRUE(r.value.is_array());
  EXPECT_EQ(r.value[0]["id"], id);
  EXPECT_TRUE(run_command_blocking(app_, "open_attachment", Json{{"id", id}}).ok);
  EXPECT_EQ(run_command_blocking(app_, "get_attachments_dir", Json::object()).value, dir_.string());
  r = run_command_blocking(app_, "delete_attachment", Json{{"id", id}});
  EXPECT_TRUE(r.ok && r.value.is_null());
  // The delete by command removes the copy as well as the row.
  EXPECT_TRUE(stored_files().empty());
}

// Holds every opening of a file by a write lease: an open elsewhere waits in the kernel until the
// lease is given up, which lets a test stop a command exactly where it opens its source.
class OpeningHold {
 public:
  // The kernel grants a write lease only while nobody else has the file open, so the hold is set
  // up before the code under test starts. If it is refused, fd_ goes back to -1 and held() tells
  // the test.
  explicit OpeningHold(const fs::path& file) {
    // Set before the lease is asked for, since the default action of SIGIO ends the process.
    old_sigio_ = signal(SIGIO, SIG_IGN);  // the lease's break would otherwise be told by SIGIO
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // The lease goes first: a break reported after the old handler is back would reach that handler.
  ~OpeningHold() {
    release();
    signal(SIGIO, old_sigio_);
  }
  // To be asked before wait_for_opening(), which on fd_ -1 would return true at once, because the
  // failed fcntl does not give F_WRLCK.
  bool held() const { return fd_ >= 0; }
  // True once another opening waits for the lease (bounded: ten seconds).
  bool wait_for_opening() const {
    for (int i = 0; i < 10000; ++i) {
      // While a break is pending, F_GETLEASE gives the type the lease must be lowered to, not
      // F_WRLCK, and that change is the sign that somebody is waiting.
      if (::fcntl(fd_, F_GETLEASE) != F_WRLCK) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void release() {
    // Makes a second call harmless, as when the test releases by hand and the destructor follows.
    if (fd_ < 0) return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  sighandler_t old_sigio_;
};

// The add has checked its source and is about to copy it when a restore switches the program to
// another book: the row goes to the book in use when it is written, and so must the copy.
TEST_F(AttachmentsTest, AnAddCutAcrossARestoreKeepsItsCopyBesideTheBookThatHoldsItsRow) {
  // The archive is made before the add, so its book has no row for the receipt, and a row found
  // after the restore must have been written by the add.
  const BackupResult archive = backup_database(app_, (home_.root() / "book.zip").string());
  const fs::path src = source("receipt.pdf", "paper");
  OpeningHold hold(src);
  if (!hold.held()) GTEST_SKIP() << "this file system takes no leases";
  // The launch policy forces a separate thread; a deferred call would not start before get(), and
  // the wait below would run out.
  auto adding =
      std::async(std::launch::async, [&] { return add_attachment(app_, "expense", 7, src.string(), std::nullopt); });
  ASSERT_TRUE(hold.wait_for_opening());
  // Runs to its end while the add is stopped at its source. It has to take less than the kernel's
  // lease break time, after which the kernel would let the add go on by itself.
  restore_database(app_, archive.path);
  hold.release();
  // get() also rethrows whatever the add threw, so a failed add fails the test here.
  const Attachment added = adding.get();

  const fs::path restored = attachments_dir(app_);
  // If the restore had kept the same folder, the checks after it would prove nothing, so the test
  // stops here.
  ASSERT_NE(restored, dir_);
  // conn() now reads the restored book, so the row is looked for where the restore put the
  // program.
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM attachments WHERE stored_name = ?1", {added.stored_name}), 1);
  EXPECT_EQ(fs::path(added.full_path), restored / added.stored_name);
  EXPECT_EQ(testing::read_text_file(restored / added.stored_name), "paper");
  EXPECT_TRUE(stored_files().empty()) << "nothing left beside the book that was switched away from";
}

}  // namespace
}  // namespace varqesh
