// qxRequest: parsing of the request message and the questions handlers ask about it.
#include "http/request.h"

#include <cstdlib>

#include "host/core/array.h"
#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "http/multipart.h"
#include "http/request_message.h"
#include "http/url_coding.h"

namespace http {

// Takes the request in its text form. That text becomes the source for variable lookups through
// textIndex_, and the http::Request value is built from it only when request() is called.
bool qxRequest::InitializeRequest(std::string_view lcPostData, std::string_view lcTempPath) {
  MessageParts parts = splitMessage(lcPostData);
  // The leading "&" gives the first variable the same "&name=" shape as the others, so one search
  // pattern finds them all. cFormVars follows the same rule.
  cServerVars.assign("&").append(parts.serverVars);
  serverVarsPending_ = false;
  textIndex_.build(cServerVars);
  requestPending_ = true;
  bodyPending_ = false;
  // hasForm is set at once although the rest of request_ is still out of date: request() copies it
  // into the value it builds later.
  request_.hasForm = parts.hasForm;
  if (parts.hasForm)
    cFormVars.assign("&").append(parts.formVars);
  else
    cFormVars.clear();
  // This must come last, because it reads variables through ServerVariables, which needs the text,
  // the index and requestPending_ in place.
  startRequest(lcTempPath);
  return true;
}

// The counterpart of InitializeRequest for a request that arrives as a value. Here the value
// answers the lookups, and the text block is encoded only when serverVarsText() is called.
void qxRequest::setRequest(http::Request request, std::string_view tempPath) {
  request_ = std::move(request);
  requestPending_ = false;
  cServerVars.clear();
  serverVarsPending_ = true;
  if (request_.hasForm) {
    // Reserves room for the body and its leading "&" in one step, so a large body is not moved by
    // a second allocation.
    cFormVars.reserve(request_.body.size() + 1);
    cFormVars.assign("&").append(request_.body);
  } else {
    cFormVars.clear();
  }
  // The form text holds the body now; the value takes it back from there when asked for, so a
  // large body is not held twice.
  std::string().swap(request_.body);
  // From here until request() runs, request_.body is empty although a form exists; code that needs
  // the body has to go through request().
  bodyPending_ = request_.hasForm;
  startRequest(tempPath);
}

// The index is not rebuilt here: while requestPending_ is false, ServerVariables reads the value
// and does not use textIndex_.
const std::string& qxRequest::serverVarsText() {
  if (serverVarsPending_) {
    cServerVars.assign("&").append(http::encodeVariables(request_.variables));
    serverVarsPending_ = false;
  }
  return cServerVars;
}

// Replaces the variables by a new text block. The derived fields, such as cQueryString, aParms and
// the output file, keep their earlier values, since startRequest is not run.
void qxRequest::setServerVarsText(std::string block) {
  // Only the variables change; the form stays that of the request (cFormVars).
  cServerVars = std::move(block);
  serverVarsPending_ = false;
  // The index belongs to one particular text, so it has to be rebuilt with each new block before
  // the next lookup.
  textIndex_.build(cServerVars);
  requestPending_ = true;
}

// Brings the value up to date before handing it out, despite being const. The reference stays the
// same object, but its contents are replaced when the variables text has changed since the last
// call.
const http::Request& qxRequest::request() const {
  if (bodyPending_) {
    // Position 1 skips the "&" that this class puts in front of the form text and that was not
    // part of the body.
    if (!cFormVars.empty()) request_.body = cFormVars.substr(1);
    bodyPending_ = false;
  }
  if (requestPending_) {
    std::string_view text = cServerVars;
    if (!text.empty() && text.front() == '&') text.remove_prefix(1);
    http::Request r;
    r.variables = http::decodeVariables(text);
    // Taken from the old value before it is overwritten below; the variables text does not carry
    // this flag.
    r.hasForm = request_.hasForm;
    if (r.hasForm && !cFormVars.empty()) r.body = cFormVars.substr(1);
    request_ = std::move(r);
    requestPending_ = false;
  }
  return request_;
}

// Derives the fields handlers use from the variables and forgets what was cached for the previous
// request. Both ways of receiving a request end here, so an object can be used for one request
// after another.
void qxRequest::startRequest(std::string_view lcTempPath) {
  cPathOverride = std::string(lcTempPath);
  // Through ServerVariables: a subclass may read the names its own way.
  std::string output = ServerVariables("Output File");
  // Only the file name of the variable is used; a directory in it is dropped. Nothing is put
  // between the two pieces, so lcTempPath has to bring its own closing separator.
  cOutputFile = output.empty() ? std::string() : cPathOverride + host::sys::justFileName(output);
  // Some clients encode the tilde; turning "%7E" back lets it separate parameters like a plain
  // one.
  cQueryString = host::replaceAll(ServerVariables("QUERY_STRING"), "%7E", "~");
  cPhysicalPath.clear();
  cMultipartBorder.clear();
  // Clearing the flags, not just the texts, matters: an empty path or border is a valid cached
  // result, so emptiness cannot mean "not read yet".
  physicalPathKnown_ = borderKnown_ = false;
  lUseXMLFormVars = false;
  ParseQueryString();
}

// Splits cQueryString at "~" into aParms and returns the count. "Member~Edit+Page" gives "Member"
// and "Edit Page"; other percent codes stay until QueryParm decodes them.
int qxRequest::ParseQueryString() {
  aParms.clear();
  nParmCount = 0;
  // Without this exit an empty query would count as one empty parameter.
  if (cQueryString.empty()) return 0;
  // The tilde is replaced here again because the method can also be called by itself, with a
  // cQueryString that did not pass through startRequest.
  std::string text = host::replaceAll(host::replaceAll(cQueryString, "+", " "), "%7E", "~");
  size_t start = 0;
  while (true) {
    size_t tilde = text.find('~', start);
    if (tilde == std::string::npos) {
      aParms.push_back(text.substr(start));
      break;
    }
    aParms.push_back(text.substr(start, tilde - start));
    start = tilde + 1;
  }
  nParmCount = int(aParms.size());
  return nParmCount;
}

std::string qxRequest::QueryParm(int n) const {
  // Parameters count from 1, so n = 1 reads aParms[0]. A number outside the range gives empty
  // text.
  if (n < 1 || n > nParmCount) return {};
  return urlDecode(aParms[size_t(n - 1)]);
}

// Finds a name=value pair in the query. The "&" in front of both block and key makes the name
// match from its start: "id" does not match inside "&xid=7".
std::string qxRequest::QueryNamed(std::string_view name) const {
  std::string block = "&" + cQueryString;
  std::string key = "&";
  key.append(name).append("=");
  size_t at = findNoCase(block, key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  size_t end = block.find('&', start);
  if (end == std::string::npos) end = block.size();
  return urlDecode(std::string_view(block).substr(start, end - start));
}

// The type of the key selects the lookup: a number picks a parameter by position, with 0 meaning
// the whole query, and a non-empty text picks by name. Anything else returns the whole query
// undecoded.
std::string qxRequest::QueryString(const host::Value& lvKey) const {
  if (lvKey.isNumber()) {
    int n = int(lvKey.number());
    return n == 0 ? cQueryString : QueryParm(n);
  }
  if (lvKey.isText() && !lvKey.str().empty()) return QueryNamed(lvKey.str());
  return cQueryString;
}

std::string qxRequest::Form(std::string_view lcVarName) const {
  if (lcVarName.empty()) return {};
  if (lUseXMLFormVars) {
    // The XML reader arrives with the XML layer; until then the element is read directly:
    // the text between <name> and </name>.
    std::string open = "<" + std::string(lcVarName) + ">";
    std::string close = "</" + std::string(lcVarName) + ">";
    // The element name is matched with regard to case, and the first such element counts. Its text
    // is returned as it stands, without decoding; a missing closing tag gives empty text.
    size_t a = cFormVars.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    size_t b = cFormVars.find(close, a);
    if (b == std::string::npos) return {};
    return cFormVars.substr(a, b - a);
  }
  return lookupVariable(cFormVars, lcVarName);
}

// Returns the body as posted, without the "&" that this class puts in front.
std::string qxRequest::FormXML() const {
  return cFormVars.empty() ? std::string() : cFormVars.substr(1);
}

// The "=" in the key makes the name match to its end, so a field posted with an empty value still
// counts as present while a longer name does not.
bool qxRequest::IsFormVar(std::string_view lcFormVar) const {
  std::string key = "&";
  key.append(lcFormVar).append("=");
  return findNoCase(cFormVars, key) != std::string::npos;
}

std::vector<std::string> qxRequest::GetFormMultiple(std::string_view tcVarName) const {
  std::vector<std::string> values;
  std::string key = "&";
  // The form text is still URL-encoded, where a space in a name is written as "+", so the key is
  // brought to that form before searching.
  for (char c : tcVarName) key += (c == ' ') ? '+' : c;
  key += '=';
  size_t at = 0;
  while ((at = findNoCase(cFormVars, key, at)) != std::string::npos) {
    size_t start = at + key.size();
    size_t end = cFormVars.find('&', start);
    if (end == std::string::npos) end = cFormVars.size();
    values.push_back(urlDecode(std::string_view(cFormVars).substr(start, end - start)));
    // end stands on the "&" that opens the next pair. Continuing there, not behind it, lets a
    // directly following pair of the same name match.
    at = end;
  }
  return values;
}

std::vector<std::pair<std::string, std::string>> qxRequest::aFormVars(
    std::string_view tcPrefix) const {
  // Prefix and names are compared in lower case. An empty prefix matches each name and so returns
  // all pairs.
  std::string prefix = toLower(trim(tcPrefix));
  std::vector<std::pair<std::string, std::string>> rows;
  std::string_view block = cFormVars;
  size_t pos = 0;
  // The "=" lets a position at the very end run once more with an empty piece, which is skipped
  // for lack of "=". After the last pair pos is size + 1, which ends the loop.
  while (pos <= block.size()) {
    size_t amp = block.find('&', pos);
    if (amp == std::string_view::npos) amp = block.size();
    std::string_view pair = block.substr(pos, amp - pos);
    pos = amp + 1;
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = urlDecode(pair.substr(0, eq));
    // Names are decoded before the comparison, so the prefix is given in plain text. A name
    // shorter than the prefix does not match.
    if (toLower(name).compare(0, prefix.size(), prefix) != 0) continue;
    rows.emplace_back(std::move(name), urlDecode(pair.substr(eq + 1)));
  }
  return rows;
}

namespace {

// The leading number of a text as VAL reads it: optional sign, digits, decimals.
host::Value leadingNumber(std::string_view text) {
  // "12.50abc" is read up to the "a": num becomes "12.50" and decimals 2. A second point also ends
  // the number.
  std::string t(trim(text));
  size_t i = 0;
  std::string num;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) num += t[i++];
  int decimals = 0;
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      num += c;
      digits = true;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      num += c;
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point has no digits and counts as 0, as does empty text.
  if (!digits) return host::Value(0);
  return host::Value(std::strtod(num.c_str(), nullptr), decimals);
}

// Only the beginning is compared, in upper case: "true", "on", "yes" and ".t." give true. "1" and
// empty text give false.
bool logicalFromText(std::string_view text) {
  std::string u = toUpper(text);
  for (std::string_view p : {"T", "ON", "Y", ".T."})
    if (u.compare(0, p.size(), p) == 0) return true;
  return false;
}

}  // namespace

// Copies form fields into the properties of an object, going by the object's own property names.
// The type of the value a property holds now decides how the posted text is converted, so a
// property must have a value of the wanted type beforehand.
host::Ref<host::Object> qxRequest::FormVarsToObject(host::Ref<host::Object> loObject,
                                                    std::string_view lcPrefix) const {
  if (!loObject) return loObject;
  host::Runtime* rt = host::Runtime::current();
  // Dates are read by the settings of the current runtime, or by default settings when none is
  // running.
  host::DateSettings dates = rt ? rt->settings().date : host::DateSettings{};
  for (const std::string& property : loObject->propertyNames()) {
    std::string formName = std::string(lcPrefix) + toLower(property);
    host::Value current;
    if (!loObject->getProperty(property, current)) continue;
    // Browsers send nothing for an unticked checkbox, so a missing field means false for a logical
    // property. Properties of other types keep their value when their field was not posted.
    if (!current.isLogical() && !WasPosted(formName)) continue;
    std::string text = Form(formName);
    host::Value next;
    switch (current.type()) {
      case host::Type::Character:
        next = host::Value(text);
        break;
      case host::Type::Memo:
        next = host::Value::memo(text);
        break;
      case host::Type::Logical:
        next = host::Value(logicalFromText(text));
        break;
      case host::Type::Date: {
        auto d = host::Date::parse(text, dates);
        // A text that cannot be read as a date still overwrites the property, with a
        // default-constructed date.
        next = host::Value(d ? *d : host::Date());
        break;
      }
      case host::Type::DateTime: {
        auto d = host::DateTime::parse(text, dates);
        next = host::Value(d ? *d : host::DateTime());
        break;
      }
      default:
        // Arrays, objects and other non-numeric values have no conversion from text and are left
        // as they are.
        if (!current.isNumber()) continue;
        // The number is converted to the property's own numeric type; when that conversion yields
        // nothing, the number as read is stored.
        next = leadingNumber(text).convertTo(current.type()).value_or(leadingNumber(text));
        break;
    }
    loObject->setProperty(property, next);
  }
  return loObject;
}

// Sets a form variable in the encoded form text, so later Form calls see it. The value is encoded
// here and must be passed in plain; in the name only spaces are changed, to "+".
void qxRequest::SetKey(std::string_view lcKey, std::string_view lcValue) {
  std::string name;
  for (char c : lcKey) name += (c == ' ') ? '+' : c;
  std::string replacement = "&" + name + "=" + urlEncode(lcValue);
  size_t at = findNoCase(cFormVars, "&" + name + "=");
  // A new name is appended with its own "&", which also gives an empty form text the leading "&"
  // that the lookups rely on.
  if (at == std::string::npos) {
    cFormVars += replacement;
    return;
  }
  // The search starts behind the pair's own "&"; from at itself it would find that one and give an
  // empty pair.
  size_t end = cFormVars.find('&', at + 1);
  if (end == std::string::npos) end = cFormVars.size();
  std::string old = cFormVars.substr(at, end - at);
  // Every occurrence of that exact old pair is replaced, as a repeated variable would be.
  std::string out;
  // Setting a to 3 in "&a=1&a=2&a=1" takes "&a=1" as the old pair and gives "&a=3&a=2&a=3": the
  // pair with another value stays.
  size_t pos = 0;
  while (true) {
    size_t hit = cFormVars.find(old, pos);
    // The hit must end at a "&" or at the end of the text. Otherwise "&a=1" would also match the
    // start of "&a=12" and change that value to something mixed.
    bool whole = hit != std::string::npos &&
                 (hit + old.size() == cFormVars.size() || cFormVars[hit + old.size()] == '&');
    if (hit == std::string::npos) break;
    out.append(cFormVars, pos, hit - pos);
    if (whole)
      out += replacement;
    else
      out += old;
    pos = hit + old.size();
  }
  out.append(cFormVars, pos);
  cFormVars = std::move(out);
}

// Reads the boundary afresh on each call and keeps it. The two readers below call it only while
// borderKnown_ is false, and startRequest resets that flag for the next request.
std::string qxRequest::GetMultiPartBorder() {
  cMultipartBorder = multipartBoundary(ServerVariables("CONTENT_TYPE"));
  borderKnown_ = true;
  return cMultipartBorder;
}

std::string qxRequest::GetMultipartFormVar(std::string_view lcKey) {
  if (lcKey.empty()) return {};
  if (!borderKnown_) GetMultiPartBorder();
  // The leading "&" of cFormVars does no harm here: the part is found by searching for its name,
  // not by counting from the start of the text.
  return multipartField(cFormVars, cMultipartBorder, lcKey);
}

std::string qxRequest::GetMultipartFile(std::string_view lcKey, std::string* lcFileName) {
  // Cleared first, so that an early return does not leave the caller with a file name from an
  // earlier call.
  if (lcFileName) lcFileName->clear();
  if (lcKey.empty()) return {};
  if (!borderKnown_) GetMultiPartBorder();
  return multipartFile(cFormVars, cMultipartBorder, lcKey, lcFileName);
}

// Reads from whichever form is current: the indexed text while the value is still to be built,
// otherwise the value. A lookup therefore never forces the conversion, and an unknown name gives
// empty text in both cases.
std::string qxRequest::ServerVariables(std::string_view lcKey) const {
  if (requestPending_) return textIndex_.find(cServerVars, lcKey).value_or(std::string());
  return std::string(request_.variable(lcKey));
}

std::string qxRequest::GetCookie(std::string_view lcCookie) const {
  // Pairs "name=value" separated by ";": a name matches whole, so "XDRAV=" is not "DRAV".
  std::string cookies = ServerVariables("HTTP_COOKIE");
  std::string_view key = trim(lcCookie);
  std::string_view rest = cookies;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    // When no ";" is left, rest becomes empty and ends the loop; end + 1 would wrap to 0 and start
    // over with the same pair.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    // The name is compared without its surrounding spaces but with regard to case. The first match
    // wins, and its value is returned as it stands, not decoded.
    if (trim(pair.substr(0, eq)) == key) return std::string(pair.substr(eq + 1));
  }
  return {};
}

