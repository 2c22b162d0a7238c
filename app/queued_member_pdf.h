// The member list's PDF export prepared by a queue worker: the page submits an event of type
// kMemberPdfEventType whose input holds the search and the session (never a path), and the
// worker's routine (queue/member_pdf.hsc) prints it with RVQueuedExport into that session's
// private export folder; the event's result is the export's name for SendExport.
#pragma once

#include <string>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/value.h"

namespace app {

inline constexpr const char* kMemberPdfEventType = "memberpdf";

struct MemberPdfRequest {
  std::string sessionId, firstName, lastName, city, order;
};

// The event's input text: one NAME=value line each, line breaks of the values dropped.
std::string memberPdfInput(const MemberPdfRequest& request);
MemberPdfRequest parseMemberPdfInput(const std::string& input);

class RVQueuedExport : public host::Object {
 public:
  HOST_CLASS(RVQueuedExport, host::Object)

  std::string cErrorMsg;

  // Runs the search of the event's input on the server's member table and prints it; the
  // export's name, or empty text with cErrorMsg set.
  std::string PrintMembers(const std::string& tcInput, const host::Value& toServer);
};

void registerQueuedExportClasses();

}  // namespace app
