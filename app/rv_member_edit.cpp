// RostaviaApp's member edit page (show, add, save, delete) and its member form.
#include "app/rv_process.h"

#include <map>

#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "app/rv_page_support.h"
#include "forms/dhtml_form.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/lang.h"
#include "host/sys/path.h"
#include "http/request_origin.h"
#include "render/show_cursor.h"

namespace app {
namespace {

using host::Value;
using rv_pages::shownFailure;

// Every member field but the password's hash, which no page shows.
const std::string& editFieldList() {
  static const std::string list = [] {
    std::string out;
    for (const auto& f : DRAV_Member::fields())
      if (f.name != "CPASSWORD") out += (out.empty() ? "" : ", ") + f.name;
    return out;
  }();
  return list;
}

// The member fields as the pages label them.
const std::map<std::string, std::string>& memberCaptions() {
  static const std::map<std::string, std::string> captions{{"PK", "No."},
                                                           {"M_FNAME", "First name"},
                                                           {"M_LNAME", "Last name"},
                                                           {"M_JOINED", "Joined"},
                                                           {"M_LASTUPDATED", "Last updated"},
                                                           {"CUSERID", "User id"},
                                                           {"M_EMAIL", "E-mail"},
                                                           {"M_PHONE", "Phone"},
                                                           {"M_STREET", "Street"},
                                                           {"M_CITY", "City"},
                                                           {"M_POSTCODE", "Postcode"},
                                                           {"M_NOTES", "Notes"}};
  return captions;
}

// The member form's class, loaded once per runtime from the start directory's forms/.
struct MemberFormLibrary : host::RuntimeExtension {
  bool loaded = false;
};

// Fills a cursor through a business object's query (the SQL names its table by its alias);
// false with err when it fails.
bool queryInto(host::data::qxBusiness& business, const std::string& sql, std::vector<Value> params,
               const std::string& cursor, host::Error& err) {
  if (business.Query(sql, cursor, params) >= 0) return true;
  err = host::makeError(host::kErrInvalidArgument);
  err.details = business.cErrorMsg;
  err.message = err.details;
  return false;
}

}  // namespace

void RVProcess::MemberEdit() {
  std::string action = host::upper(oRequest->QueryString(Value("Action")));
  if (action.empty()) action = host::upper(oRequest->Form("btnAction"));
  double id = host::parseNumber(host::trim(oRequest->QueryString(Value("ID"))));
  int64_t pk = int64_t(id);
  host::Ref<DRAV_Member> m = member();
  if (!m) return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  if (action == "QUERY") return QueryMembers();
  // A change comes only from a posted form, whose token the dispatch has checked; a link (GET)
  // that names one changes nothing.
  if ((action == "DELETE" || action == "SAVE") && http::readOnlyMethod(*oRequest))
    return ErrorMsg("The member record was not changed.",
                    "Records are saved and deleted only with the buttons of the member's page.",
                    process::statusHeader("405 Method Not Allowed", "POST"));
  if (action == "DELETE") {
    m->GetBlankRecord();
    if (host::Ref<host::Object> data = m->oData.object()) data->setProperty("PK", Value(pk));
    m->Delete();
    StandardPage("The member record was deleted.",
                 "<a href=\"QueryMembers.drav\">Return to the Query Page</a>");
    return;
  }
  host::PrivateFrame frame("MemberEdit");
  frame.declare("lcAction", Value(action));
  std::string message;
  if (action == "ADD") {
    pk = m->CreateNewId();
    // The page shows a blank record of the new key, not what the object held last (nothing in
    // a process that loaded no member yet).
    m->GetBlankRecord();
    if (host::Ref<host::Object> data = m->oData.object()) data->setProperty("PK", Value(pk));
    m->QueryByParameters("c_Member", "", "", "");
    message = "New Record";
  } else {
    const Value key(pk);
    bool found = m->Load(key);
    // A member added with ADD has its key but no record yet: its first save creates it.
    if (!found && action == "SAVE" && pk > 0) {
      m->GetBlankRecord();
      if (host::Ref<host::Object> data = m->oData.object()) {
        data->setProperty("PK", Value(pk));
        data->setProperty("M_JOINED", Value(host::Date::today()));
        found = true;
      }
    }
    if (!found) return ErrorMsg("No member number to edit.", "Please enter a member ID to edit.");
    if (action == "SAVE") {
      if (host::Ref<host::Object> data = m->oData.object()) {
        Value hash;
        data->getProperty("CPASSWORD", hash);
        oRequest->FormVarsToObject(data, "");
        data->setProperty("PK", Value(pk));  // the key comes from the page's address, not the form
        data->setProperty("M_LASTUPDATED", Value(host::DateTime::now()));
        // The page never holds the password's hash: an empty new password keeps the stored
        // one, a filled one is hashed, and a posted CPASSWORD is ignored.
        std::string fresh = oRequest->Form("txtNewPassword");
        if (host::trim(fresh).empty()) {
          data->setProperty("CPASSWORD", hash);
        } else {
          std::string newHash = hashPassword(fresh);
          if (newHash.empty())
            return ErrorMsg("The member record could not be saved.",
                            "The password cannot be hashed.");
          data->setProperty("CPASSWORD", Value(newHash));
        }
      }
      if (!m->Save())
        return ErrorMsg("The member record could not be saved.",
                        host::htmlEncoded(shownFailure("member save", m->cErrorMsg)));
      m->Load(key);
      message = "Record Saved at " +
                host::DateTime::now().timeText(host::Runtime::current()->settings().date);
    }
  }
  frame.declare("lcMessage", Value(message));
  frame.declare("lnMemberPK", Value(pk));
  frame.declare("loMember", m->oData);
  // On a database no work area holds the member: the record view reads it from a cursor of
  // its one row.
  if (m->usesSql() && !memberRecordCursor(*m))
    return ErrorMsg("Member data is not available.", "The member record could not be shown.");
  auto show = qxShowCursor::create();
  show->cKeyField = "PK";
  show->lEncodeValues = true;
  // The page's address names the record: its number is shown, never edited.
  show->lKeyReadOnly = true;
  show->fieldCaptions = memberCaptions();
  if (action != "ADD") show->cTableEditFieldList = editFieldList();
  show->EditRecord();
  frame.declare("lcTable", Value(show->GetOutput()));
  writeTemplate("MemberEdit.htm");
}

bool RVProcess::memberRecordCursor(DRAV_Member& m) {
  auto& session = host::data::dataSession(*host::Runtime::current());
  host::Ref<host::Object> data = m.oData.object();
  host::Error err;
  if (!data || !session.createCursor("c_MemberRecord", DRAV_Member::fields(), err)) return false;
  std::vector<std::pair<int, Value>> record;
  const auto& fields = DRAV_Member::fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    Value v;
    if (data->getProperty(fields[i].name, v)) record.emplace_back(int(i), v);
  }
  return session.current()->append(record, err);
}

