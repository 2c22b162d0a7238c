// BIFF5 writer. The workbook stream is built in memory (the sheet's offset goes into the global
// BOUNDSHEET record), then written as the "Book" stream of an OLE2 file by libgsf.
#include "host/data/spreadsheet_export.h"

#include <gsf/gsf.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/core/text.h"
#include "host/data/data_errors.h"

namespace host::data {
namespace {

// Turns a cursor into a one-sheet workbook: a header row of field names, then a row for each
// scanned record. Biff gathers the bytes, and a record must be closed with end() before the next
// begin(). Cells refer to their formats by position, so the order of the xf() calls is part of the
// format. The sheet's offset and the last row are known late and are patched in. The output file
// is opened after the scan has succeeded, so a cursor that is too large leaves an existing file
// untouched.
constexpr size_t kMaxRows = 16384;  // including the header row
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxLabel = 255;
// Positions in the XF table: the 15 style entries take 0 to 14, so the cell entries start at 15.
// Change these together with the xf() calls.
constexpr uint16_t kXfDefault = 15, kXfDate = 16, kXfDateTime = 17;
constexpr uint16_t kFmtDate = 164, kFmtDateTime = 165;

class Biff {
 public:
  void u8(uint8_t v) { buf_.push_back(v); }
  // Low byte first, whatever the machine's own byte order; the wider writers build on this one.
  void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u32(uint32_t(bits)), u32(uint32_t(bits >> 32));
  }
  void bytes(std::string_view s) { buf_.insert(buf_.end(), s.begin(), s.end()); }
  // Starts a record; end() fills in its length.
  void begin(uint16_t id) {
    u16(id);
    lengthAt_ = buf_.size();
    u16(0);
  }
  // The length leaves out the id and the length field itself. A record begun at 0 with 8 bytes of
  // content ends at 12, and 12 - 2 - 2 = 8.
  void end() {
    uint16_t len = uint16_t(buf_.size() - lengthAt_ - 2);
    buf_[lengthAt_] = uint8_t(len), buf_[lengthAt_ + 1] = uint8_t(len >> 8);
  }
  size_t size() const { return buf_.size(); }
  // Overwrites four bytes already in the buffer, so a placeholder must have been written there.
  void patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  const std::vector<uint8_t>& data() const { return buf_; }

 private:
  std::vector<uint8_t> buf_;
  size_t lengthAt_ = 0;
};

void bof(Biff& b, uint16_t type) {
  b.begin(0x0809);
  b.u16(0x0500), b.u16(type), b.u16(0x0DBB), b.u16(1993);  // an Excel 5 build year
  b.end();
}

void font(Biff& b) {
  b.begin(0x0031);
  b.u16(200), b.u16(0), b.u16(0x7FFF), b.u16(400), b.u16(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0);
  // The name's length goes before it as one byte and must change with the name.
  b.u8(5), b.bytes("Arial");
  b.end();
}

void format(Biff& b, uint16_t index, std::string_view code) {
  b.begin(0x041E);
  b.u16(index), b.u8(uint8_t(code.size())), b.bytes(code);
  b.end();
}

void xf(Biff& b, uint16_t fmt, bool style) {
  b.begin(0x00E0);
  b.u16(0), b.u16(fmt);
  b.u16(style ? 0xFFF5 : 0x0001);
  b.u8(0x20), b.u8(style ? 0x00 : 0x04);  // bottom aligned; a cell XF with its own number format
  b.u32(0x000020C0), b.u32(0);
  b.end();
}

double serialOf(Date d) {
  // Counting from this day makes 1 March 1900 day 61, as Excel numbers it.
  static const int32_t base = Date::fromCivil(1899, 12, 30)->dayNumber();
  return double(d.dayNumber() - base);
}

}  // namespace

