// Shared gauge pages of the workers.
#include "connector/worker_gauges.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace connector {
namespace {

// Keeps one WorkerGauges in a page of shared memory: create makes the memfd and builds the object
// in it, and mapWorkerGauges gives a process holding that descriptor its own view of the same
// page.
constexpr size_t kPageSize = 4096;
constexpr const char* kName = "varnex-worker-gauges";
static_assert(sizeof(WorkerGauges) <= kPageSize);

}  // namespace

std::unique_ptr<SharedGauges> SharedGauges::create() {
  int fd = ::memfd_create(kName, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* at = MAP_FAILED;
  // A new memfd is empty, and touching a mapping past its end raises SIGBUS, so it is sized first.
  if (::ftruncate(fd, kPageSize) == 0)
    at = ::mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SharedGauges>(new SharedGauges(fd, new (at) WorkerGauges));
}

SharedGauges::~SharedGauges() {
  ::munmap(gauges_, kPageSize);
  ::close(fd_);
}

// A descriptor that fails the checks stays open; one that passes is closed even when mmap fails.
WorkerGauges* mapWorkerGauges(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != kPageSize)
    return nullptr;
  char target[PATH_MAX] = {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  // The link reads like "/memfd:varnex-worker-gauges (deleted)", hence a search, not an exact
  // comparison.
  if (n <= 0 || std::string(target, size_t(n)).find(kName) == std::string::npos) return nullptr;
  void* at = ::mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);  // the mapping stays
  // Only a cast: constructing here would reset gauges already in use.
  return at == MAP_FAILED ? nullptr : static_cast<WorkerGauges*>(at);
}

}  // namespace connector
