// Member data: the two queries on a real member table, and passwords kept as hashes.
#include "app/member_data.h"

#include <gtest/gtest.h>

#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/record_object.h"
#include "host/sys/test_dir.h"

namespace app {
namespace {

using host::Value;

class MemberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerMemberClasses();
    member_ = host::make<DRAV_Member>();
    member_->cDataPath = dir_ / "data/";
    ASSERT_TRUE(member_->CreateTable()) << member_->cErrorMsg;
    struct Row {
      const char* first;
      const char* last;
      const char* user;
      const char* password;
    };
    const Row rows[] = {
        {"Alto", "Birch", "ALTO", "Secret"},
        {"Altostratus", "Ash", "", ""},
        {"Halt", "Cedar", "", ""},
        {"Ro%f", "Dune", "R_D", "pw"},
        {"Roof", "Dune", "RXD", "pw"},
        {"Zinc", "Aspen", "", ""},
        {"Ro_d", "Fen", "", ""},
    };
    int pk = 0;
    for (const auto& r : rows) {
      ASSERT_TRUE(member_->GetBlankRecord()) << member_->cErrorMsg;
      host::Ref<host::Object> data = member_->oData.object();
      data->setProperty("PK", Value(++pk));
      data->setProperty("M_FNAME", Value(r.first));
      data->setProperty("M_LNAME", Value(r.last));
      data->setProperty("CUSERID", Value(r.user));
      data->setProperty("CPASSWORD", Value(r.password));
      ASSERT_TRUE(member_->Save()) << member_->cErrorMsg;
    }
  }

  // The first names of the cursor's rows, in order.
  std::string names(const std::string& cursor) {
    host::data::Cursor* c = host::data::dataSession(rt_).find(cursor);
    std::string out;
    host::Error err;
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      Value v;
      c->field("M_FNAME", v, err);
      out += (out.empty() ? "" : ",") + std::string(host::trim(v.str()));
    }
    return out;
  }

  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<DRAV_Member> member_;
};

TEST(MemberTable, AnOlderTableGetsTheNameTagsAndKeepsItsMembers) {
  registerMemberClasses();
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  auto member = host::make<DRAV_Member>();
  member->cDataPath = dir / "data/";
  ASSERT_TRUE(member->EnsureTable(DRAV_Member::fields(), "PK")) << member->cErrorMsg;
  ASSERT_TRUE(member->GetBlankRecord()) << member->cErrorMsg;
  member->oData.object()->setProperty("PK", Value(1));
  member->oData.object()->setProperty("M_LNAME", Value("Birch"));
  ASSERT_TRUE(member->Save()) << member->cErrorMsg;
  EXPECT_EQ(member->QueryByParameters("found", "", "bi", ""), 1) << member->cErrorMsg;
  host::Error err;
  auto c = host::data::Cursor::open(dir / "data/member", {}, &rt, err);
  ASSERT_TRUE(c) << err.message;
  std::string names;
  for (const auto& t : c->tags()) names += t.name + " ";
  EXPECT_EQ(names, "PK FNAME LNAME ");
  EXPECT_EQ(c->recordCount(), 1);
}

TEST_F(MemberTest, SearchByLiteralNamePrefixes) {
  struct Case {
    const char* first;
    const char* last;
    const char* order;
    const char* expect;
  };
  const Case cases[] = {
      {"", "  ", "", ""},                   // no name: nobody
      {"alt", "", "", "Altostratus,Alto"},  // any case; sorted by last name
      {"ALT", "", "m_fname desc", "Altostratus,Alto"},
      {"alt", "", "m_fname", "Alto,Altostratus"},
      {"ro%", "", "", "Ro%f"},  // a percent sign matches only itself
      {"r_", "", "", ""},       // so do an underscore
      {"ro\\", "", "", ""},     // and a backslash
      {"ro^", "", "", ""},      // upper case: "RO^" up to "RO_", where "Ro_d" is not
      {"\xff", "", "", ""},     // no bound past it
      {"", "dune", "PK DESC", "Roof,Ro%f"},
      {"", "dune", "cPassword", "Ro%f,Roof"},  // not a result column: last name order
      {"", "dune", "pk; DROP TABLE member", "Ro%f,Roof"},
      {"lto", "", "", ""},  // the prefix only at the start
  };
  for (const auto& c : cases) {
    int64_t n = member_->QueryByParameters("c_Member", c.first, c.last, c.order);
    ASSERT_GE(n, 0) << member_->cErrorMsg;
    EXPECT_EQ(names("c_Member"), c.expect) << c.first << "|" << c.last << "|" << c.order;
  }
  host::data::Cursor* c = host::data::dataSession(rt_).find("c_Member");
  ASSERT_EQ(c->fields().size(), 5u) << "the five columns, even when empty";
  EXPECT_EQ(c->fields()[4].name, "M_LASTUPDATED");
}

