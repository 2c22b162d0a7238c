// An in-process server and its runtime.
#include "connector/server_slot.h"

namespace connector {

// The runtime is made first and stays current while the factory and Init run. A null server or a
// failed Init leaves server_ empty, which is what ok() reports.
ServerSlot::ServerSlot(const ServerFactory& factory, const std::string& startPath)
    : runtime_(std::make_unique<host::Runtime>()) {
  host::RuntimeScope scope(*runtime_);
  host::Ref<server::qxServer> s = factory ? factory() : host::make<server::qxServer>();
  if (!s) return;
  s->lComObject = true;
  s->lShowServerForm = false;
  s->setStartPath(startPath);
  if (!s->Init()) {
    runtime_->release("goVXServer");
    return;
  }
  server_ = std::move(s);
}

// The server is dropped here, not left to member destruction, so that it goes while its runtime is
// still current.
ServerSlot::~ServerSlot() {
  host::RuntimeScope scope(*runtime_);
  runtime_->release("goVXServer");
  server_.reset();
}

// Dereferences server_ unchecked, so call it only when ok() is true.
std::string ServerSlot::processHit(std::string& message) {
  host::RuntimeScope scope(*runtime_);
  return server_->ProcessHit(message);
}

http::Reply ServerSlot::processRequest(http::Request request) {
  host::RuntimeScope scope(*runtime_);
  return server_->ProcessRequest(std::move(request));
}

void ServerSlot::run(const std::function<void(server::qxServer&)>& fn) {
  host::RuntimeScope scope(*runtime_);
  fn(*server_);
}

}  // namespace connector
