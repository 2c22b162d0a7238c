// qxShowCursor table rendering: column headers, the HTML table, the preformatted listing and
// paging with its page links.
#include <algorithm>
#include <limits>
#include <string>

#include "host/core/array.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "render/date_text.h"
#include "render/record_reader.h"
#include "render/render_text.h"
#include "render/show_cursor.h"

using host::Value;
using host::data::Cursor;

namespace {

// The number of columns to render: nFieldCount, never beyond the field list.
int columnCount(const qxShowCursor& sc) {
  // A caption array can push nFieldCount above the size of aFieldList, and a negative count would
  // turn into a huge size_t where the renderers size their sums. Clamping rules out both, so
  // aFieldList[i] stays in range for i below the result.
  return std::clamp(sc.nFieldCount, 0, int(sc.aFieldList.size()));
}

// Text is taken as stored; other kinds of value go through their general text form.
std::string captionText(const Value& v) { return v.isText() ? v.str() : v.text(); }

// The captions of an array: its elements, or the first column of a two-dimensional one.
std::vector<std::string> captionsOf(const host::Array& a) {
  // A column count of 0 marks a one-dimensional array. The rows of a two-dimensional one are
  // addressed from 1, so the loop runs through rows() inclusive.
  std::vector<std::string> out;
  if (a.columns() == 0) {
    for (const Value& v : a.elements()) out.push_back(captionText(v));
  } else {
    for (size_t r = 1; r <= a.rows(); ++r) out.push_back(captionText(*a.at(r, 1)));
  }
  return out;
}

// Without a runtime there are no date settings to apply, so the value falls back to its default
// text form.
std::string dateText(const Value& v, const host::Runtime* rt) {
  return rt ? v.text(rt->settings().date) : v.text();
}

// A value that is neither date nor datetime counts as not empty here, which is why renderTable
// also tests the kind before it formats a cell.
bool isEmptyDate(const Value& v) {
  if (v.isDate()) return v.date().empty();
  if (v.isDateTime()) return v.dateTime().empty();
  return false;
}

}  // namespace

void qxShowCursor::fixColumnWidths(bool listing) {
  for (auto& f : aFieldList) {
    if (listing) f.width = std::max(f.width, int(host::trim(f.name).size()));
    if (f.type == 'M')
      f.width = nMemoWidth;
    else if (f.type == 'T')
      f.width = 20;
    else if (f.type == 'I')
      f.width = 9;
  }
}

// A header that is already there is kept. That lets a caller build one with its own captions
// before ShowCursor, whose later call then returns at once. A caption array takes precedence over
// listing and gives the HTML row in either case.
void qxShowCursor::BuildFieldListHeader(const Value& captions, bool listing) {
  if (!cHeaderString.empty()) return;
  const host::Array* captionArray = captions.isArray() ? captions.array().get() : nullptr;
  if (listing && !captionArray) {
    fixColumnWidths(true);
    std::string header;
    for (int i = 0; i < columnCount(*this); ++i) {
      const auto& f = aFieldList[size_t(i)];
      // The three blanks after each name match the length of the " | " that renderListing puts
      // after each cell, so names stay above their columns.
      header += "<b>" + render::padCentre(f.name, size_t(std::max(f.width, 0))) + "</b>   ";
    }
    cHeaderString = std::move(header);
    return;
  }

  fixColumnWidths(false);
  std::vector<std::string> names;
  if (captionArray) {
    names = captionsOf(*captionArray);
    // The captions also decide how many columns are rendered: one caption over a two-field table
    // leaves the second field out of the rows too.
    nFieldCount = int(names.size());
  } else {
    for (int i = 0; i < columnCount(*this); ++i)
      names.push_back(render::captionOf(aFieldList[size_t(i)].name));
  }
  std::string header = "<TR BGCOLOR=\"" + cHeaderBgColor + "\">";
  for (const auto& caption : names)
    header += "<TH><font SIZE=-1 FACE=\"" + cHeaderFont + "\" color=\"" + cHeaderColor + "\">" +
              caption + "</font></TH>";
  header += "</TR>";
  cHeaderString = std::move(header);
}