TEST_F(MemberTest, CitiesNarrowTheSearchAndAreCounted) {
  const char* cities[] = {"Oslo", "oslo  ", "Bergen", "", "Oslo", "Bergen", "Ålesund"};
  for (int pk = 1; pk <= 7; ++pk) {
    ASSERT_TRUE(member_->Load(Value(pk)));
    member_->oData.object()->setProperty("M_CITY", Value(cities[pk - 1]));
    ASSERT_TRUE(member_->Save()) << member_->cErrorMsg;
  }
  struct Case {
    const char* first;
    const char* city;
    const char* expect;
  } cases[] = {
      {"", "OSLO", "Altostratus,Alto,Roof"},  // any case and blanks; by last name
      {"alt", " oslo", "Altostratus,Alto"},
      {"", "Bergen'; DROP TABLE member; --", ""},  // a city is a value, never SQL
      {"", "", ""},
      {"ro", "bergen", ""},
  };
  for (const auto& c : cases) {
    ASSERT_GE(member_->QueryByParameters("c_Member", c.first, "", "", c.city), 0)
        << member_->cErrorMsg;
    EXPECT_EQ(names("c_Member"), c.expect) << c.first << "|" << c.city;
  }
  ASSERT_EQ(member_->QueryCities("c_Cities"), 3) << member_->cErrorMsg;
  host::data::Cursor* list = host::data::dataSession(rt_).find("c_Cities");
  ASSERT_EQ(list->fields().size(), 2u);
  EXPECT_EQ(list->fields()[1].name, "MEMBERS");
  std::string rows;
  host::Error err;
  for (list->goTop(err); !list->eof(); list->skip(1, err))
    rows += std::string(host::trim(list->field(0).str())) + "=" +
            std::to_string(int(list->field(1).number())) + " ";
  EXPECT_EQ(rows, "Bergen=2 Oslo=3 Ålesund=1 ");
}

TEST_F(MemberTest, LogInComparesUserIdExactlyAndPasswordsByHash) {
  struct Case {
    const char* user;
    const char* password;
    int64_t rows;
  };
  const Case cases[] = {
      {"alto ", "SECRET", 1},  // lower case with a trailing blank; password in any case
      {"ALTO", "secret ", 1}, {"ALTO", "wrong", 0}, {"ALTO", "", 0},
      {"ALT", "Secret", 0},   {"R_D", "pw", 1},  // a wildcard character matches only itself
      {"R%", "pw", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(member_->QueryUserByIdAndPassword("c_User", c.user, c.password), c.rows)
        << c.user << "|" << c.password;

  // What the table holds is a hash, never the password.
  ASSERT_TRUE(member_->Load(Value(1)));
  std::string stored = member_->oData.object()->get("CPASSWORD").str();
  EXPECT_TRUE(isPasswordHash(stored)) << stored;
  EXPECT_EQ(stored.find("SECRET"), std::string::npos);
  // Saving the loaded record keeps the hash as it is.
  ASSERT_TRUE(member_->Save());
  EXPECT_EQ(member_->QueryUserByIdAndPassword("c_User", "alto", "secret"), 1);

  ASSERT_TRUE(member_->SetPassword("alto", "New one"));
  EXPECT_EQ(member_->QueryUserByIdAndPassword("c_User", "alto", "secret"), 0);
  EXPECT_EQ(member_->QueryUserByIdAndPassword("c_User", "alto", "NEW ONE"), 1);
  EXPECT_FALSE(member_->SetPassword("nobody", "x"));
}

TEST_F(MemberTest, EveryLogInWithAPasswordCostsOneHash) {
  // An unknown user id, or one without a password, is checked against a stand-in hash: the
  // answer comes after the same work as a wrong password, so its timing tells nothing.
  struct Case {
    const char* user;
    const char* password;
    uint64_t hashes;
  };
  const Case cases[] = {
      {"ALTO", "wrong", 1}, {"ALTO", "Secret", 1}, {"NOBODY", "Secret", 1},
      {"R_D", "x", 1},      {"NOBODY", "", 0},
  };
  checkStandInPassword("warm");  // the stand-in is made once, outside the counts
  for (const auto& c : cases) {
    uint64_t before = passwordChecksMade();
    member_->QueryUserByIdAndPassword("c_User", c.user, c.password);
    EXPECT_EQ(passwordChecksMade() - before, c.hashes) << c.user << "|" << c.password;
  }
}

}  // namespace
}  // namespace app
