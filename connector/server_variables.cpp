// The request's headers as server variables.
#include "connector/server_variables.h"

#include <microhttpd.h>

namespace connector {

namespace {

// Carries the state from one callback to the next, since the library hands back only a plain
// pointer.
struct HeaderCollector {
  VariableSink sink;
  std::string allHttp;
  std::string name;  // reused for every header
};

// Called once per header; MHD_YES asks for the next one, even after a skip. X-Real-Ip becomes
// HTTP_X_REAL_IP, and credentials are matched on that upper-case form, so the client's spelling
// does not matter.
MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                         const char* value, size_t valueSize) {
  auto* h = static_cast<HeaderCollector*>(cls);
  if (!key) return MHD_YES;
  std::string& name = h->name;
  name.assign("HTTP_");
  for (size_t i = 0; i < keySize; ++i) {
    char ch = key[i];
    name += (ch == '-') ? '_' : (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
  }
  // Credentials never reach the application: REMOTE_USER says who was verified.
  if (name == "HTTP_AUTHORIZATION" || name == "HTTP_PROXY_AUTHORIZATION") return MHD_YES;
  std::string_view v = value ? std::string_view(value, valueSize) : std::string_view();
  // The separator goes before each entry but the first, so the list has no trailing line break.
  if (!h->allHttp.empty()) h->allHttp += '\n';
  h->allHttp.append(name).append(1, ':').append(v);
  h->sink.add(name, v);
  return MHD_YES;
}

}  // namespace

// ALL_HTTP is added last because it is complete only after the walk.
void addHeaderVariables(MHD_Connection* c, const VariableSink& sink) {
  HeaderCollector headers{sink, {}, {}};
  headers.allHttp.reserve(512);
  MHD_get_connection_values_n(c, MHD_HEADER_KIND, &collectHeader, &headers);
  sink.add("ALL_HTTP", headers.allHttp);
}

}  // namespace connector
