// qxShowCursor: renders the current table as an HTML table or a preformatted listing, shows and
// edits single records and objects, and runs a list-and-edit page over a table.
//
// Contract:
// - Create it (Init, or createObject("qxShowCursor", response)) while the table to show is
//   selected: it takes that table's field list then. It writes into the response it was given,
//   or into its own qxResponseStringNoBuffer, whose text GetOutput returns.
// - It works on the selected work area of the runtime that was current at creation, and moves
//   that table's record pointer. ShowCursor closes every cursor it opens; the record views
//   (ShowRecord, EditRecord with their field lists) leave theirs open and selected.
// - Releasing the object closes a table that SetCursor opened and selects the previous one.
// - Rendering never fails visibly: without a selected table it writes nothing. A column query
//   that the query engine refuses raises its error on the runtime and renders nothing.
// - Inserted values are written as they are; markup in data reaches the page unchanged, unless
//   lEncodeValues is set: then text and memo values of table cells and edit inputs are written
//   HTML-encoded (the list's Action links stay markup).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/runtime.h"
#include "host/core/value.h"
#include "http/request_context.h"
#include "http/response.h"

namespace host::data {
class Cursor;
class DataSession;
}  // namespace host::data

namespace http {
class qxRequest;
}

// One column of the renderer: name as the table reports it (upper case), type letter, width,
// decimals, and the label the record views built for it.
struct ShowCursorField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  std::string caption;
};

class qxShowCursor : public host::Custom {
  HOST_CLASS(qxShowCursor, host::Custom)

 public:
  // Captions of the fields of a table that belongs to an open database, or false when the
  // table belongs to none (the table engine has no databases yet, so by default none does).
  using DatabaseCaptions =
      std::function<bool(const host::data::Cursor& table, std::vector<std::string>& captions)>;
  static void setDatabaseCaptions(DatabaseCaptions source);

  // A renderer over the selected table of the current runtime, writing into target (its own
  // in-memory response when target is null).
  static host::Ref<qxShowCursor> create(host::Ref<qxResponse> target = {});

  // --- Table rendering. ---
  std::vector<ShowCursorField> aFieldList;
  int nFieldCount = 0;
  std::string cTableTitle;
  std::string cHeaderString;
  std::string cHeaderBgColor = "DarkBlue";
  std::string cHeaderColor = "White";
  std::string cHeaderFont = "Arial,Helvetica";
  std::string cTableBgColor = "#EEEEEE";
  std::string cAlternatingBgColor = "#B0DAFF";
  bool lAlternateRows = false;
  std::string cTableWidth = "98%";
  std::string cTableBorder = "1";
  std::string cExtraTableTags = "style=\"font:normal normal 10pt Arial\"";
  std::string cCellPadding = "3";
  std::string cCellSpacing = "2";
  int nASCIILeftColumns = 20;
  int nMemoWidth = 25;
  bool lCenterTable = true;
  bool lSumNumerics = false;
  bool lShowAsTable = true;
  int nForceToPreList = 15000;
  int nPage_ItemsPerPage = 0;
  int nPage_ShowPage = 0;
  int nPage_TotalPages = 0;
  int nPage_NextPage = 0;
  int nPage_PrevPage = 0;
  std::string cPage_PageURL;
  std::string cPage_LinkHTML;
  std::string cPage_OldAlias;
  // The fixed words of the page links' row (HTML), for an application that wants its own;
  // the defaults give the renderer's own row.
  struct PageWords {
    std::string pages = "Pages:";
    std::string previous = "Prev";
    std::string next = "Next";
  };
  PageWords pageWords;
  std::string cTableFieldList;
  std::string cTableSortColumn;
  bool lEncodeValues = false;
  host::Ref<qxResponse> oHTML;

  // --- Record views and list editing. ---
  std::string cBaseUrl;
  std::string cKeyField;
  std::string cKeyType = "N";
  std::string cTableEditFieldList;
  std::string cTableRecordFieldList;
  // Labels the page chooses, by field name as the table reports it: they name the record views'
  // rows in place of the captions made from the field names.
  std::map<std::string, std::string> fieldCaptions;
  // EditRecord shows the key field's value as text, not as an input: the page names the record.
  bool lKeyReadOnly = false;
  bool lAllowAdd = true;
  bool lAllowDelete = true;
  std::string cOldAlias;
  std::string cNewAlias;

