// Test fixture of the renderers: a runtime with its data session over tables in a temporary
// directory, the current request and response as a handler sees them, and quoted markup.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"
#include "http/request.h"
#include "http/response_string_no_buffer.h"
#include "http/response_test_support.h"
#include "render/render_classes.h"
#include "render/show_cursor.h"

namespace render_test {

using host::Value;
using host::data::FieldDef;
using response_test::bytes;

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    registerResponseClasses();
    registerRenderClasses();
    rt_.settings().deleted = true;  // the server hides deleted records
  }

  // Creates a table file with the rows and leaves it selected.
  host::data::Cursor& makeTable(const std::string& name, std::vector<FieldDef> fields,
                                const std::vector<std::vector<Value>>& rows) {
    host::Error err;
    EXPECT_TRUE(session().createTable(dir_ / name, std::move(fields), name, err)) << err.message;
    host::data::Cursor& c = *session().current();
    for (const auto& row : rows) {
      std::vector<std::pair<int, Value>> values;
      for (size_t i = 0; i < row.size(); ++i) values.emplace_back(int(i), row[i]);
      EXPECT_TRUE(c.append(values, err)) << err.message;
    }
    return c;
  }

  // Makes a request and a response current, as the process framework does for a handler.
  void handlerRequest(const std::string& queryString, const std::string& formVars = {}) {
    request_ = host::make<http::qxRequest>();
    request_->cQueryString = queryString;
    request_->cFormVars = formVars.empty() ? std::string() : "&" + formVars;
    response_ = host::make<qxResponseStringNoBuffer>();
    frame_.declare("request", Value(host::Ref<host::Object>(request_)));
    frame_.declare("response", Value(host::Ref<host::Object>(response_)));
  }

  host::data::DataSession& session() { return host::data::dataSession(rt_); }
  host::Ref<qxShowCursor> renderer() { return qxShowCursor::create(); }

  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::PrivateFrame frame_{"handler"};
  host::Ref<http::qxRequest> request_;
  host::Ref<qxResponseStringNoBuffer> response_;
};

inline FieldDef field(const char* name, host::Type type, int width = 10, int decimals = 0,
                      bool nullable = false) {
  return {name, type, width, decimals, nullable};
}

}  // namespace render_test
