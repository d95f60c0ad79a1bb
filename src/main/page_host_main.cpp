// The test page host: serves the embedded page over plain HTTP on 127.0.0.1 with the window's own page
// script, whose bridge here posts to `POST /ipc` instead of the window's message handler, and answers
// those messages through the same dispatcher and the same plugin commands. Dialogs answer from
// scripted queues that the tests fill through the /__test/ endpoints. For tests only; never installed.
//
//   varqesh-page-host [--port N] [--lan-port M] [--lan-origin ORIGIN]...
//       N = 0 or absent: a free port; the data folder is XDG_DATA_HOME. With --lan-port, the LAN
//       server runs beside it on 127.0.0.1:M (0: a free port) and answers cross-origin requests of
//       the host's own page, as it answers the window's, and of each --lan-origin (the page of
//       another host that works against this one as a LAN client).
//
// It prints "[PageHost] listening on http://127.0.0.1:PORT" once it accepts connections (after
// "[PageHost] LAN server at http://127.0.0.1:PORT" when asked for), and stops on SIGTERM,
// on SIGINT, or when its parent process ends.
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "desktop/page_files.h"
#include "desktop/page_scripts.h"
#include "desktop/permissions.h"
#include "desktop/plugin_commands.h"
#include "dispatch/dispatcher.h"
#include "main/setup.h"
#include "server/lan_server.h"
#include "util/error.h"
#include "util/http_settings.h"
#include "util/json.h"
// The tests' scripted services, by path: this host is itself a test program, built only with the
// tests or the benchmarks.
#include "../../tests/support/scripted_services.h"

namespace varqesh {
namespace {

// The page host's side of the shell's plugin commands: it writes down what the page asked for (the
// addresses opened, the messages shown, the window's destroys and zoom) and answers the questions of
// its message boxes from a queue the tests fill. Its window is a pretend one that stays maximized
// until the page toggles it, and events have no way into a browser's page, so none is delivered.
// The /ipc handler runs on the server's threads: every call holds the one lock.
class ScriptedShell : private desktop::PluginHost {
 public:
  void queue_answers(const Json& answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Json& a : answers) answers_.push_back(a.is_boolean() && a.get<bool>());
  }
  Json record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Json{{"opened", opened_}, {"messages", messages_}, {"destroyed", destroyed_}, {"zoom", zoom_}};
  }

  // A plugin command of the page's document `load`, answered before this returns.
  Reply run(const std::string& name, const Json& args, const std::string& load) {
    std::lock_guard<std::mutex> lock(mutex_);
    Reply reply{false, nullptr, "the command ended without an answer"};
    listeners_.note_call(load);
    desktop::run_plugin_call(*this, listeners_, name, args, load, true, [&](Reply r) { reply = std::move(r); });
    return reply;
  }

 private:
  void open_address(const std::string& address) override { opened_.push_back(address); }
  void show_message(const desktop::MessageBox& box, std::function<void(bool)> done) override {
    messages_.push_back(box.message);
    if (box.kind == desktop::MessageBox::Kind::message || answers_.empty()) return done(false);
    const bool answer = answers_.front();
    answers_.pop_front();
    done(answer);
  }
  void set_zoom(double factor) override { zoom_ = factor; }
  void destroy_window() override { ++destroyed_; }
  std::string window_title() override { return desktop::kWindowTitle; }
  bool window_is_maximized() override { return maximized_; }
  void toggle_maximize() override { maximized_ = !maximized_; }
  void deliver_event(std::string_view, long long, const std::string&) override {}

  mutable std::mutex mutex_;
  desktop::EventListeners listeners_;
  std::deque<bool> answers_;
  std::vector<std::string> opened_;
  std::vector<std::string> messages_;
  int destroyed_ = 0;
  double zoom_ = 1.0;
  bool maximized_ = true;
};

// The answer to /ipc as it stands: never compressed (the host is a test tool, and its tests measure
// the program, not a compressor; the library would compress a JSON answer for any browser), and not
// copied into the response (a long list is tens of megabytes). The library compresses only a body it
// holds, never one given by a provider of known length.
void send_uncompressed(httplib::Response& res, std::string text, const char* content_type) {
  auto body = std::make_shared<const std::string>(std::move(text));
  res.set_content_provider(body->size(), content_type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, length);
  });
}

// The longest /ipc body whose announced length is taken at its word before it is read.
constexpr uint64_t kLongestReservedBody = uint64_t{1} << 30;

