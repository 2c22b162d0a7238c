// qxResponseStringNoBuffer: the in-memory response.
#include "http/response_string_no_buffer.h"

#include "host/core/class_builder.h"

// Returns a copy of the whole reply and leaves cOutput as it is, so repeated calls give the same
// text until something is written or cleared.
std::string qxResponseStringNoBuffer::GetOutput(bool) { return cOutput; }

HOST_DEFINE_CLASS(qxResponseStringNoBuffer, "qxResponseStringNoBuffer")
void qxResponseStringNoBuffer::describe(host::ClassBuilder<qxResponseStringNoBuffer>& c) {
  c.property("cOutput", &qxResponseStringNoBuffer::cOutput)
      .method("GetOutputNoClear", &qxResponseStringNoBuffer::GetOutputNoClear);
}
