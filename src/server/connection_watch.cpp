// Admission of the LAN server's connections, the choice of the one that makes room, the receive
// time limits, and the thread that shuts down a connection past its limit.
#include "server/connection_watch.h"

#include <sys/socket.h>

#include <algorithm>
#include <tuple>

namespace varqesh {

namespace {

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ConnectionWatch::Clock::now().time_since_epoch()).count();
}

// How long the door waits for shut-down connections to be closed before it refuses a newcomer.
constexpr auto kDroppingWait = std::chrono::milliseconds(250);

}  // namespace

ConnectionWatch::ConnectionWatch(Limits limits) : limits_(limits), thread_([this] { watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  thread_.join();
  for (Watched* c : connections_) delete c;
}

ConnectionWatch::Admission ConnectionWatch::admit(int fd, uint32_t address) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto held_here = [&] {
    const auto it = held_by_address_.find(address);
    return it == held_by_address_.end() ? 0u : it->second;
  };
  if (held_here() >= limits_.per_address) return Admission::OverAddressShare;
  if (held_ >= limits_.total) {
    // The HTTP layer closes what was shut down; while it is behind, the newcomer waits.
    dropping_changed_.wait_for(lock, kDroppingWait, [&] { return dropping_ < kMostDropping || held_ < limits_.total; });
    if (held_here() >= limits_.per_address) return Admission::OverAddressShare;
  }
  if (held_ >= limits_.total) {
    Watched* victim = dropping_ < kMostDropping ? choose_to_drop() : nullptr;
    if (victim == nullptr) return Admission::Full;
    // Shut down, not closed: the socket stays the HTTP layer's, which sees it end and closes it.
    ::shutdown(victim->fd_, SHUT_RDWR);
    victim->dropping_ = true;
    victim->deadline_.store(0, std::memory_order_relaxed);
    ++dropping_;
    release(victim->address_);
  }
  ++held_by_address_[address];
  ++held_;
  // A socket number is given again only once its connection has closed, so an entry left by one
  // that the HTTP layer dropped unopened is replaced here, never taken by another connection.
  admitted_at_[fd] = now_ns();
  return Admission::Admitted;
}

void ConnectionWatch::abandoned(int fd, uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  admitted_at_.erase(fd);
  release(address);
}

ConnectionWatch::Watched* ConnectionWatch::opened(int fd, uint32_t address) {
  auto* connection = new Watched(fd, address);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto admitted = admitted_at_.find(fd);
  if (admitted != admitted_at_.end()) {
    start_request(connection, admitted->second);
    admitted_at_.erase(admitted);
  } else {
    start_request(connection, now_ns());
  }
  connections_.insert(connection);
  return connection;
}

void ConnectionWatch::closed(Watched* connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connection);
    if (connection->dropping_) {
      --dropping_;
    } else {
      release(connection->address_);
    }
  }
  dropping_changed_.notify_all();
  delete connection;
}

void ConnectionWatch::ready(Watched* connection) const {
  connection->answered_before_.store(true, std::memory_order_relaxed);
  start_request(connection, now_ns());
}

void ConnectionWatch::start_request(Watched* connection, int64_t now) const {
  connection->since_.store(now, std::memory_order_relaxed);
  connection->deadline_.store(now + std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.receive).count(),
                              std::memory_order_relaxed);
  connection->stage_.store(Watched::Stage::Head);
}

size_t ConnectionWatch::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

size_t ConnectionWatch::kept_alive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [](const Watched* c) {
    return !c->dropping_ && c->stage_.load() == Watched::Stage::Head &&
           c->answered_before_.load(std::memory_order_relaxed);
  }));
}

// Under the mutex. The stages and times are read as they are this moment; one that changes while
// the choice is made only moves that connection's place by one.
ConnectionWatch::Watched* ConnectionWatch::choose_to_drop() const {
  using Stage = Watched::Stage;
  Watched* chosen = nullptr;
  std::tuple<int, int64_t> chosen_rank{};
  for (Watched* c : connections_) {
    if (c->dropping_) continue;
    int kind = 0;
    switch (c->stage_.load()) {
      case Stage::Head:
        kind = c->answered_before_.load(std::memory_order_relaxed) ? 1 : 0;
        break;
      case Stage::Body:
        kind = 2;
        break;
      case Stage::Answering:
        kind = 3;
        break;
      case Stage::AnsweringSignedIn:
        continue;
    }
    const std::tuple<int, int64_t> rank{kind, c->since_.load(std::memory_order_relaxed)};
    if (chosen == nullptr || rank < chosen_rank) {
      chosen = c;
      chosen_rank = rank;
    }
  }
  return chosen;
}

// Under the mutex.
void ConnectionWatch::release(uint32_t address) {
  --held_;
  const auto it = held_by_address_.find(address);
  if (it != held_by_address_.end() && --it->second == 0) held_by_address_.erase(it);
}

void ConnectionWatch::watch() {
  // A limit is kept to within an eighth of itself (a quarter of a second at most).
  const auto step = std::clamp<std::chrono::milliseconds>(limits_.receive / 8, std::chrono::milliseconds(10),
                                                          std::chrono::milliseconds(250));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_changed_.wait_for(lock, step, [&] { return stopping_; })) {
    const int64_t now = now_ns();
    for (Watched* c : connections_) {
      const int64_t deadline = c->deadline_.load(std::memory_order_relaxed);
      // Shut down, not closed: the socket stays the HTTP layer's, which sees it end and closes it.
      if (deadline != 0 && deadline < now) {
        ::shutdown(c->fd_, SHUT_RDWR);
        c->deadline_.store(0, std::memory_order_relaxed);
      }
    }
  }
}

}  // namespace varqesh