// Runs in a fixed order: the optional column query, then paging, then the choice between table and
// listing. Each step may make another cursor current, so the later ones ask the session again
// instead of keeping a reference.
void qxShowCursor::ShowCursor() {
  auto* s = session();
  if (!s || !s->current()) return;

  bool madeColumns = false;
  if (!cTableFieldList.empty()) {
    host::data::Query q;
    const std::string alias = s->current()->alias();
    q.sql = "SELECT " + cTableFieldList + " FROM " + host::data::quoteName(alias);
    if (!cTableSortColumn.empty()) q.sql += " ORDER BY " + cTableSortColumn;
    q.sources = {{alias, alias, ""}};
    q.cursor = show_cursor_names::kColumns;
    host::Error err;
    // A negative result means the query was refused. Nothing has been written yet, so the output
    // stays empty and only the error is raised.
    if (s->runQuery(q, err) < 0) {
      raise(err);
      return;
    }
    madeColumns = true;
    // The field list must now describe the query's cursor, as headers and cells are rendered from
    // it; n below is read after this for the same reason.
    takeFieldList();
  }

  const int n = nFieldCount;
  int64_t r = s->current()->recordCount();
  pageCursorOpen_ = false;
  if (nPage_ItemsPerPage != 0) {
    PageFilter();
    // After paging the current cursor may hold just one page, so the threshold is judged by that
    // page's rows and not by the whole table.
    r = s->current()->recordCount();
  }

  Cursor& table = *s->current();
  if (fitsTable(r, n))
    renderTable(table, n);
  else
    renderListing(table);

  // The renderers have closed the page cursor and reselected its source by now, so the query's
  // cursor can go last.
  if (madeColumns) s->close(show_cursor_names::kColumns);
}

