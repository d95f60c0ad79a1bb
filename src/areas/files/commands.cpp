// The files area's commands: nine file dialogs with their fixed filters, whole-file writes
// and reads, showing a folder, and ending the program. The dialogs answer from the dialog's
// callback (deferred commands); every other command answers when its body returns.
#include <optional>
#include <string>

#include "areas/files/files.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// A save dialog with one filter; the page may propose the file name.
auto save_dialog(FileFilter filter) {
  // The returned handler owns the filter, because the parameter it came from is gone once
  // save_dialog returns, while the registered command may be called many times. ask_save_path
  // copies the filter into its request, so the handler's own stays intact from call to call. The
  // handler returns nothing itself: the dialog's completion calls done with the chosen path, with
  // null when the user cancels, or with an error when the dialog fails.
  return [filter = std::move(filter)](AppHandle& app, std::optional<std::string> default_path, ReplyFn done) {
    ask_save_path(app, filter, std::move(default_path), std::move(done));
  };
}

// An open dialog with one filter.
auto open_dialog(FileFilter filter) {
  // Takes no proposed name, so the commands built on it declare no param.
  return [filter = std::move(filter)](AppHandle& app, ReplyFn done) { ask_open_path(app, filter, std::move(done)); };
}

// These filters must stay above files_commands: objects in one source file are initialized in the
// order they are defined, and the table copies the filters while it is being built.
const FileFilter kBackupSave{"پشتیبان ورقش", {"zip"}};
// Opening offers one extension more than saving: a .db file can be picked here, but a backup is
// saved under the zip filter alone.
const FileFilter kBackupOpen{"پشتیبان ورقش", {"zip", "db"}};
// Wider than the filter of pick_image_file: it adds bmp and the document types. Extensions are
// written without a dot, as in the other filters.
const FileFilter kAttachments{"مدرک",
                              {"png", "jpg", "jpeg", "webp", "gif", "bmp", "pdf", "txt", "doc", "docx", "xls", "xlsx"}};

// A deferred body replies through its ReplyFn and returns void, so its signature does not show the
// type of the answer; answers<> states it, as an optional because a cancelled dialog gives null.
// The param names are the keys the page sends, listed in the order of the body's parameters. Every
// entry here is local_only. force_exit ends the process inside its body, so that command never
// gets as far as an answer.
const CommandRegistrar files_commands(
    "files",
    {
        deferred_command("show_save_dialog", save_dialog(kBackupSave), param<std::optional<std::string>>("defaultPath"))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("show_open_dialog", open_dialog(kBackupOpen))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("show_open_directory_dialog", &ask_folder_path)
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("save_pdf_file_dialog", save_dialog({"PDF", {"pdf"}}),
                         param<std::optional<std::string>>("defaultPath"))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("save_excel_file_dialog", save_dialog({"Excel", {"xlsx"}}),
                         param<std::optional<std::string>>("defaultPath"))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("save_text_file_dialog", save_dialog({"Text", {"txt"}}),
                         param<std::optional<std::string>>("defaultPath"))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("pick_excel_file", open_dialog({"Excel", {"xlsx", "xls"}}))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("pick_image_file", open_dialog({"تصویر", {"png", "jpg", "jpeg", "webp", "gif"}}))
            .local_only()
            .answers<std::optional<std::string>>(),
        deferred_command("pick_attachment_file", open_dialog(kAttachments))
            .local_only()
            .answers<std::optional<std::string>>(),

        async_command("write_file_bytes", &write_file_bytes, param<std::string>("path"),
                      param<std::vector<uint8_t>>("bytes"))
            .local_only(),
        async_command("write_file_base64", &write_file_base64, param<std::string>("path"),
                      param<std::string>("base64Data"))
            .local_only(),
        async_command("read_file_bytes", &read_file_bytes, param<std::string>("path")).local_only(),
        async_command("open_folder_in_file_manager", &open_folder_in_file_manager, param<std::string>("path"))
            .local_only(),
        sync_command("force_exit", &force_exit).local_only(),
    });

}  // namespace

}  // namespace varqesh
