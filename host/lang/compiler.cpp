// Writing and reading the compiled form, and compiling files with their error listings.
#include "host/lang/compiler.h"

#include <cstring>
#include <filesystem>

#include "host/core/text.h"
#include "host/lang/lang_errors.h"
#include "host/lang/parser.h"
#include "host/lang/paths.h"

namespace host::lang {
namespace {

// Turns script source into compiled bytes and back. compileSource splits the text into lines,
// parses them as a check and writes them with Writer; loadCompiled reads them through Reader and
// parses them again to build the tree. writeLines and the loops in loadCompiled must handle the
// same fields in the same order, so a layout change needs both sides and a new
// kCompiledFormatVersion. compileFile adds the file handling around compileSource, including the
// error listing.
constexpr char kMagic[8] = {'V', 'X', 'H', 'C', 'B', '\x1a', '\r', '\n'};
constexpr size_t kMaxCount = 1u << 26;  // sanity bound on counts read from a file

// Numbers are written low byte first whatever the machine, so 0x01020304 becomes 04 03 02 01.
// Strings carry a 32-bit length in front and no terminator.
class Writer {
 public:
  void u8(uint8_t v) { out.push_back(char(v)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  // Stores the bit pattern, low half first, so a number comes back exactly, without rounding
  // through text.
  void f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u32(uint32_t(bits));
    u32(uint32_t(bits >> 32));
  }
  void str(std::string_view s) {
    u32(uint32_t(s.size()));
    out.append(s);
  }
  std::string out;
};

// A failure sticks: after the first short read, later reads return zero or an empty string and do
// not move on. Callers can therefore read a group of fields and test ok() afterwards. The view
// does not own the bytes, which must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool ok() const { return ok_; }
  uint8_t u8() {
    if (!need(1)) return 0;
    return uint8_t(b_[pos_++]);
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    // The step through uint8_t stops sign extension: a byte such as 0xF0 in a signed char would
    // fill the higher bits with ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b_[pos_ + size_t(i)])) << (8 * i);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  double f64() {
    uint64_t lo = u32(), hi = u32();
    uint64_t bits = lo | (hi << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  std::string str() {
    uint32_t n = u32();
    if (!need(n)) return {};
    std::string s(b_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // Limits a count before it sizes a vector. Each counted item takes at least one byte, so a count
  // above the buffer's size must be damage: 5000 in a 200-byte buffer fails and gives 0.
  uint32_t count() {
    uint32_t n = u32();
    if (n > kMaxCount || n > b_.size()) ok_ = false;
    return ok_ ? n : 0;
  }
  bool atEnd() const { return pos_ == b_.size(); }

 private:
  // Compares against the bytes left instead of adding n to pos_, which could wrap. pos_ stays
  // within the buffer, so the subtraction cannot.
  bool need(size_t n) {
    if (!ok_ || b_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::string_view b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The upper-case form of a token is not written, because loadCompiled derives it again from the
// text.
void writeLines(Writer& w, const std::vector<Line>& lines) {
  w.u32(uint32_t(lines.size()));
  for (const Line& l : lines) {
    w.u8(uint8_t(l.kind));
    w.u8(l.noNewline);
    w.i32(l.line);
    w.str(l.raw);
    w.u32(uint32_t(l.body.size()));
    for (const std::string& b : l.body) w.str(b);
    w.u32(uint32_t(l.tokens.size()));
    for (const Token& t : l.tokens) {
      w.u8(uint8_t(t.kind));
      w.u8(uint8_t(t.op));
      w.u8(t.currency);
      w.i32(t.decimals);
      w.i32(t.col);
      w.f64(t.num);
      w.str(t.text);
    }
  }
}

}  // namespace

bool compileSource(std::string_view source, const std::string& name, std::string& compiled,
                   Error& err) {
  std::vector<Line> lines;
  if (!splitSource(source, lines, err)) {
    // parseProgram is given the name, but splitSource is not, so it is filled in here.
    err.routine = name;
    return false;
  }
  // Parsing checks the whole program; the parsed tree itself is rebuilt at load time.
  auto prog = parseProgram(lines, name, err);
  if (!prog) return false;
  Writer w;
  w.out.append(kMagic, sizeof kMagic);
  w.u32(kCompiledFormatVersion);
  w.str(name);
  writeLines(w, lines);
  // Assigned as the last step, so a failed compile leaves the caller's string untouched.
  compiled = std::move(w.out);
  return true;
}

std::shared_ptr<Program> loadCompiled(std::string_view bytes, const std::string& name, Error& err) {
  // The length test comes first, so the magic and the four version bytes are known to be there: 8
  // + 4 = 12 bytes at least.
  if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    err = langError(kErrNotCompiled, name);
    return nullptr;
  }
  Reader r(bytes.substr(sizeof kMagic));
  uint32_t version = r.u32();
  // Checked before anything further is read, since the layout of the rest depends on the version.
  if (version != kCompiledFormatVersion) {
    err = langError(kErrCompiledVersion);
    err.message = "Compiled file '" + name + "' has format version " + std::to_string(version) +
                  "; this runtime reads version " + std::to_string(kCompiledFormatVersion) +
                  ". Compile it again from its source.";
    err.details = name;
    return nullptr;
  }
  // The stored name is read just to move past it; the program takes the name given by the caller.
  r.str();
  std::vector<Line> lines(r.count());
  for (Line& l : lines) {
    uint8_t kind = r.u8();
    // Range-checked before the cast. TplExpr here and Op and Backslash below act as the upper
    // bounds, so an enumerator added after one of them would be refused until its test changes.
    if (kind > uint8_t(LineKind::TplExpr)) return err = langError(kErrNotCompiled, name), nullptr;
    l.kind = LineKind(kind);
    l.noNewline = r.u8() != 0;
    l.line = r.i32();
    l.raw = r.str();
    l.body.resize(r.count());
    for (std::string& b : l.body) b = r.str();
    l.tokens.resize(r.count());
    for (Token& t : l.tokens) {
      uint8_t k = r.u8(), op = r.u8();
      if (k > uint8_t(Tok::Op) || op > uint8_t(Op::Backslash))
        return err = langError(kErrNotCompiled, name), nullptr;
      t.kind = Tok(k);
      t.op = Op(op);
      t.currency = r.u8() != 0;
      t.decimals = r.i32();
      t.col = r.i32();
      t.num = r.f64();
      t.text = r.str();
      if (t.kind == Tok::Name) t.upper = upper(t.text);
      if (t.decimals < 0 || t.decimals > 18) return err = langError(kErrNotCompiled, name), nullptr;
    }
    // Stops at the first damaged line instead of filling the remaining ones with empty values.
    if (!r.ok()) break;
  }
  // Bytes left over after the last line also mean that the file is not a valid compiled form.
  if (!r.ok() || !r.atEnd()) {
    err = langError(kErrNotCompiled, name);
    return nullptr;
  }
  // The lines can still fail to parse; then the result is null and err comes from the parser.
  return parseProgram(std::move(lines), name, err);
}

std::string errorListing(const std::string& sourcePath, const Error& err) {
  std::string out = "Error in " + sourcePath + "\n";
  out += "Line " + std::to_string(err.line) + ": " + err.message + " (error " +
         std::to_string(err.number) + ")\n";
  if (!err.code.empty()) out += "  " + err.code + "\n";
  return out;
}

bool compileFile(const std::string& sourcePath, Error& err) {
  std::string source;
  auto found = findPath(sourcePath);
  if (!found || !readFile(*found, source)) {
    err = langError(kErrFileNotFound, sourcePath);
    return false;
  }
  std::string compiled;
  // Both names derive from the path that was found, so the outputs lie beside the real source even
  // if the given path was completed by the search.
  std::string target = forceExt(*found, "hcb");
  std::string listing = forceExt(*found, "err");
  std::error_code ec;
  if (!compileSource(source, justFileName(*found), compiled, err)) {
    // The result of this write is not looked at: err already holds the syntax error, which is what
    // the caller needs.
    writeFile(listing, errorListing(*found, err), false);
    return false;
  }
  // Write under a temporary name and rename, so a reader never sees half a file.
  std::string tmp = target + ".tmp";
  if (!writeFile(tmp, compiled, false)) {
    err = langError(kErrFileNotFound, target);
    err.message = "Cannot write compiled file '" + target + "'.";
    return false;
  }
  // The error_code form reports failure through ec instead of throwing.
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    // This overwrites ec, which no longer matters because the failure is already established.
    std::filesystem::remove(tmp, ec);
    err = langError(kErrFileNotFound, target);
    err.message = "Cannot write compiled file '" + target + "'.";
    return false;
  }
  // A listing that does not exist is no error, so ec is ignored.
  std::filesystem::remove(listing, ec);
  return true;
}

}  // namespace host::lang
