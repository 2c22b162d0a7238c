// Objects: Destroy on the last release, members by name, the class table and creation by name.
#include "host/core/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"

namespace host {
namespace {

// Checks that native objects can be created and used purely by name. Two small classes publish C++
// fields and functions through describe(), and the fixture adds both to the global class table
// before each test. Objects come from make(), which only constructs them, or from createObject(),
// which also runs Init. Destroy() writes to the log declared here, which the tests share, so the
// fixture empties it first.
std::vector<std::string> gDestroyed;

class Recorder : public Custom {
  HOST_CLASS(Recorder, Custom)
 public:
  std::string cName = "rec";
  int nCount = 0;
  bool lOpen = false;
  Value vAny;
  Ref<Object> oChild;

  bool Init(const std::string& name, int count) {
    // Returns before any field changes; the creation test passes this name to make createObject()
    // fail.
    if (name == "refuse") return false;
    // An empty name keeps the default "rec", while nCount is overwritten even by 0.
    if (!name.empty()) cName = name;
    nCount = count;
    return true;
  }
  std::string Describe(const std::string& prefix) const { return prefix + cName; }
  int Add(int a, int b) { return a + b; }
  // The non-const reference makes first an output that callers by name find in their argument
  // list. Without a space, find() returns npos and substr() copies the whole text.
  void SplitName(const std::string& full, std::string& first) {
    first = full.substr(0, full.find(' '));
  }
  void Destroy() override {
    // Still whole here: fields and the child are readable.
    gDestroyed.push_back(cName + (oChild ? "+child" : ""));
  }
};

HOST_DEFINE_CLASS(Recorder, "Recorder")
void Recorder::describe(ClassBuilder<Recorder>& c) {
  // The order of these calls is the order propertyNames() reports, which a test below compares
  // entry by entry.
  c.property("cName", &Recorder::cName)
      .property("nCount", &Recorder::nCount)
      .property("lOpen", &Recorder::lOpen)
      .property("vAny", &Recorder::vAny)
      .property("oChild", &Recorder::oChild)
      .method("Init", &Recorder::Init)
      .method("Describe", &Recorder::Describe)
      .method("Add", &Recorder::Add)
      .method("SplitName", &Recorder::SplitName);
}

class Special : public Recorder {
  HOST_CLASS(Special, Recorder)
 public:
  std::string cExtra = "x";
  // Hides the base's function rather than overriding it, since Recorder::Describe is not virtual.
  // A call by name arrives here because describe() registers the name again for Special.
  std::string Describe(const std::string& prefix) const { return "special " + prefix; }
};

HOST_DEFINE_CLASS(Special, "Special")
void Special::describe(ClassBuilder<Special>& c) {
  c.property("cExtra", &Special::cExtra).method("Describe", &Special::Describe);
}

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDestroyed.clear();
    ClassTable::global().add<Recorder>();
    ClassTable::global().add<Special>();
  }
};

TEST_F(ObjectTest, DestroyRunsOnLastReleaseParentBeforeChild) {
  {
    Ref<Recorder> parent = make<Recorder>();
    parent->cName = "parent";
    Ref<Recorder> child = make<Recorder>();
    child->cName = "child";
    parent->oChild = child;
    Ref<Recorder> second = parent;
    child.reset();
    parent.reset();
    EXPECT_TRUE(gDestroyed.empty()) << "still referenced by 'second'";
  }
  // Dropping second logs the parent first; deleting the parent then drops oChild, the child's last
  // reference, which logs the child.
  ASSERT_EQ(gDestroyed.size(), 2u);
  EXPECT_EQ(gDestroyed[0], "parent+child");
  EXPECT_EQ(gDestroyed[1], "child");
}