// Writes the head, the header row, one write per record, the optional sums and the optional page
// links. The count n serves the COLSPAN values only; the cells follow columnCount, which is
// bounded by the field list.
void qxShowCursor::renderTable(Cursor& table, int n, int64_t offset, int64_t limit) {
  std::string head;
  if (lCenterTable) head = "<CENTER>\r\n";
  head += "<TABLE BGCOLOR=\"" + cTableBgColor + "\" CELLPADDING=\"" + cCellPadding +
          "\" CELLSPACING=\"" + cCellSpacing + "\" BORDER=\"" + cTableBorder + "\" " +
          (cTableWidth.empty() ? std::string() : " WIDTH=\"" + cTableWidth + "\"") + " " +
          cExtraTableTags + ">\r\n";
  if (!cTableTitle.empty())
    head += "<TR><TH COLSPAN=" + std::to_string(n) + " ALIGN=\"CENTER\"><H2>" + cTableTitle +
            "</H2></TH></TR>\r\n";
  write(head);

  BuildFieldListHeader();
  write(cHeaderString);

  const int columns = columnCount(*this);
  std::vector<double> sums(size_t(columns), 0.0);
  const std::string alternateRow =
      "<TR style=\"background:" + cAlternatingBgColor + "\" VALIGN=TOP>";
  std::string row;
  const render::DateText& dates =
      render::DateText::forSettings(rt_ ? rt_->settings().date : host::DateSettings{});
  // The first record gets the alternate colour, then every second one after it.
  bool alternate = true;
  render::RecordReader records(table, offset, limit);
  while (records.next()) {
    row = lAlternateRows && alternate ? alternateRow : std::string("<TR VALIGN=TOP>");
    alternate = !alternate;
    for (int i = 0; i < columns; ++i) {
      const auto& f = aFieldList[size_t(i)];
      // The action column shows links made from the key column's value, not its own field. The
      // continue also skips the null test and the sums.
      if (i == actionColumn_ && actionKeyColumn_ >= 0) {
        // The links are held in a named string because the string_view below only refers to its
        // characters.
        std::string links = actionLinks(records.field(size_t(actionKeyColumn_)));
        row += "<TD>";
        row += links.empty() ? std::string_view("<BR>") : std::string_view(links);
        row += "</TD>";
        continue;
      }
      const Value& v = records.field(size_t(i));
      // Nulls are dealt with before the type switch, so v.number() is not asked of one and sums
      // leave them out.
      if (v.isNull()) {
        row += "<TD>n/a</TD>";
        continue;
      }
      const bool encode = lEncodeValues && i != actionColumn_;
      switch (f.type) {
        case 'C': {
          // Trailing blanks are cut first, so a character field that holds only blanks counts as
          // empty and gets a <BR>.
          std::string_view text = v.isText() ? host::trimRight(v.str()) : std::string_view();
          row += "<TD>";
          if (text.empty())
            row += "<BR>";
          else if (encode)
            host::appendHtmlEncoded(row, text);
          else
            row += text;
          row += "</TD>";
          break;
        }
        case 'M':
          // The trimmed text only decides whether the memo is blank. Encoding comes before
          // memoHtml, so the tags that memoHtml adds, such as the <p> for a blank line, are not
          // encoded themselves.
          if (!v.isText() || host::trimRight(v.str()).empty())
            row += "<TD ><BR></TD>";
          else
            row += "<TD >" + memoHtml(encode ? host::htmlEncoded(v.str()) : v.str()) + "</TD>";
          break;
        case 'N':
        case 'F':
        case 'B':
        case 'Y':
        case 'I':
          row += "<TD ALIGN=RIGHT>";
          render::appendPlainNumber(row, v.number(), f.decimals);
          row += "</TD>";
          if (lSumNumerics) sums[size_t(i)] += v.number();
          break;
        case 'L':
          row += v.isLogical() && v.logical() ? "<TD ALIGN=CENTER>True</TD>"
                                              : "<TD ALIGN=CENTER>False</TD>";
          break;
        case 'D':
        case 'T':
          if (isEmptyDate(v) || !(v.isDate() || v.isDateTime())) {
            row += "<TD ALIGN=CENTER><BR></TD>";
          } else {
            row += "<TD ALIGN=CENTER>";
            if (v.isDate()) {
              dates.append(row, v.date());
            } else {
              // The start of the appended text is remembered so that only this cell is lowered,
              // turning "PM" into "pm" without touching earlier cells of the row.
              const size_t at = row.size();
              dates.append(row, v.dateTime());
              for (size_t k = at; k < row.size(); ++k) row[k] = host::asciiLower(row[k]);
            }
            row += "</TD>";
          }
          break;
        default:
          break;  // no cell for other types
      }
    }
    row += "</TR>\r\n";
    write(row);
  }

  if (lSumNumerics) {
    std::string cells;
    for (int i = 0; i < columns; ++i) {
      const auto& f = aFieldList[size_t(i)];
      if (render::isNumericType(f.type))
        cells += "<TD ALIGN=RIGHT><font color=\"" + cHeaderColor + "\"><B>" +
                 render::fixedNumber(sums[size_t(i)], f.width + 1, f.decimals) + "</b></font></TD>";
      else
        cells += "<TD></TD>";
    }
    write("<TR BGCOLOR=\"" + cHeaderBgColor + "\"><B>" + cells + "</B></TR>\r\n");
  }

  // The page cursor is closed before its source is selected again, and the links go out as a last
  // row while the table is still open. A failed reselection is ignored.
  if (nPage_ItemsPerPage != 0) {
    if (pageCursorOpen_) session()->close(show_cursor_names::kPage);
    pageCursorOpen_ = false;
    host::Error ignored;
    if (!cPage_OldAlias.empty()) session()->select(cPage_OldAlias, ignored);
    if (!cPage_LinkHTML.empty())
      fastWrite("<tr bgcolor=\"" + cHeaderBgColor + "\"><td align=\"right\" colspan=\"" +
                std::to_string(n) + "\"><font color=\"" + cHeaderColor + "\">" + cPage_LinkHTML +
                "</font></td></tr>");
  }
  write(lCenterTable ? "</TABLE></CENTER>\r\n" : "</TABLE>\r\n");
}

