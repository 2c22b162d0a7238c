// Replies handed to the HTTP layer.
#include "connector/reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "connector/pages.h"

namespace connector {

MHD_Result queueReply(MHD_Connection* c, Reply r) {
  MHD_Response* resp = nullptr;
  if (!r.bodyFile.empty()) {
    int fd = ::open(r.bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || uint64_t(st.st_size) < r.bodyOffset) {
      if (fd >= 0) ::close(fd);
      return queueReply(
          c, http::decodeReply(errorReply(403, "Forbidden", "The file cannot be read.")));
    }
    resp = MHD_create_response_from_fd_at_offset64(uint64_t(st.st_size) - r.bodyOffset, fd,
                                                   r.bodyOffset);
    if (!resp) {
      ::close(fd);
      return MHD_NO;
    }
  } else {
    // The response sends the reply's body from its own buffer, which it frees when done.
    auto* body = new std::string(std::move(r.body));
    resp = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    if (!resp) {
      delete body;
      return MHD_NO;
    }
  }
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(resp, name.c_str(), value.c_str());
  MHD_Result ok = MHD_queue_response(c, unsigned(r.status), resp);
  MHD_destroy_response(resp);
  return ok;
}

}  // namespace connector
