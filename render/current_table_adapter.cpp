// The response's current table over the table engine's selected work area.
#include "render/current_table_adapter.h"

#include <memory>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/lang.h"
#include "http/response_table.h"

namespace render {
namespace {

// Lets code written against host::CurrentTable read the cursor selected in the current runtime's
// data session. installCurrentTableAdapter registers a factory that looks up the runtime and
// cursor on each call and wraps them in a new WorkAreaTable, or returns null when either is
// absent. The wrapper holds references and no position of its own, so goTop and skip move the
// cursor itself, and it must not outlive the runtime or the cursor.
class WorkAreaTable : public host::CurrentTable {
 public:
  WorkAreaTable(host::Runtime& rt, host::data::Cursor& cursor) : rt_(rt), cursor_(cursor) {}

  size_t fieldCount() const override { return cursor_.fields().size(); }
  std::string fieldName(size_t index) const override {
    return index < cursor_.fields().size() ? cursor_.fields()[index].name : std::string();
  }
  bool goTop(host::Error& error) override { return cursor_.goTop(error); }
  bool eof() const override { return cursor_.eof(); }
  bool skip(host::Error& error) override { return cursor_.skip(1, error); }
  bool field(size_t index, host::Value& value, host::Error& error) const override {
    // Indexes count from 0 but the error text counts from 1: index 3 in a table of three fields
    // reports "field 4".
    if (index >= cursor_.fields().size()) {
      error = host::makeError(host::kErrInvalidArgument);
      error.details = "field " + std::to_string(index + 1);
      return false;
    }
    value = cursor_.field(int(index));
    return true;
  }
  bool evaluate(std::string_view expression, host::Value& value, host::Error& error) override {
    return host::lang::evaluate(rt_, expression, value, error);
  }

 private:
  host::Runtime& rt_;
  host::data::Cursor& cursor_;
};

}  // namespace

void installCurrentTableAdapter() {
  // A provider set earlier stays in place, so the order in which layers install theirs decides
  // which one is used.
  if (host::hasCurrentTableProvider()) return;
  host::setCurrentTableProvider([]() -> std::unique_ptr<host::CurrentTable> {
    host::Runtime* rt = host::Runtime::current();
    if (!rt) return nullptr;
    host::data::Cursor* cursor = host::data::dataSession(*rt).current();
    if (!cursor) return nullptr;
    return std::make_unique<WorkAreaTable>(*rt, *cursor);
  });
}

}  // namespace render
