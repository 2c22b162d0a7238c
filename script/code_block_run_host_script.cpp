// RunHostScript: code block text written into the current response.
#include "script/code_block_run_host_script.h"

#include <vector>

#include "host/core/class_builder.h"

namespace varnex {

RunHostScript::RunHostScript() {
  lAccumulateMergedText = true;
  lWriteAccumulatedText = false;
}

host::Ref<RunHostScript> RunHostScript::create(std::span<const host::Value> args) {
  auto block = host::make<RunHostScript>();
  block->Init(args);
  return block;
}

void RunHostScript::ProcessText(const std::string& text) {
  CodeBlockHost& h = host();
  host::Error error;
  if (!h.setTextMergeOn(error)) {
    Error(error, "ProcessText");
    return;
  }
  std::string merged = InternalMergeText(text);
  // InternalMergeText reports failure through lError and not through its result, so the flag has
  // to be read before the text is used, or the output of a failed merge would reach the response.
  if (lError) return;
  host::Value response;
  // The name is evaluated again for each text block, so the text goes to whatever `response`
  // refers to at that moment.
  if (!h.evaluate("response", response, error)) {
    Error(error, "ProcessText");
    return;
  }
  // A value can be of object type and still hold no object, and the call below dereferences it, so
  // both are tested.
  if (!response.isObject() || !response.object()) {
    error = host::makeError(host::kErrTypeMismatch);
    error.message = "The name response does not refer to a response object.";
    error.code = "response";
    Error(error, "ProcessText");
    return;
  }
  std::vector<host::Value> args{host::Value(merged)};
  host::Value ignored;
  host::CallStatus status = response.object()->callMethod("Write", args, ignored, &error);
  // This status gets an error that names WRITE, while other failures are recorded with what
  // callMethod left in error.
  if (status == host::CallStatus::NoSuchMember)
    error = host::makeError(host::kErrMemberNotFound, "WRITE");
  if (status != host::CallStatus::Ok) Error(error, "ProcessText");
}

HOST_DEFINE_CLASS(RunHostScript, "RunHostScript")

void RunHostScript::describe(host::ClassBuilder<RunHostScript>&) {}

}  // namespace varnex
