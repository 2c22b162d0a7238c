// The transaction context a server takes part in when lUseMTS is set: a small interface of our
// own that an embedding program provides. Without one every transaction hook is inert.
#pragma once

#include "host/core/object.h"

namespace server {

// The context of one request's transaction.
class qxObjectContext : public host::Custom {
  HOST_CLASS(qxObjectContext, host::Custom)
 public:
  virtual void SetComplete() {}
  virtual void SetAbort() {}
};

// The application server object ("MTXaS.Appserver.1" by name) that hands out contexts.
class qxTransactionServer : public host::Custom {
  HOST_CLASS(qxTransactionServer, host::Custom)
 public:
  // Null when there is no transaction for the current call.
  virtual host::Ref<qxObjectContext> GetObjectContext() { return {}; }
};

}  // namespace server