// Writes through fastWrite, one call per record. Cells are padded by field width and end in " | ",
// so the header and the sums line have to reckon with the same three extra characters.
void qxShowCursor::renderListing(Cursor& table) {
  fastWrite("<PRE>\r\n");
  if (lCenterTable) fastWrite("<CENTER>\r\n");
  if (!cTableTitle.empty()) fastWrite("<H2>" + cTableTitle + "</H2>");
  // BuildFieldListHeader keeps a non-empty header, so an earlier one, perhaps in HTML form, has to
  // be cleared first.
  cHeaderString.clear();
  BuildFieldListHeader({}, true);
  fastWrite(cHeaderString + "\r\n");

  const int columns = columnCount(*this);
  std::vector<double> sums(size_t(columns), 0.0);
  std::string row;
  const render::DateText& dates =
      render::DateText::forSettings(rt_ ? rt_->settings().date : host::DateSettings{});
  render::RecordReader records(table);
  while (records.next()) {
    row.clear();
    for (int i = 0; i < columns; ++i) {
      const auto& f = aFieldList[size_t(i)];
      const size_t width = size_t(std::max(f.width, 0));
      const Value& v = records.field(size_t(i));
      if (v.isNull()) {
        row += render::padCentre("n/a", width);
      } else {
        switch (f.type) {
          case 'C':
            render::appendPadRight(row, v.isText() ? std::string_view(v.str()) : "", width);
            break;
          case 'M': {
            // Only the memo's first line fits a one-line record. Without a line break
            // find_first_of gives npos and substr keeps the whole text.
            std::string_view text = v.isText() ? std::string_view(v.str()) : std::string_view();
            render::appendPadRight(row, text.substr(0, text.find_first_of("\r\n")), 25);
            break;
          }
          case 'N':
          case 'F':
          case 'B':
          case 'Y':
          case 'I':
            render::appendFixedNumber(row, v.number(), int(width), f.decimals);
            if (lSumNumerics) sums[size_t(i)] += v.number();
            break;
          case 'L':
            render::appendPadRight(row, v.isLogical() && v.logical() ? "True " : "False", width);
            break;
          case 'D':
          case 'T':
            if (v.isDate())
              dates.append(row, v.date());
            else if (v.isDateTime())
              dates.append(row, v.dateTime());
            else
              row += dateText(v, rt_);
            break;
          default:
            break;
        }
      }
      row += " | ";
    }
    row += kCrLf;
    fastWrite(row);
  }

  if (lSumNumerics) {
    std::string line = "<b>";
    // A column without a total is filled with its width plus three blanks, so the next total still
    // lands under its own column.
    for (int i = 0; i < columns; ++i) {
      const auto& f = aFieldList[size_t(i)];
      if (render::isNumericType(f.type))
        line += render::fixedNumber(sums[size_t(i)], f.width, f.decimals) + "   ";
      else
        line += std::string(size_t(std::max(f.width, 0)) + 3, ' ');
    }
    fastWrite(line + "</b>");
  }

  // The page cursor is closed here as after the table, so ShowCursor leaves open nothing it
  // opened whichever form it rendered.
  if (nPage_ItemsPerPage != 0) {
    if (pageCursorOpen_) session()->close(show_cursor_names::kPage);
    pageCursorOpen_ = false;
    host::Error ignored;
    if (!cPage_OldAlias.empty()) session()->select(cPage_OldAlias, ignored);
  }
  if (lCenterTable) fastWrite("</CENTER>\r\n");
  fastWrite("</PRE>");
}

void qxShowCursor::PageFilter() { PageFilter(context()); }

// Works on the current cursor and leaves it current when all rows fit on one page; in that case no
// totals or links are set either. The source's alias is noted before makePageCursor selects the
// new cursor, since the renderers need it to get back.
void qxShowCursor::PageFilter(const http::RequestContext& context) {
  auto* s = session();
  if (!s || !s->current() || nPage_ItemsPerPage <= 0) return;
  resolveShowPage(context);
  Cursor& table = *s->current();
  const int64_t r = table.recordCount();
  if (r <= nPage_ItemsPerPage) return;
  cPage_OldAlias = table.alias();
  int64_t first = 0, last = 0;
  if (pageRange(r, first, last)) pageCursorOpen_ = makePageCursor(table, first, last);
}

void qxShowCursor::resolveShowPage(const http::RequestContext& context) {
  // Zero means that no page was chosen; a page set by the caller wins over the request.
  if (nPage_ShowPage == 0) {
    double page = 0;
    if (context.request) page = host::parseNumber(context.request->QueryNamed("PAGE"));
    // The page comes from the browser: anything that is no page number in range shows page 1,
    // or the last page the counter can hold.
    nPage_ShowPage = page >= 1 ? int(std::min(page, double(std::numeric_limits<int>::max()))) : 1;
  }
}

