/*
 * Fills a table widget from a control's snapshot and draws its cells on demand. Showing a snapshot
 * copies its rows, font and sizes into the table and asks for a redraw; FLTK then asks for each
 * cell it needs, which is drawn from that copy without touching the model. A right click on a cell
 * is turned into a column number for the callback, and other events go on to Fl_Table.
 */
#include "host/ui/fltk_widgets.h"

#include <FL/fl_draw.H>

#include <algorithm>

namespace host::ui::native {

void GridTable::show(const ControlView& view) {
  data = view.grid;
  face = faceOf(view.fontName, view.bold, view.italic);
  pixels = view.fontPixels;
  cols(int(data.headers.size()));
  for (int c = 0; c < cols(); ++c)
    col_width(c, c < int(view.columnWidths.size()) ? view.columnWidths[size_t(c)] : 80);
  col_header_height(view.headerHeight);
  rows(int(data.cells.size()));
  row_height_all(view.rowHeight);
  // The latest record in sight, as the browser opens past the last one.
  if (rows() > 0) row_position(rows() - 1);
  redraw();
}

int GridTable::handle(int event) {
  if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE && onRightClick) {
    int row = 0, col = 0;
    ResizeFlag flag;
    // Only a click on a data cell is reported, but one on a header or empty space is consumed too.
    if (cursor2rowcol(row, col, flag) == CONTEXT_CELL) onRightClick(col);
    return 1;
  }
  return Fl_Table::handle(event);
}

void GridTable::draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) {
  if (context == CONTEXT_COL_HEADER) {
    fl_push_clip(x, y, w, h);
    fl_draw_box(FL_THIN_UP_BOX, x, y, w, h, FL_BACKGROUND_COLOR);
    fl_color(FL_FOREGROUND_COLOR);
    fl_font(FL_HELVETICA_BOLD, pixels);
    if (c < int(data.headers.size()))
      fl_draw(data.headers[size_t(c)].c_str(), x + 3, y, w - 6, h, FL_ALIGN_LEFT);
    fl_pop_clip();
  } else if (context == CONTEXT_CELL) {
    fl_push_clip(x, y, w, h);
    fl_color(FL_WHITE);
    fl_rectf(x, y, w, h);
    fl_color(FL_FOREGROUND_COLOR);
    fl_font(face, pixels);
    if (r < int(data.cells.size()) && c < int(data.cells[size_t(r)].size())) {
      std::string text = displayLines(data.cells[size_t(r)][size_t(c)]);
      // Wrapping needs room for more than two lines: at 12 pixels a cell 29 high wraps, while one
      // 28 high shows its text on one line with the line breaks turned into spaces.
      bool lines = h > 2 * pixels + 4;
      if (!lines) std::replace(text.begin(), text.end(), '\n', ' ');
      fl_draw(text.c_str(), x + 3, y + 1, w - 6, h - 2,
              Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_TOP | (lines ? FL_ALIGN_WRAP : 0)), nullptr, 0);
    }
    fl_color(FL_LIGHT2);
    fl_rect(x, y, w, h);
    fl_pop_clip();
  }
}

}  // namespace host::ui::native
