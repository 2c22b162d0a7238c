// qxShowCursor: creation, the current table, SetCursor and release, and its class description.
#include "render/show_cursor.h"

#include <filesystem>
#include <utility>

#include "host/core/array.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "http/response_string_no_buffer.h"

namespace {

// Ties a renderer to the runtime current at Init and to a response, and describes the class to
// scripts. The session and the selected table are looked up afresh on each use, but aFieldList is
// a copy that changes only when takeFieldList runs, as Init and SetCursor do. SetCursor notes
// which work area it opened and which was selected before, and Destroy uses those two aliases to
// undo it. Output passes through small helpers that do nothing without a response. The source of
// database captions is shared by the renderers of the process.
qxShowCursor::DatabaseCaptions& databaseCaptionsSlot() {
  // Constructed on first use, so a source can be installed even while other static objects are
  // still being initialized.
  static qxShowCursor::DatabaseCaptions source;
  return source;
}

}  // namespace

void qxShowCursor::setDatabaseCaptions(DatabaseCaptions source) {
  databaseCaptionsSlot() = std::move(source);
}

const qxShowCursor::DatabaseCaptions& qxShowCursor::databaseCaptionSource() {
  return databaseCaptionsSlot();
}

// Construction alone leaves rt_ and oHTML null; Init has to run before the renderer can reach a
// table or write.
host::Ref<qxShowCursor> qxShowCursor::create(host::Ref<qxResponse> target) {
  auto renderer = host::make<qxShowCursor>();
  renderer->Init(target);
  return renderer;
}

bool qxShowCursor::Init(const host::Ref<qxResponse>& target) {
  // Must be set before takeFieldList, which finds the table through rt_ and would otherwise see
  // none.
  rt_ = host::Runtime::current();
  oHTML = target ? target : host::Ref<qxResponse>(host::make<qxResponseStringNoBuffer>());
  takeFieldList();
  return true;
}

http::RequestContext qxShowCursor::context() const {
  // context_ points to an object owned by the caller and is set only while a ContextScope lives;
  // outside one, the names bound in the runtime are read, or an empty context is used when there
  // is no runtime.
  if (context_) return *context_;
  return rt_ ? http::RequestContext::bound(*rt_) : http::RequestContext{};
}

host::data::DataSession* qxShowCursor::session() const {
  return rt_ ? &host::data::dataSession(*rt_) : nullptr;
}

host::data::Cursor* qxShowCursor::current() const {
  auto* s = session();
  return s ? s->current() : nullptr;
}

void qxShowCursor::takeFieldList() {
  // Cleared before the lookup, so without a selected table the list is empty and nFieldCount is 0
  // rather than left from an earlier table.
  aFieldList.clear();
  if (auto* table = current()) {
    for (const auto& f : table->fields())
      aFieldList.push_back({f.name, host::typeCode(f.type), f.width, f.decimals, {}});
  }
  // Kept equal to the list's size here; code that alters aFieldList elsewhere has to update the
  // count itself.
  nFieldCount = int(aFieldList.size());
}

void qxShowCursor::write(std::string_view text) {
  if (oHTML) oHTML->Write(text);
}

void qxShowCursor::fastWrite(std::string_view text) {
  if (oHTML) oHTML->FastWrite(text);
}

std::string qxShowCursor::memoHtml(std::string_view text) {
  return oHTML ? oHTML->WriteMemo(text, true) : std::string(text);
}

void qxShowCursor::raise(const host::Error& err) {
  if (rt_) rt_->raise(err);
}

void qxShowCursor::SetCursor(const std::string& fileName) {
  auto* s = session();
  if (!s) return;
  // The alias is the file name without directory and extension, in upper case: data/members.dbf
  // gives MEMBERS.
  const std::string alias = host::upper(std::filesystem::path(fileName).stem().string());
  host::Error err;
  // A table already open under this alias is only selected. cNewAlias is not set for it, so
  // Destroy does not close a work area that was opened elsewhere.
  if (!s->areaOf(alias)) {
    // Read before use() can change the selection, and stored only once the open succeeds, so a
    // failed open leaves both aliases as they were. It is empty when nothing was selected.
    const std::string previous = s->current() ? s->current()->alias() : std::string();
    if (!s->use(fileName, host::data::OpenOptions{}, alias, err, 0)) {
      raise(err);
      return;
    }
    cOldAlias = previous;
    cNewAlias = alias;
  }
  s->select(alias, err);
  // The selection may have moved to a table with other columns, so the copied field list is taken
  // again.
  takeFieldList();
}

std::string qxShowCursor::GetOutput() { return oHTML ? oHTML->GetOutput() : std::string(); }

void qxShowCursor::Destroy() {
  auto* s = session();
  // An empty cNewAlias means there is no opened table to undo, and the selection is left alone.
  if (!s || cNewAlias.empty()) return;
  s->close(cNewAlias);
  // Clearing the alias makes a second call return early instead of closing the area again.
  cNewAlias.clear();
  host::Error ignored;
  // Selected only after the close, and a failure is dropped: the earlier table may itself have
  // been closed by now.
  if (!cOldAlias.empty()) s->select(cOldAlias, ignored);
}