std::string qxRequest::GetExtraHeader(std::string_view lcHeader) const {
  // The added line feed guarantees that the search for a line end below succeeds, also for the
  // last header in the block.
  std::string all = ServerVariables("ALL_HTTP") + "\n";
  std::string key(lcHeader);
  key += ':';
  size_t at = findNoCase(all, key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  size_t end = all.find_first_of("\r\n", start);
  // The value begins right behind the colon, so a space that follows the colon in the block is
  // part of the result.
  return all.substr(start, end - start);
}

std::string qxRequest::GetVXIniValue(std::string_view lcKey, std::string_view lcSection) const {
  std::string ini = ServerVariables("vxConfig");
  if (ini.empty()) return {};
  return host::sys::readIniValue(ini, lcSection.empty() ? std::string_view("qxcgi") : lcSection,
                                 lcKey);
}

// Reads the variable once per request and then returns cPhysicalPath, even when it is empty.
std::string qxRequest::GetPhysicalPath() {
  if (!physicalPathKnown_) {
    cPhysicalPath = ServerVariables("PHYSICAL_PATH");
    physicalPathKnown_ = true;
  }
  return cPhysicalPath;
}

bool qxRequest::IsIE4() const { return GetBrowser().find("MSIE ") != std::string::npos; }

// Decides by the port number alone, compared as text; an empty argument means the standard HTTPS
// port 443.
bool qxRequest::IsLinkSecure(std::string_view lcSecurePort) const {
  return ServerVariables("SERVER_PORT") ==
         (lcSecurePort.empty() ? std::string_view("443") : lcSecurePort);
}

std::string qxRequest::GetCurrentUrl(bool llHTTPS) const {
  std::string port = ServerVariables("SERVER_PORT");
  std::string url = llHTTPS ? "https" : "http";
  url += "://" + GetServerName();
  // Both standard ports are left out whichever scheme was asked for, because llHTTPS may ask for
  // the other scheme than the one in use: "https" with ":80" would not lead anywhere useful. Any
  // other port, such as 8080, is kept.
  if (port != "80" && port != "443") url += ":" + port;
  url += ServerVariables("SCRIPT_NAME") + "?" + cQueryString;
  return url;
}

std::string qxRequest::GetRelativeSecureLink(std::string_view lcLink, bool llNonSecure) const {
  std::string url = GetCurrentUrl(!llNonSecure);
  size_t slash = url.rfind('/');
  if (slash != std::string::npos) url.resize(slash + 1);
  return url + std::string(lcLink);
}

std::string qxRequest::GetClientCertificate(std::string_view lcSubKey) const {
  std::string subject = ServerVariables("CERT_SUBJECT");
  if (lcSubKey.empty()) return subject;
  std::string sub = toUpper(lcSubKey);
  // "NAME" and "EMAIL" are readable aliases for the keys CN and E used in the subject. With the
  // subject "O=Lab, CN=web", "name" returns "web".
  if (sub == "NAME") sub = "CN";
  if (sub == "EMAIL") sub = "E";
  // A leading ", " lets the first component of the subject be found like the others.
  std::string text = ", " + subject;
  std::string key = ", " + sub + "=";
  size_t at = text.find(key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  size_t end = text.find(", ", start);
  if (end == std::string::npos) end = text.size();
  return std::string(trim(std::string_view(text).substr(start, end - start)));
}

namespace {

// A missing argument and one of another type both become empty text, so the wrappers below need no
// checks of their own and raise no error for them.
std::string textArg(std::span<host::Value> args, size_t i) {
  return i < args.size() && args[i].isText() ? args[i].str() : std::string();
}

// Fills an array argument passed by reference with rows of one or two columns.
void fillArray(std::span<host::Value> args, size_t i,
               const std::vector<std::vector<std::string>>& rows, size_t columns) {
  // Without rows the caller's argument is left untouched. Callers have to go by the returned
  // count, since an array passed in may still hold old entries.
  if (rows.empty() || i >= args.size()) return;
  host::Ref<host::Array> a = args[i].array();
  // An argument that is not an array yet is replaced by a new one; an existing array is resized
  // and filled in place.
  if (!a) {
    a = host::make<host::Array>();
    args[i] = host::Value(a);
  }
  // A column count of 0 asks for a one-dimensional array, which is why the cells below are
  // addressed by one index in that case and by two otherwise. Indexes start at 1.
  a->dimension(rows.size(), columns == 1 ? 0 : columns);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t col = 0; col < columns; ++col) {
      host::Value* cell = columns == 1 ? a->at(r + 1) : a->at(r + 1, col + 1);
      if (cell) *cell = host::Value(rows[r][col]);
    }
}

}  // namespace

// Registers the class with the host: its properties, and its methods as wrappers that turn host
// values into C++ arguments and back. Raw methods are used where arguments are optional, may have
// several types or are written back to the caller.
HOST_DEFINE_CLASS(qxRequest, "qxRequest")
void qxRequest::describe(host::ClassBuilder<qxRequest>& c) {
  using R = qxRequest;
  using Args = std::span<host::Value>;
  auto text = [](std::string s) { return host::Value(std::move(s)); };
  // Not bound to the field directly: reading may first have to encode the text, which changes the
  // object and needs the const_cast, and writing has to rebuild the index.
  c.property(
       "cServerVars", [](const R& r) { return host::Value(const_cast<R&>(r).serverVarsText()); },
       [](R& r, const host::Value& v, host::Error& err) {
         if (!v.isText()) {
           err = host::makeError(host::kErrTypeMismatch);
           err.details = "cServerVars";
           return false;
         }
         r.setServerVarsText(v.str());
         return true;
       })
      .property("cFormVars", &R::cFormVars)
      .property("lUseXMLFormVars", &R::lUseXMLFormVars)
      .property("oAPI", &R::oAPI)
      .property("oXML", &R::oXML)
      .property("cOutputFile", &R::cOutputFile)
      .property("cPathOverride", &R::cPathOverride)
      .property("nParmCount", &R::nParmCount)
      .property("cQueryString", &R::cQueryString)
      .property("aParms",
                [](const R& r) {
                  // An empty parameter list still gives an array of one element, whose cell is not
                  // assigned here; nParmCount tells the two cases apart.
                  auto a = host::make<host::Array>(r.aParms.empty() ? 1 : r.aParms.size());
                  for (size_t i = 0; i < r.aParms.size(); ++i)
                    *a->at(i + 1) = host::Value(r.aParms[i]);
                  return host::Value(a);
                })
      .rawMethod(
          "InitializeRequest",
          [](R& r, Args a, host::Value& out, host::Error&) {
            out = host::Value(r.InitializeRequest(textArg(a, 0), textArg(a, 1)));
            return true;
          },
          2)
      .method("ParseQueryString", &R::ParseQueryString)
      .rawMethod(
          "QueryString",
          [](R& r, Args a, host::Value& out, host::Error&) {
            out = host::Value(r.QueryString(a.empty() ? host::Value() : a[0]));
            return true;
          },
          1)
      .method("FormXML", &R::FormXML)
      .method("GetMultiPartBorder", &R::GetMultiPartBorder)
      .rawMethod(
          "GetMultipartFile",
          [](R& r, Args a, host::Value& out, host::Error&) {
            std::string name;
            out = host::Value(r.GetMultipartFile(textArg(a, 0), &name));
            // The file name is handed back through the second argument, but only when the caller
            // passed one.
            if (a.size() > 1) a[1] = host::Value(name);
            return true;
          },
          2)
      .rawMethod(
          "GetFormMultiple",
          [](R& r, Args a, host::Value& out, host::Error&) {
            // The host order is array first, then name, so the name is argument 1 here although it
            // is the only argument of the C++ method.
            auto values = r.GetFormMultiple(textArg(a, 1));
            std::vector<std::vector<std::string>> rows;
            for (auto& v : values) rows.push_back({v});
            fillArray(a, 0, rows, 1);
            out = host::Value(int64_t(values.size()));
            return true;
          },
          2)
      .rawMethod(
          "aFormVars",
          [](R& r, Args a, host::Value& out, host::Error&) {
            auto pairs = r.aFormVars(textArg(a, 1));
            std::vector<std::vector<std::string>> rows;
            for (auto& [n, v] : pairs) rows.push_back({n, v});
            fillArray(a, 0, rows, 2);
            out = host::Value(int64_t(pairs.size()));
            return true;
          },
          2)
      .rawMethod(
          "FormVarsToObject",
          [](R& r, Args a, host::Value& out, host::Error&) {
            // A call without an argument passes a null reference, which FormVarsToObject hands
            // back unchanged.
            host::Ref<host::Object> o = a.empty() ? host::Ref<host::Object>() : a[0].object();
            out = host::Value(r.FormVarsToObject(o, textArg(a, 1)));
            return true;
          },
          2)
      .rawMethod(
          "SetKey",
          [](R& r, Args a, host::Value& out, host::Error&) {
            r.SetKey(textArg(a, 0), textArg(a, 1));
            out = host::Value(true);
            return true;
          },
          2)
      .rawMethod(
          "IsFormVar",
          [](R& r, Args a, host::Value& out, host::Error&) {
            out = host::Value(r.IsFormVar(textArg(a, 0)));
            return true;
          },
          1)
      .rawMethod(
          "GetVXIniValue",
          [text](R& r, Args a, host::Value& out, host::Error&) {
            out = text(r.GetVXIniValue(textArg(a, 0), textArg(a, 1)));
            return true;
          },
          2)
      .rawMethod(
          "IsLinkSecure",
          [](R& r, Args a, host::Value& out, host::Error&) {
            out = host::Value(r.IsLinkSecure(textArg(a, 0)));
            return true;
          },
          1)
      .rawMethod(
          "GetCurrentUrl",
          [text](R& r, Args a, host::Value& out, host::Error&) {
            // Only a logical true asks for HTTPS; a number or text in its place counts as false.
            out = text(r.GetCurrentUrl(!a.empty() && a[0].isLogical() && a[0].logical()));
            return true;
          },
          1)
      .rawMethod(
          "GetRelativeSecureLink",
          [text](R& r, Args a, host::Value& out, host::Error&) {
            out = text(r.GetRelativeSecureLink(textArg(a, 0),
                                               a.size() > 1 && a[1].isLogical() && a[1].logical()));
            return true;
          },
          2)
      .method("GetPhysicalPath", &R::GetPhysicalPath)
      .method("GetIPAddress", &R::GetIPAddress)
      .method("GetLogicalPath", &R::GetLogicalPath)
      .method("GetExecutablePath", &R::GetExecutablePath)
      .method("GetPreviousURL", &R::GetPreviousURL)
      .method("GetAuthenticatedUser", &R::GetAuthenticatedUser)
      .method("GetBrowser", &R::GetBrowser)
      .method("GetServerName", &R::GetServerName)
      .method("GetServerSoftware", &R::GetServerSoftware)
      .method("GetOutputFile", &R::GetOutputFile)
      .method("IsIE4", &R::IsIE4);
  // Text-keyed lookups share one shape: one text argument, a text result.
  using Lookup = std::string (*)(R&, const std::string&);
  // Pairs a host method name with a lambda that captures nothing, so it converts to a plain
  // function pointer and the table can be static.
  struct Named {
    const char* name;
    Lookup fn;
  };
  static const Named kLookups[] = {
      {"Form", [](R& r, const std::string& k) { return r.Form(k); }},
      {"ServerVariables", [](R& r, const std::string& k) { return r.ServerVariables(k); }},
      {"GetCookie", [](R& r, const std::string& k) { return r.GetCookie(k); }},
      {"GetExtraHeader", [](R& r, const std::string& k) { return r.GetExtraHeader(k); }},
      {"GetMultipartFormVar", [](R& r, const std::string& k) { return r.GetMultipartFormVar(k); }},
      {"GetClientCertificate",
       [](R& r, const std::string& k) { return r.GetClientCertificate(k); }},
  };
  for (const Named& n : kLookups) {
    // The pointer is copied so that the registered lambda holds its own value and depends neither
    // on the loop variable nor on the table.
    Lookup fn = n.fn;
    c.rawMethod(
        n.name,
        [fn](R& r, Args a, host::Value& out, host::Error&) {
          out = host::Value(fn(r, textArg(a, 0)));
          return true;
        },
        1);
  }
}

}  // namespace http
