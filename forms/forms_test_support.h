// Test fixture of the form renderers: a runtime with the model, the language and tables in a
// temporary directory; forms are defined in script and taken from a public variable.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "forms/dhtml_form.h"
#include "forms/form_classes.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/test_dir.h"
#include "host/ui/ui_classes.h"
#include "http/response_classes.h"
#include "http/response_string_no_buffer.h"

namespace forms_test {

class FormsTest : public ::testing::Test {
 public:
  FormsTest() {
    registerResponseClasses();
    host::ui::registerUiClasses();
    host::lang::registerLanguageClasses();
    forms::registerFormClasses();
    host::lang::attachTableEngine(rt_);
    scope_ = std::make_unique<host::RuntimeScope>(rt_);
  }

  // Runs code that leaves an object in the public variable goForm, and returns that object.
  host::Ref<host::Object> makeForm(const std::string& code) {
    host::Value result;
    host::Error err;
    std::string all = "PUBLIC goForm\n" + code;
    EXPECT_TRUE(host::lang::runCode(rt_, all, result, err)) << err.message << " in " << err.code;
    host::Variable* v = rt_.find("goForm");
    return v ? v->value.object() : host::Ref<host::Object>();
  }

  void run(const std::string& code) {
    host::Value result;
    host::Error err;
    EXPECT_TRUE(host::lang::runCode(rt_, code, result, err)) << err.message << " in " << err.code;
  }

  host::Value eval(const std::string& expr) {
    host::Value v;
    host::Error err;
    EXPECT_TRUE(host::lang::evaluate(rt_, expr, v, err)) << err.message;
    return v;
  }

  // A renderer over the form writing into a fresh string response.
  template <class Form = qxDHTMLForm>
  host::Ref<Form> renderer(const host::Ref<host::Object>& form) {
    auto r = host::make<Form>();
    r->attachContainer(form, host::make<qxResponseStringNoBuffer>(), false);
    return r;
  }

  std::string table(const std::string& name) { return dir_ / name; }

  host::sys::TestDir dir_;
  host::Runtime rt_;
  std::unique_ptr<host::RuntimeScope> scope_;
};

// Shows CR LF as the text {CRLF} so that expected markup reads as it is written.
inline std::string shown(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += "{CRLF}";
      ++i;
    } else if (s[i] == '\t') {
      out += "{TAB}";
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace forms_test
