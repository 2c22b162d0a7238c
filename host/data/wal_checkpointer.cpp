// The background checkpoint thread of a process and the commit hook that feeds it.
#include "host/data/wal_checkpointer.h"

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "host/sys/system.h"

namespace host::data {
namespace {

constexpr std::chrono::milliseconds kPause{10};

// The thread's connection to one file. Kept between checkpoints (an open parses the schema and
// sets up every extension), and opened again when the file has been replaced or removed, so that
// it never keeps an old file alive.
struct Connection {
  sqlite3* db = nullptr;
  host::sys::FileId file;
  ~Connection() { sqlite3_close_v2(db); }
};

struct Checkpointer {
  // Held for each checkpoint run here, by the thread or inline. SQLite refuses a second
  // checkpoint outright while one runs, so an inline one waits here for the thread's instead.
  std::mutex checkpointing;
  std::mutex mu;
  std::condition_variable wake;
  std::set<std::string> pending;
  // Per file, the log frames the last checkpoint here copied back: a log that is long only
  // because it has not started over yet needs no new checkpoint.
  std::map<std::string, int> copied;
  bool running = false;
  // The thread's connections, under `checkpointing`; the files they are to, also under `mu`, so
  // that a closing table asks for the first lock only when there is one to drop.
  std::map<std::string, std::unique_ptr<Connection>> connections;
  std::set<std::string> connected;
};

// A forked child has no checkpoint thread, and the parent's mutex may have been held by one at
// the fork: the child starts over with fresh state (the old one is left as it was).
std::atomic<Checkpointer*> current{new Checkpointer};
std::once_flag forkHandler;

bool stillThere(const std::string& path, const Connection& c) {
  return host::sys::fileId(path) == c.file;
}

std::unique_ptr<Connection> connect(const std::string& path) {
  auto c = std::make_unique<Connection>();
  auto file = host::sys::fileId(path);
  if (!file) return nullptr;
  c->file = *file;
  // A fresh connection knows the file is in WAL mode only once it has read from it.
  if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(c->db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) !=
          SQLITE_OK)
    return nullptr;
  return c;
}

void checkpointLoop(Checkpointer* state) {
  std::unique_lock lock(state->mu);
  for (;;) {
    state->wake.wait(lock, [&] { return !state->pending.empty(); });
    std::string path = *state->pending.begin();
    state->pending.erase(state->pending.begin());
    lock.unlock();
    {
      std::lock_guard running(state->checkpointing);
      auto& conn = state->connections[path];
      if (conn && !stillThere(path, *conn)) conn.reset();
      if (!conn) conn = connect(path);
      {
        std::lock_guard note(state->mu);
        if (conn)
          state->connected.insert(path);
        else
          state->connected.erase(path);
      }
      int frames = 0, copied = 0;
      if (!conn) {
        state->connections.erase(path);
      } else if (sqlite3_wal_checkpoint_v2(conn->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                           &copied) == SQLITE_OK) {
        std::lock_guard note(state->mu);
        state->copied[path] = copied;
      }
    }
    // Commits keep asking while the log is long: a pause between runs leaves the disk to them.
    std::this_thread::sleep_for(kPause);
    lock.lock();
  }
}

void request(const char* path, int frames) {
  Checkpointer* state = current.load(std::memory_order_acquire);
  std::lock_guard lock(state->mu);
  int& copied = state->copied[path];
  if (frames < copied) copied = 0;  // the log has started over
  if (frames - copied < kBackgroundFrames) return;
  state->pending.insert(path);
  if (!state->running) {
    state->running = true;
    host::sys::startThreadWithoutSignals([state] { checkpointLoop(state); }).detach();
  }
  state->wake.notify_one();
}

int afterCommit(void*, sqlite3* db, const char* schema, int frames) {
  if (frames >= kInlineFrames) {
    // A restarting checkpoint: it waits (busy handler) for the other writers' commits and copies
    // every frame back, so the next write rewinds the log. A passive one never catches up while
    // other connections keep committing, and the log then grows without end.
    std::lock_guard running(current.load(std::memory_order_acquire)->checkpointing);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  } else if (frames >= kBackgroundFrames) {
    const char* path = sqlite3_db_filename(db, schema);
    if (path && *path) request(path, frames);
  }
  return SQLITE_OK;
}

}  // namespace

void dropCheckpointConnection(const std::string& path) {
  Checkpointer* state = current.load(std::memory_order_acquire);
  {
    std::lock_guard lock(state->mu);
    if (!state->connected.count(path)) return;
  }
  std::lock_guard running(state->checkpointing);
  state->connections.erase(path);
  std::lock_guard lock(state->mu);
  state->connected.erase(path);
}

void attachWalCheckpointer(sqlite3* db) {
  std::call_once(forkHandler, [] {
    pthread_atfork(nullptr, nullptr,
                   [] { current.store(new Checkpointer, std::memory_order_release); });
  });
  sqlite3_wal_hook(db, afterCommit, nullptr);
  // The log may grow to kInlineFrames pages under load; when it starts over, its file is cut
  // back to about what SQLite's default policy leaves.
  sqlite3_exec(db, "PRAGMA journal_size_limit=4194304", nullptr, nullptr, nullptr);
}

}  // namespace host::data