int run(int argc, char** argv) {
  int port = 0;
  int lan_port = -1;  // no LAN server
  std::vector<std::string> lan_origins;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--lan-port" && i + 1 < argc) {
      lan_port = std::atoi(argv[++i]);
    } else if (arg == "--lan-origin" && i + 1 < argc) {
      lan_origins.emplace_back(argv[++i]);
    } else {
      std::cerr << "usage: varqesh-page-host [--port N] [--lan-port M] [--lan-origin ORIGIN]...\n";
      return 2;
    }
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  AppHandle app;
  try {
    setup_app(app, [](AppHandle&, uint16_t) {
      std::cout << "[PageHost] the LAN server is never started by the page host" << std::endl;
    });
  } catch (const std::exception& e) {
    std::cerr << "setup failed: " << e.what() << std::endl;
    return 101;
  }

  ScriptedShell shell;
  ScriptedServices services;
  app.set_services(&services);
  httplib::Server server;
  apply_http_server_settings(server);
  std::string own_origin;

  // Only our own page (or a client that sends no Origin, as the tests' own requests) may drive the
  // back end or the scripted dialogs through the host; every other origin, "null" included, gets 403.
  const auto refused = [&](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Origin") || req.get_header_value("Origin") == own_origin) return false;
    res.status = 403;
    return true;
  };

  // The body is read here, into a text of its announced length, and let go once it is read as a
  // message: a long one (a PDF's bytes) is then not held twice while the command runs.
  server.Post("/ipc", [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    if (refused(req, res)) return;
    std::string body;
    if (const auto length = req.get_header_value<uint64_t>("Content-Length"); length <= kLongestReservedBody) {
      body.reserve(static_cast<size_t>(length));
    }
    read([&](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    Reply reply;
    try {
      desktop::BridgeMessage message = desktop::parse_bridge_message(body, &is_byte_list_argument);
      std::string().swap(body);
      if (desktop::is_plugin_command(message.cmd)) {
        reply = shell.run(message.cmd, message.args, message.load);
      } else {
        reply = run_command_blocking(app, message.cmd, std::move(message.args));
      }
    } catch (const AppError& e) {
      reply = Reply{false, nullptr, e.text()};
    }
    send_uncompressed(res, std::move(reply).envelope_text(), "application/json");
  });
  server.Post("/__test/dialog-answers", [&](const httplib::Request& req, httplib::Response& res) {
    if (refused(req, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_array()) {
      res.status = 400;
      return;
    }
    shell.queue_answers(body);
    res.set_content("{}", "application/json");
  });
  // [{"path": "/chosen"}, null (cancelled), {"failed": true}, ...] for the commands' file dialogs.
  server.Post("/__test/file-dialog-answers", [&](const httplib::Request& req, httplib::Response& res) {
    if (refused(req, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_array()) {
      res.status = 400;
      return;
    }
    for (const Json& a : body) {
      if (a.is_object() && a.contains("path") && a["path"].is_string()) {
        services.push_answer(FileDialogAnswer::chosen(a["path"].get<std::string>()));
      } else if (a.is_object() && a.contains("failed")) {
        services.push_answer(FileDialogAnswer::failed());
      } else {
        services.push_answer(FileDialogAnswer::cancelled());
      }
    }
    res.set_content("{}", "application/json");
  });
  // What the page asked of the shell's plugins, and the files the commands opened with the system.
  server.Get("/__test/record", [&](const httplib::Request& req, httplib::Response& res) {
    if (refused(req, res)) return;
    Json record = shell.record();
    Json files = Json::array();
    for (const auto& p : services.opened_paths()) files.push_back(p.string());
    record["opened_files"] = std::move(files);
    res.set_content(record.dump(), "application/json");
  });
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    auto page = desktop::serve_page_request(desktop::embedded_page_files(), req.path);
    if (!page) {
      res.status = 404;
      return;
    }
    // Every route of the page is index.html; it carries the page script, as the window's documents do.
    if (page->path == "/index.html") page->bytes = desktop::with_page_host_script(std::move(page->bytes));
    res.set_content(page->bytes, page->content_type);
  });

  const int bound =
      port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    std::cerr << "[PageHost] cannot listen on 127.0.0.1:" << port << std::endl;
    return 1;
  }
  own_origin = "http://127.0.0.1:" + std::to_string(bound);

  std::unique_ptr<LanServer> lan;
  std::thread lan_serving;
  if (lan_port >= 0) {
    LanServerOptions options;
    options.host = "127.0.0.1";
    options.port = static_cast<uint16_t>(lan_port);
    options.extra_origins = {own_origin};
    options.extra_origins.insert(options.extra_origins.end(), lan_origins.begin(), lan_origins.end());
    lan = std::make_unique<LanServer>(app, std::move(options));
    std::string error;
    if (!lan->bind(error)) {
      std::cerr << "[PageHost] cannot start the LAN server on 127.0.0.1:" << lan_port << ": " << error << std::endl;
      return 1;
    }
    lan_serving = std::thread([&] { lan->serve(); });
    std::cout << "[PageHost] LAN server at http://127.0.0.1:" << lan->port() << std::endl;
  }

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
  });
  // The socket listens from the bind on, so connections made after this line wait for the loop.
  std::thread listener([&] { server.listen_after_bind(); });
  std::cout << "[PageHost] listening on " << own_origin << std::endl;
  listener.join();
  // The listener ended on its own (it never does unless stopped): wake the stopper to finish.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  if (lan) {
    lan->stop();
    lan_serving.join();
  }
  app.set_services(nullptr);
  return 0;
}

}  // namespace
}  // namespace varqesh

int main(int argc, char** argv) { return varqesh::run(argc, argv); }