// Needs a page size above zero. With 25 rows of 10, (25 + 9) / 10 gives 3 pages, and page 3 covers
// records 21 to 25. For page 9 it returns false and leaves first and last alone, yet the totals
// and links are still set.
bool qxShowCursor::pageRange(int64_t rows, int64_t& first, int64_t& last) {
  const int64_t size = nPage_ItemsPerPage;
  const int64_t pages = (rows + size - 1) / size;
  const int64_t page = nPage_ShowPage;
  nPage_TotalPages = int(pages);
  nPage_NextPage = page < pages ? int(page + 1) : 0;
  nPage_PrevPage = page > 1 ? int(page - 1) : 0;
  const bool part = page <= pages;
  if (part) {
    first = std::max<int64_t>((page - 1) * size + 1, 1);
    last = std::min(page * size, rows);
  }
  if (!cPage_PageURL.empty()) buildPageLinks();
  return part;
}

bool qxShowCursor::makePageCursor(Cursor& source, int64_t first, int64_t last) {
  auto* s = session();
  host::Error err;
  host::data::FieldList fields = source.fields();
  Cursor* sourcePtr = &source;
  const bool hideDeleted = rt_->settings().deleted;
  // Read the rows before the cursor exists, so a page of a page cursor reads its own source.
  std::vector<std::vector<Value>> rows;
  rows.reserve(size_t(last - first + 1));
  for (int64_t recno = first; recno <= last; ++recno) {
    if (!sourcePtr->goTo(recno, err)) return false;
    // Pages are cut by record number, so a deleted record uses up its place: with record 2 of 1 to
    // 5 deleted, the page has four rows.
    if (hideDeleted && sourcePtr->isDeleted()) continue;
    std::vector<Value> values;
    values.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) values.push_back(sourcePtr->field(int(i)));
    rows.push_back(std::move(values));
  }
  if (!s->createCursor(show_cursor_names::kPage, fields, err)) {
    raise(err);
    return false;
  }
  // One transaction for the page's rows: a write of its own for each row cost more than the
  // rest of the list page.
  if (!s->current()->appendRows(rows, err)) raise(err);
  return true;
}

// Reads the totals that pageRange has just set, so it must run after them.
void qxShowCursor::buildPageLinks() {
  const int pages = nPage_TotalPages;
  const int shown = nPage_ShowPage;
  const std::string s = " STYLE=\"color:" + cHeaderColor + ";text-decoration:none underline\"";
  const std::string p = " STYLE=\"color:" + cHeaderColor + ";\"";
  auto link = [&](int page, const std::string& text) {
    // "Page=" is added straight to the URL, which therefore has to end ready for a parameter, as
    // "list.drav?" does.
    return "<a href=\"" + cPage_PageURL + "Page=" + std::to_string(page) + "\"" + s + ">" + text +
           "</a>";
  };

  int64_t from = 1, to = pages;
  // Up to ten pages are all listed. Beyond that the window runs from four before to five after the
  // shown page: 46 to 55 for page 50 of 100, but 1 to 6 for page 1. The 64-bit sums keep a shown
  // page near int's maximum from overflowing.
  if (pages > 10) {
    from = std::max<int64_t>(int64_t(shown) - 4, 1);
    to = std::min<int64_t>(int64_t(shown) + 5, pages);
  }
  std::string text = pageWords.pages + " &nbsp;";
  for (int x = int(from); x <= to; ++x) {
    if (x == shown)
      text += " <b " + p + ">" + std::to_string(x) + "</b> ";
    else
      text += link(x, std::to_string(x)) + " ";
  }
  // This <b> stays open to the end of the text. A word without a link closes it, writes a plain
  // span and opens it again, so the final </b> always has a partner.
  text += "<b> &nbsp;&nbsp;&nbsp;&nbsp;" + link(1, "1");
  text += ".." + link(pages, std::to_string(pages)) + "&nbsp;&nbsp;";
  if (nPage_PrevPage)
    text += " " + link(nPage_PrevPage, pageWords.previous);
  else
    text += " &nbsp; </b><span " + p + ">" + pageWords.previous + "</span><b>";
  if (nPage_NextPage)
    text += " &nbsp;" + link(nPage_NextPage, pageWords.next);
  else
    text += " &nbsp;</b><span " + p + ">" + pageWords.next + "</span><b>";
  cPage_LinkHTML = text + "&nbsp;</b>";
}
