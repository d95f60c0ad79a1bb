// One window per application folder: with two processes on one web-view data folder the page's
// local storage can be lost, so a second start asks the first, over a socket in the folder, to bring
// its window forward.
#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "desktop/window_state.h"

namespace varqesh::desktop {

namespace {

gboolean on_instance_connection(GSocketService*, GSocketConnection*, GObject*, gpointer) {
  if (g_shell->window) gtk_window_present(GTK_WINDOW(g_shell->window));
  return FALSE;
}

}  // namespace

bool claim_single_instance(const std::filesystem::path& folder) {
  const std::string lock_path = (folder / "instance.lock").string();
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  g_shell->instance_socket = (folder / "instance.sock").string();
  const bool socket_fits = g_shell->instance_socket.size() < 100;
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    if (socket_fits) {
      GSocketClient* client = g_socket_client_new();
      GSocketAddress* address = g_unix_socket_address_new(g_shell->instance_socket.c_str());
      GSocketConnection* conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
      if (conn) g_object_unref(conn);
      g_object_unref(address);
      g_object_unref(client);
    }
    return false;
  }
  // The descriptor stays open (and locked) until the process ends.
  if (socket_fits) {
    unlink(g_shell->instance_socket.c_str());
    g_shell->instance_service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(g_shell->instance_socket.c_str());
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(g_shell->instance_service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
      g_signal_connect(g_shell->instance_service, "incoming", G_CALLBACK(on_instance_connection), nullptr);
      g_socket_service_start(g_shell->instance_service);
    }
    g_object_unref(address);
  }
  return true;
}

}  // namespace varqesh::desktop