bool exportSpreadsheet(Cursor& c, const std::string& path, Error& err) {
  const FieldList& fields = c.fields();
  if (fields.size() > kMaxColumns) {
    err = dataError(kErrInvalidArgument, "A spreadsheet holds at most 256 columns; " + c.alias() +
                                             " has " + std::to_string(fields.size()) + " fields.");
    return false;
  }
  Biff b;
  bof(b, 0x0005);
  b.begin(0x0042), b.u16(1252), b.end();  // code page
  b.begin(0x003D);                        // WINDOW1
  b.u16(0), b.u16(0), b.u16(0x3000), b.u16(0x2000), b.u16(0x0038), b.u16(0), b.u16(0), b.u16(1),
      b.u16(0x0258);
  b.end();
  for (int i = 0; i < 4; ++i) font(b);  // font 4 does not exist in the format; 0..3 suffice
  format(b, kFmtDate, "mm/dd/yyyy");
  format(b, kFmtDateTime, "mm/dd/yyyy hh:mm:ss");
  for (int i = 0; i < 15; ++i) xf(b, 0, true);
  xf(b, 0, false);
  xf(b, kFmtDate, false);
  xf(b, kFmtDateTime, false);
  b.begin(0x0085);  // BOUNDSHEET; its stream offset is patched below
  // Taken after begin(), so it points past the id and length to the offset's placeholder.
  size_t sheetOffsetAt = b.size();
  // Excel allows 31 characters in a sheet name.
  std::string name = std::string(trim(c.alias())).substr(0, 31);
  if (name.empty()) name = "Sheet1";
  b.u32(0), b.u16(0), b.u8(uint8_t(name.size())), b.bytes(name);
  b.end();
  b.begin(0x000A), b.end();

  // The sheet's first record comes next, so the current size is its offset.
  b.patch32(sheetOffsetAt, uint32_t(b.size()));
  bof(b, 0x0010);
  // Taken before begin(), unlike the offset above, so later positions must add the 4 header bytes.
  size_t dimensionsAt = b.size();
  b.begin(0x0200);
  b.u16(0), b.u16(0), b.u16(0), b.u16(uint16_t(fields.size())), b.u16(0);
  b.end();
  auto label = [&](uint16_t row, uint16_t col, std::string_view text) {
    // Drops the blanks that pad character fields to their width.
    text = trimRight(text);
    if (text.size() > kMaxLabel) text = text.substr(0, kMaxLabel);
    b.begin(0x0204);
    b.u16(row), b.u16(col), b.u16(kXfDefault), b.u16(uint16_t(text.size())), b.bytes(text);
    b.end();
  };
  auto number = [&](uint16_t row, uint16_t col, uint16_t xfIndex, double v) {
    b.begin(0x0203);
    b.u16(row), b.u16(col), b.u16(xfIndex), b.f64(v);
    b.end();
  };
  for (size_t i = 0; i < fields.size(); ++i) label(0, uint16_t(i), fields[i].name);
  size_t row = 1;
  bool tooMany = false;
  bool ok = c.scan(
      [&] {
        // Row 0 is the header, so records fill rows 1 to 16383. The test runs when a further
        // record arrives, so exactly 16383 records pass.
        if (row >= kMaxRows) {
          tooMany = true;
          return false;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
          const Value& v = c.field(int(i));
          uint16_t r = uint16_t(row), col = uint16_t(i);
          // A null gets no cell, and neither does an empty date or datetime, which matches no
          // branch below.
          if (v.isNull()) continue;
          if (v.isText())
            label(r, col, v.str());
          else if (v.isNumber())
            number(r, col, kXfDefault, v.number());
          else if (v.isLogical()) {
            b.begin(0x0205);
            // The last byte marks the value as a logical one, not an error code.
            b.u16(r), b.u16(col), b.u16(kXfDefault), b.u8(v.logical() ? 1 : 0), b.u8(0);
            b.end();
          } else if (v.isDate() && !v.date().empty()) {
            number(r, col, kXfDate, serialOf(v.date()));
          } else if (v.isDateTime() && !v.dateTime().empty()) {
            number(r, col, kXfDateTime,
                   serialOf(v.dateTime().date()) + v.dateTime().secondsOfDay() / 86400.0);
          }
        }
        ++row;
        return true;
      },
      err);
  // Tested before ok, so that stopping the scan early reports the limit whatever scan() returned.
  if (tooMany) {
    err = dataError(kErrInvalidArgument,
                    "A spreadsheet holds at most 16,383 records; " + c.alias() + " has more.");
    return false;
  }
  if (!ok) return false;
  // DIMENSIONS: last row + 1 in the second field.
  std::vector<uint8_t> stream = b.data();
  // The field lies 4 header bytes and 2 bytes of first row into the record. With 3 records row is
  // 4 here, one past the last row used.
  stream[dimensionsAt + 6] = uint8_t(row), stream[dimensionsAt + 7] = uint8_t(row >> 8);
  // An empty 0x000A record ends the sheet, as the one above ended the globals.
  stream.push_back(0x0A), stream.push_back(0), stream.push_back(0), stream.push_back(0);

  static const bool initialised = (gsf_init(), true);
  (void)initialised;
  GError* gerr = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &gerr);
  if (!sink) {
    err = dataError(kErrFileNotFound,
                    "File '" + path + "' cannot be written: " + (gerr ? gerr->message : "error"),
                    path);
    if (gerr) g_error_free(gerr);
    return false;
  }
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  // The OLE file holds its own reference to the sink, so ours can go now.
  g_object_unref(sink);
  GsfOutput* book = gsf_outfile_new_child(ole, "Book", FALSE);
  bool written = gsf_output_write(book, stream.size(), stream.data());
  // Close comes first in the expression so that it runs even after a failed write.
  written = gsf_output_close(book) && written;
  g_object_unref(book);
  // The child must be closed before its container, and a failure here counts too, since closing
  // still writes to the file.
  written = gsf_output_close(GSF_OUTPUT(ole)) && written;
  g_object_unref(ole);
  if (!written) {
    err = dataError(kErrFileNotFound, "File '" + path + "' cannot be written.", path);
    return false;
  }
  return true;
}

}  // namespace host::data