void RVProcess::MemberForm() {
  host::Runtime& rt = *host::Runtime::current();
  host::Ref<DRAV_Member> m = member();
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  host::Ref<DRAV_Phones> phones =
      app ? host::refCast<DRAV_Phones>(app->oPhones) : host::Ref<DRAV_Phones>();
  // The form's methods work in the member table's own work area, which only the table files
  // have: on a database the member edit page edits.
  if (m && m->usesSql())
    return ErrorMsg("The member form is not available.",
                    "The member tables are on a database: <a href=\"QueryMembers.drav\">edit "
                    "members from the member list</a>.");
  const bool opened = m && m->Open();
  if (!opened || !phones || !phones->Open())
    return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  auto& library = rt.extension<MemberFormLibrary>();
  if (!library.loaded) {
    host::Error err;
    std::string path =
        host::sys::addTrailingSeparator(oServer->cAppStartPath) + "forms/MemberForm.hsc";
    if (!host::lang::loadLibrary(rt, path, err))
      return ErrorMsg("The member form is not available.",
                      "Its class could not be loaded: " + err.message);
    library.loaded = true;
  }
  // The member to show: the page's address names it; without a key, the first member.
  host::Error err;
  std::string idText(host::trim(oRequest->QueryString(Value("ID"))));
  if (idText.empty()) {
    if (!queryInto(*m, "SELECT PK FROM member ORDER BY PK", {}, "c_MemberNext", err) ||
        host::data::dataSession(rt).find("c_MemberNext")->eof())
      return ErrorMsg("No member to show.", "The member list is empty.");
    idText = host::data::dataSession(rt).find("c_MemberNext")->field(0).text();
  }
  double pk = host::parseNumber(idText);
  if (!queryInto(*m,
                 "SELECT PK, M_FNAME, M_LNAME, M_EMAIL, M_STREET, M_CITY, M_POSTCODE FROM member "
                 "WHERE PK = ?",
                 {Value(pk, 0)}, "c_MemberForm", err) ||
      !queryInto(*phones, "SELECT MEMBER_PK AS PK, P_TYPE, P_NUMBER FROM phones ORDER BY P_TYPE",
                 {}, "c_MemberPhones", err))
    return ErrorMsg("The member could not be read.", host::htmlEncoded(err.message));
  if (host::data::dataSession(rt).find("c_MemberForm")->eof())
    return ErrorMsg("No such member.",
                    "There is no member with the number " + host::htmlEncoded(idText) + ".");
  host::Ref<host::Object> form = host::lang::createObject(rt, "frmMember", {}, err);
  if (!form) return ErrorMsg("The member form could not be made.", host::htmlEncoded(err.message));
  // The page is the form: posted values go into the edit buffer, the clicked button's Click runs.
  auto page = host::make<qxDHTMLWebForm>();
  page->attachContainer(form, oResponse, false);
  page->cClientScript = "JavaScript";
  page->lShowAsFullHTML = true;
  page->lShowContainer = false;
  page->cHTMLBackground = "#F4F6FA";
  page->cExitFormHTML =
      "<A HREF=\"QueryMembers.drav\" STYLE=\"POSITION:RELATIVE;TOP:8\">Back to the member list</A>";
  page->DoEvents(oRequest);
  // A Click that failed (a record locked by another, say) says so where Save says "Saved.".
  if (!page->cEventError.empty()) {
    if (host::Ref<host::Object> status = form->get("lblStatus").object())
      status->setProperty("Caption", Value(host::htmlEncoded("Not done: " + page->cEventError)));
  }
  // The form posts back to the member it shows now (Next moves on).
  host::data::Cursor* shown = host::data::dataSession(rt).find("c_MemberForm");
  std::string shownId = shown && !shown->eof() ? shown->field(0).text() : idText;
  page->cFormAction = "MemberForm.drav?ID=" + std::string(host::trim(shownId));
  oResponse->ContentTypeHeader();
  page->ShowContainer();
}

}  // namespace app
