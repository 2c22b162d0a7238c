// Record objects and the business-object base over a real table.
#include "host/data/business_object.h"

#include <gtest/gtest.h>

#include "host/core/class_table.h"
#include "host/data/data_classes.h"
#include "host/data/record_object.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// Exercises the business object on a real table file in a test directory, created afresh for each
// test with the keys 10, 20 and 30. SetUp writes the rows through a cursor of its own, then makes
// the object by class name and points it at that file, so the tests go through Open() like any
// other caller. Members are destroyed in reverse order: the object goes while its runtime is still
// current, and the directory goes last.
class BusinessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDataClasses();
    auto c = Cursor::create(dir_ / "member",
                            {{"pk", Type::Numeric, 6, 0, false},
                             {"m_lname", Type::Character, 12, 0, false},
                             {"m_notes", Type::Memo, 4, 0, false},
                             {"m_joined", Type::Date, 8, 0, false}},
                            &rt_, err_);
    ASSERT_TRUE(c) << err_.message;
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(c->append({{0, Value(i * 10)}, {1, Value("Name" + std::to_string(i))}}, err_));
    // Closes the creating cursor, so the business object opens the file itself.
    c.reset();
    Ref<Object> o = createObject("QXBUSINESS", {}, &err_);
    bo_ = refCast<qxBusiness>(o);
    ASSERT_TRUE(bo_);
    bo_->cDataPath = dir_.path() + "/";
    bo_->cFileName = "member";
    bo_->cAlias = "member";
  }
  sys::TestDir dir_;
  Runtime rt_;
  RuntimeScope scope_{rt_};
  Error err_;
  Ref<qxBusiness> bo_;
};

TEST_F(BusinessTest, RecordObjectsListFieldsInOrder) {
  ASSERT_TRUE(bo_->Load(Value(20)));
  Ref<Object> data = bo_->oData.object();
  EXPECT_EQ(data->propertyNames(),
            (std::vector<std::string>{"PK", "M_LNAME", "M_NOTES", "M_JOINED"}));
  // Character values come back padded to the field width: five letters and seven blanks make 12.
  EXPECT_EQ(data->get("m_lname").str(), "Name2       ");
  EXPECT_EQ(data->get("m_notes").code(), 'M');
  ASSERT_TRUE(bo_->GetBlankRecord());
  data = bo_->oData.object();
  EXPECT_EQ(data->get("pk").number(), 0);
  EXPECT_EQ(data->get("m_lname").str(), std::string(12, ' '));
  EXPECT_TRUE(data->get("m_joined").date().empty());
}

TEST_F(BusinessTest, LoadSaveDeleteAndNewIds) {
  EXPECT_FALSE(bo_->Load(Value(99)));
  ASSERT_TRUE(bo_->Load(Value(30)));
  Ref<Object> data = bo_->oData.object();
  data->setProperty("m_lname", Value("Changed"));
  data->setProperty("m_notes", Value(std::string(3000, 'n')));
  ASSERT_TRUE(bo_->Save()) << bo_->cErrorMsg;
  ASSERT_TRUE(bo_->Load(Value(30)));
  EXPECT_EQ(bo_->oData.object()->get("m_lname").str(), "Changed     ");
  EXPECT_EQ(bo_->oData.object()->get("m_notes").str().size(), 3000u);

  int64_t id = bo_->CreateNewId();
  // The highest key on file is 30, so the first new one is 31.
  EXPECT_EQ(id, 31);
  EXPECT_EQ(bo_->CreateNewId(), 32) << "a key handed out is not handed out again";
  ASSERT_TRUE(bo_->GetBlankRecord());
  bo_->oData.object()->setProperty("pk", Value(int64_t(id)));
  bo_->oData.object()->setProperty("m_lname", Value("New"));
  ASSERT_TRUE(bo_->Save());
  // Key 31 had no row, so Save() appended a fourth one to the three from SetUp.
  EXPECT_EQ(bo_->table()->recordCount(), 4);
  // A value that does not fit: Save fails, says why, writes nothing.
  bo_->oData.object()->setProperty("m_lname", Value(std::string(40, 'x')));
  EXPECT_FALSE(bo_->Save());
  EXPECT_NE(bo_->cErrorMsg.find("M_LNAME"), std::string::npos);
  ASSERT_TRUE(bo_->Load(Value(int64_t(id))));
  EXPECT_EQ(bo_->oData.object()->get("m_lname").str(), "New         ");

  // With this setting on, the record marked by Delete() is no longer found by Load() or counted by
  // the query.
  rt_.settings().deleted = true;
  ASSERT_TRUE(bo_->Delete());
  EXPECT_FALSE(bo_->Load(Value(int64_t(id))));
  // Of the keys above 10, 31 is deleted, which leaves 30 and 20, with 30 first.
  EXPECT_EQ(
      bo_->Query("SELECT pk FROM member WHERE pk > ? ORDER BY pk DESC", "c_keys", {Value(10)}), 2);
  EXPECT_EQ(rt_.extension<DataSession>().current()->alias(), "C_KEYS");
  EXPECT_EQ(rt_.extension<DataSession>().current()->field(0).number(), 30);
}

TEST_F(BusinessTest, MethodsThroughTheClassTable) {
  Value result;
  std::vector<Value> args{Value(10)};
  // The lower-case name reaches Load, so method names are matched without regard to case.
  ASSERT_EQ(bo_->callMethod("load", args, result), CallStatus::Ok);
  EXPECT_TRUE(result.logical());
  std::vector<Value> q{Value("SELECT m_lname FROM member WHERE pk = ?"), Value("c_one"), Value(10)};
  ASSERT_EQ(bo_->callMethod("Query", q, result), CallStatus::Ok);
  EXPECT_EQ(result.number(), 1);
}

}  // namespace
}  // namespace host::data