namespace {

// The field list as scripts see it: one row per field of name, type, width, decimals, caption.
host::Value fieldListArray(const qxShowCursor& sc) {
  // Scripts get false instead of an array for an empty list, so they must test the value before
  // indexing it.
  if (sc.aFieldList.empty()) return host::Value(false);
  auto a = host::make<host::Array>(sc.aFieldList.size(), 5);
  // The array counts rows and columns from 1 and the vector from 0, hence i + 1: the first field
  // fills row 1.
  for (size_t i = 0; i < sc.aFieldList.size(); ++i) {
    const auto& f = sc.aFieldList[i];
    *a->at(i + 1, 1) = host::Value(f.name);
    *a->at(i + 1, 2) = host::Value(std::string(1, f.type));
    *a->at(i + 1, 3) = host::Value(f.width);
    *a->at(i + 1, 4) = host::Value(f.decimals);
    *a->at(i + 1, 5) = host::Value(f.caption);
  }
  return host::Value(a);
}

}  // namespace

HOST_DEFINE_CLASS(qxShowCursor, "qxShowCursor")

void qxShowCursor::describe(host::ClassBuilder<qxShowCursor>& c) {
  using S = qxShowCursor;
  // The array is built anew on each read, so changing its elements in a script does not alter
  // aFieldList. The casts further down pick one overload of each name, the one without a context,
  // since the bare name would be ambiguous.
  c.property("aFieldList", [](const S& s) { return fieldListArray(s); })
      .property("nFieldCount", &S::nFieldCount)
      .property("cTableTitle", &S::cTableTitle)
      .property("cHeaderString", &S::cHeaderString)
      .property("cHeaderBgColor", &S::cHeaderBgColor)
      .property("cHeaderColor", &S::cHeaderColor)
      .property("cHeaderFont", &S::cHeaderFont)
      .property("cTableBgColor", &S::cTableBgColor)
      .property("cAlternatingBgColor", &S::cAlternatingBgColor)
      .property("lAlternateRows", &S::lAlternateRows)
      .property("lEncodeValues", &S::lEncodeValues)
      .property("cTableWidth", &S::cTableWidth)
      .property("cTableBorder", &S::cTableBorder)
      .property("cExtraTableTags", &S::cExtraTableTags)
      .property("cCellPadding", &S::cCellPadding)
      .property("cCellSpacing", &S::cCellSpacing)
      .property("nASCIILeftColumns", &S::nASCIILeftColumns)
      .property("nMemoWidth", &S::nMemoWidth)
      .property("lCenterTable", &S::lCenterTable)
      .property("lSumNumerics", &S::lSumNumerics)
      .property("lShowAsTable", &S::lShowAsTable)
      .property("nForceToPreList", &S::nForceToPreList)
      .property("nPage_ItemsPerPage", &S::nPage_ItemsPerPage)
      .property("nPage_ShowPage", &S::nPage_ShowPage)
      .property("nPage_TotalPages", &S::nPage_TotalPages)
      .property("nPage_NextPage", &S::nPage_NextPage)
      .property("nPage_PrevPage", &S::nPage_PrevPage)
      .property("cPage_PageURL", &S::cPage_PageURL)
      .property("cPage_LinkHTML", &S::cPage_LinkHTML)
      .property("cPage_OldAlias", &S::cPage_OldAlias)
      .property("cTableFieldList", &S::cTableFieldList)
      .property("cTableSortColumn", &S::cTableSortColumn)
      .property("oHTML", &S::oHTML)
      .property("cBaseUrl", &S::cBaseUrl)
      .property("cKeyField", &S::cKeyField)
      .property("cKeyType", &S::cKeyType)
      .property("cTableEditFieldList", &S::cTableEditFieldList)
      .property("cTableRecordFieldList", &S::cTableRecordFieldList)
      .property("lAllowAdd", &S::lAllowAdd)
      .property("lAllowDelete", &S::lAllowDelete)
      .property("cOldAlias", &S::cOldAlias)
      .property("cNewAlias", &S::cNewAlias)
      .method("Init", &S::Init)
      .method("SetCursor", &S::SetCursor)
      .method("BuildFieldListHeader", &S::BuildFieldListHeader)
      .method("ShowCursor", &S::ShowCursor)
      .method("PageFilter", static_cast<void (S::*)()>(&S::PageFilter))
      .method("GetOutput", &S::GetOutput)
      .method("ShowRecord", &S::ShowRecord)
      .method("ShowASCIIRecord", &S::ShowASCIIRecord)
      .method("ShowObject", &S::ShowObject)
      .method("EditRecord", &S::EditRecord)
      .method("SaveRecord", static_cast<bool (S::*)()>(&S::SaveRecord))
      .method("EditTable", static_cast<bool (S::*)()>(&S::EditTable));
}