TEST_F(ObjectTest, MembersWithoutRegardToCaseInDeclarationOrder) {
  Ref<Object> o = make<Special>();
  EXPECT_TRUE(o->hasProperty("CNAME"));
  EXPECT_TRUE(o->hasMethod("describe"));
  ASSERT_EQ(o->setProperty("ncount", Value(7)), CallStatus::Ok);
  EXPECT_EQ(o->get("NCount").text(), "7");
  EXPECT_TRUE(o->addProperty("zLate", Value("z")));
  EXPECT_TRUE(o->addProperty("aEarly", Value("a")));
  EXPECT_FALSE(o->addProperty("CNAME"));  // a class property already has the name
  // Recorder's properties come first, then Special's, then the dynamic ones as added: zLate stays
  // ahead of aEarly because nothing is sorted.
  std::vector<std::string> expected = {"cName",  "nCount", "lOpen", "vAny",
                                       "oChild", "cExtra", "zLate", "aEarly"};
  EXPECT_EQ(o->propertyNames(), expected);
  EXPECT_EQ(o->setProperty("nosuch", Value(1)), CallStatus::NoSuchMember);
  Error err;
  EXPECT_EQ(o->setProperty("nCount", Value("seven"), &err), CallStatus::Failed);
  EXPECT_EQ(err.number, kErrTypeMismatch);
  EXPECT_EQ(o->get("nCount").text(), "7") << "a failed assignment changes nothing";
}

TEST_F(ObjectTest, MethodsConvertArgumentsAndWriteBackReferences) {
  Ref<Object> o = make<Special>();
  std::vector<Value> args = {Value("the ")};
  Value result;
  ASSERT_EQ(o->callMethod("DESCRIBE", args, result), CallStatus::Ok);
  EXPECT_EQ(result.str(), "special the ") << "the subclass's method replaces the base's";

  std::vector<Value> sum = {Value(2), Value(3.0, 1)};
  ASSERT_EQ(o->callMethod("add", sum, result), CallStatus::Ok);
  EXPECT_EQ(result.text(), "5");

  std::vector<Value> missing = {};
  ASSERT_EQ(o->callMethod("add", missing, result), CallStatus::Ok);
  EXPECT_EQ(result.text(), "0") << "missing arguments take their defaults";

  // The space is at index 8, so substr(0, 8) gives "Northern", which is written back over the
  // second argument.
  std::vector<Value> split = {Value("Northern Lights"), Value("")};
  ASSERT_EQ(o->callMethod("SplitName", split, result), CallStatus::Ok);
  EXPECT_EQ(split[1].str(), "Northern");

  Error err;
  std::vector<Value> bad = {Value("x"), Value(1)};
  EXPECT_EQ(o->callMethod("add", bad, result, &err), CallStatus::Failed);
  EXPECT_EQ(err.number, kErrInvalidArgument);
  std::vector<Value> tooMany = {Value(1), Value(2), Value(3)};
  EXPECT_EQ(o->callMethod("add", tooMany, result, &err), CallStatus::Failed);
  EXPECT_EQ(err.number, kErrInvalidArgument);
  EXPECT_EQ(o->callMethod("nosuch", missing, result, &err), CallStatus::NoSuchMember);
  EXPECT_EQ(err.number, kErrMemberNotFound);
}

TEST_F(ObjectTest, CreateByNameRunsInit) {
  std::vector<Value> args = {Value("named"), Value(3)};
  Ref<Object> o = createObject("recorder", args);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->className(), "Recorder");
  EXPECT_EQ(o->get("cName").str(), "named");
  EXPECT_EQ(o->get("nCount").text(), "3");

  std::vector<Value> refuse = {Value("refuse")};
  Error err;
  EXPECT_FALSE(createObject("RECORDER", refuse, &err));
  EXPECT_TRUE(err.failed());
  // err still holds the refusal from above, so the new failure has to replace its message.
  EXPECT_FALSE(createObject("NoSuchClass", {}, &err));
  EXPECT_EQ(err.message, "Class definition NOSUCHCLASS is not found.");

  // The fixture does not add this class, so the table has to know it already.
  Ref<Object> e = createObject("empty");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->propertyNames().empty());
  EXPECT_TRUE(createObject("Special")->isA("recorder"));
}

}  // namespace
}  // namespace host
