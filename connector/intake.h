// The library's callbacks for one connection and its requests: intake of the headers and the
// body within the limits, and the bookkeeping as connections come and go.
#pragma once

#include <microhttpd.h>

#include <cstddef>

namespace connector {

void* uriLog(void*, const char* uri, MHD_Connection*);
void completed(void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode);
void notifyConnection(void* cls, MHD_Connection* c, void** socketContext,
                      MHD_ConnectionNotificationCode code);
MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                  const char* version, const char* uploadData, size_t* uploadSize, void** conCls);

}  // namespace connector
