// A second process for the table tests: appends, holds a table or a record lock, hands out keys.
//
//   data_worker append PATH N TAG        append N records (WHO = TAG, SEQ = 1..N), shared
//   data_worker write PATH START LOG     print "ready", then append SEQ = START, START+1, ...
//                                        until killed; each SEQ is logged to LOG after its
//                                        append returned
//   data_worker hold PATH                open shared, print "ready", wait for stdin to close
//   data_worker lock PATH RECNO          also lock record RECNO
//   data_worker newid PATH N             print N keys from qxBusiness::CreateNewId
//   data_worker maint PATH pack|zap|reindex   open exclusively, print "ready", run the
//                                        operation once, print "done"
//   data_worker create PATH              print "ready", create the table (who C(1), seq N(10)),
//                                        print "done"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/runtime.h"
#include "host/data/business_object.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"

using namespace host;
using namespace host::data;

namespace {

int failWith(const Error& e) {
  std::fprintf(stderr, "data_worker: %s\n", e.message.c_str());
  return 1;
}

void waitForStdinClose() {
  std::puts("ready");
  std::fflush(stdout);
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1], path = argv[2];
  Runtime rt;
  RuntimeScope scope(rt);
  Error err;
  if (cmd == "newid" && argc == 4) {
    qxBusiness bo;
    bo.cFileName = path;
    bo.cAlias = "keys";
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
      int64_t id = bo.CreateNewId();
      if (id <= 0) return std::fprintf(stderr, "data_worker: %s\n", bo.cErrorMsg.c_str()), 1;
      std::printf("%lld\n", static_cast<long long>(id));
    }
    return 0;
  }
  if (cmd == "maint" && argc == 4) {
    OpenOptions exclusive;
    exclusive.exclusive = true;
    auto c = Cursor::open(path, exclusive, &rt, err);
    if (!c) return failWith(err);
    std::string op = argv[3];
    std::puts("ready");
    std::fflush(stdout);
    bool ok = op == "pack"  ? c->pack(err)
              : op == "zap" ? c->zap(err)
                            : op == "reindex" && c->reindex(err);
    if (!ok) return failWith(err);
    std::puts("done");
    return 0;
  }
  if (cmd == "create") {
    std::puts("ready");
    std::fflush(stdout);
    auto c = Cursor::create(
        path, {{"who", Type::Character, 1, 0, false}, {"seq", Type::Numeric, 10, 0, false}}, &rt,
        err);
    if (!c) return failWith(err);
    std::puts("done");
    return 0;
  }
  auto c = Cursor::open(path, OpenOptions{}, &rt, err);
  if (!c) return failWith(err);
  if (cmd == "append" && argc == 5) {
    for (int i = 1, n = std::atoi(argv[3]); i <= n; ++i)
      if (!c->append({{0, Value(argv[4])}, {1, Value(i)}}, err)) return failWith(err);
    return 0;
  }
  if (cmd == "write" && argc == 5) {
    int log = ::open(argv[4], O_WRONLY | O_APPEND | O_CREAT, 0644);
    std::puts("ready");
    std::fflush(stdout);
    for (long seq = std::atol(argv[3]);; ++seq) {
      if (!c->append({{0, Value("W")}, {1, Value(int64_t(seq))}}, err)) return failWith(err);
      std::string line = std::to_string(seq) + "\n";
      if (::write(log, line.data(), line.size()) < 0) return 1;
    }
  }
  if (cmd == "hold") {
    waitForStdinClose();
    return 0;
  }
  if (cmd == "lock" && argc == 4) {
    if (!c->lockRecord(std::atoll(argv[3]), err)) return failWith(err);
    waitForStdinClose();
    return 0;
  }
  return 2;
}
