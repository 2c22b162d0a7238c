// Class-table registration of the responses and header builders.
#include "http/response_classes.h"

#include "host/core/class_table.h"
#include "http/asp_response.h"
#include "http/html_header.h"
#include "http/http_header.h"
#include "http/response.h"
#include "http/response_file.h"
#include "http/response_string.h"
#include "http/response_string_no_buffer.h"

// Hands each class to the process-wide table by type alone; the name a script uses comes from the
// class's own definition, as HOST_DEFINE_CLASS gives it for qxResponseFile, so a new class needs
// both.
void registerResponseClasses() {
  auto& table = host::ClassTable::global();
  table.add<qxResponse>();
  table.add<qxResponseFile>();
  table.add<qxResponseStringNoBuffer>();
  table.add<qxResponseString>();
  table.add<qxHTTPHeader>();
  table.add<qxHTMLHeader>();
  table.add<qxASPResponse>();
}