  // Creation: the target response (own in-memory one when none) and the selected table's
  // field list. Always true.
  bool Init(const host::Ref<qxResponse>& target = {});
  // Opens the table file in a new work area unless a table of its name is open, selects it and
  // takes its field list. A file that cannot be opened raises the engine's error and changes
  // nothing.
  void SetCursor(const std::string& fileName);
  // Builds cHeaderString (kept when already set): the HTML column header, with one cell per
  // caption when captions is an array, or the listing header when listing is true.
  void BuildFieldListHeader(const host::Value& captions = {}, bool listing = false);
  void ShowCursor();
  // The page to show comes from the request's PAGE parameter when nPage_ShowPage is 0. The
  // forms without a context (a script's call) read the handler's bound names.
  void PageFilter();
  void PageFilter(const http::RequestContext& context);
  std::string GetOutput();

  void ShowRecord();
  void ShowASCIIRecord();
  void ShowObject(const host::Ref<host::Object>& object);
  void EditRecord();
  // False (record unchanged, error raised on the runtime) when a value does not fit its field.
  bool SaveRecord();
  bool SaveRecord(const http::RequestContext& context);
  // The list-and-edit page for the request's Action and ID parameters.
  bool EditTable();
  bool EditTable(const http::RequestContext& context);

  void Destroy() override;

 private:
  // The context a call works for: the one handed to the outermost call, else the bound one.
  http::RequestContext context() const;
  // Holds the context handed to a call while it runs.
  struct ContextScope {
    qxShowCursor& self;
    const http::RequestContext* saved;
    ContextScope(qxShowCursor& s, const http::RequestContext& c) : self(s), saved(s.context_) {
      s.context_ = &c;
    }
    ~ContextScope() { self.context_ = saved; }
  };

  host::data::DataSession* session() const;
  host::data::Cursor* current() const;
  void takeFieldList();
  void write(std::string_view text);
  void fastWrite(std::string_view text);
  void raise(const host::Error& err);
  // A memo as the target response converts it for a cell (unchanged without a target).
  std::string memoHtml(std::string_view text);

  // Table rendering (show_cursor_table.cpp).
  void fixColumnWidths(bool listing);
  // Whether rows x columns cells go out as a table (else as the listing).
  bool fitsTable(int64_t rows, int64_t columns) const {
    return lShowAsTable && rows * columns <= int64_t(nForceToPreList) + 1;
  }
  // The table's visible records after the first offset, at most limit (all when negative).
  void renderTable(host::data::Cursor& table, int columns, int64_t offset = 0, int64_t limit = -1);
  void renderListing(host::data::Cursor& table);
  void buildPageLinks();
  // The page to show, from the request's Page unless set.
  void resolveShowPage(const http::RequestContext& context);
  // Sets the page numbers and links for a list of rows rows; true with first and last (from
  // 1) when the shown page is a part of the list, false when the whole list shows.
  bool pageRange(int64_t rows, int64_t& first, int64_t& last);
  bool makePageCursor(host::data::Cursor& source, int64_t first, int64_t last);

  // Record views (show_record.cpp).
  bool queryCurrentRecord(const std::string& fieldList, const std::string& cursorName);
  bool hasDatabaseCaptions();
  std::string tableTag() const;
  std::string recordValueCell(const ShowCursorField& f, const host::Value& v);
  std::string asciiValue(const ShowCursorField& f, const host::Value& v);
  std::string inputCell(const ShowCursorField& f, const host::Value& v);
  bool collectPosted(const http::qxRequest& request, host::data::Cursor& table,
                     std::vector<std::pair<int, host::Value>>& values);
  // The posted form into the current record (or a new one); false with err when refused.
  bool storePosted(const http::qxRequest* request, host::data::Cursor& table, bool asNewRecord,
                   host::Error& err);

  // List-and-edit page (edit_table.cpp).
  bool findRecord(host::data::Cursor& table, const std::string& id);
  void invalidKeyPage(const std::string& header, const host::Value& httpHeader);
  void redirectToList(qxResponse* response);
  void showList(host::data::Cursor& table);
  // The Show | Edit | Delete links of the list row with that key.
  std::string actionLinks(const host::Value& key) const;

  static const DatabaseCaptions& databaseCaptionSource();

  host::Runtime* rt_ = nullptr;
  const http::RequestContext* context_ = nullptr;
  std::vector<std::string> databaseCaptions_;
  bool pageCursorOpen_ = false;
  // While the list renders: the column of aFieldList holding the Action links (never encoded),
  // and, when the links are made while rendering, the table's column of the record key.
  int actionColumn_ = -1;
  int actionKeyColumn_ = -1;
};

// The names of the temporary cursors the renderer makes.
namespace show_cursor_names {
inline constexpr const char* kColumns = "qxsc_columns";
inline constexpr const char* kPage = "qxsc_page";
inline constexpr const char* kRecordSource = "qxsc_recsrc";
inline constexpr const char* kRecord = "qxsc_record";
inline constexpr const char* kEdit = "qxsc_edit";
inline constexpr const char* kListSource = "qxsc_listsrc";
inline constexpr const char* kList = "qxsc_list";
}  // namespace show_cursor_names
