// Loading with limits, path selection and text helpers over pugixml.
#include "host/xml/xml_document.h"

#include <cctype>

#include "host/core/text.h"
#include "host/sys/file_io.h"

namespace host::xml {
namespace {

// pugixml hands its output over in pieces, which out gathers in order. The string is complete only
// once the save or print call has returned, which is when text() and outerXml() read it.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// pugixml's parser does not recurse, so depth is checked on the tree afterwards, iteratively.
bool withinDepth(const pugi::xml_document& doc, size_t max_depth) {
  pugi::xml_node node = doc.first_child();
  size_t depth = 1;
  while (node) {
    // The document's direct children are at depth 1. With a limit of 19, twenty nested elements
    // fail when the walk steps into the twentieth, before anything below it is visited.
    if (depth > max_depth) return false;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    // Climbs until a node has a next sibling, taking one level off per step. For <a><b/></a> it
    // goes from b (2) to a (1) to the document (0), which ends the walk.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == doc) return true;
    }
    if (node) node = node.next_sibling();
  }
  return true;
}

// A document type declaration anywhere before the document element, found without parsing it.
bool hasDoctype(std::string_view text) {
  size_t at = 0;
  // The search runs over the whole text, content and comments included, and looks at every "<!",
  // so a comment ahead of the declaration does not hide it.
  while ((at = text.find("<!", at)) != std::string_view::npos) {
    std::string_view rest = text.substr(at + 2);
    // A shorter tail cannot hold the seven letters of the word, and substr would give less than is
    // compared.
    if (rest.size() >= 7) {
      std::string word(rest.substr(0, 7));
      // Case is folded so that "<!doctype" is found too. The cast matters because toupper is
      // undefined for negative values, which bytes above 127 are where char is signed.
      for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (word == "DOCTYPE") return true;
    }
    at += 2;
  }
  return false;
}

}  // namespace

bool Document::load(std::string_view text, const Limits& limits) {
  // Clearing first means that a refused text leaves neither the former tree nor the former error
  // behind.
  clear();
  // The size and DOCTYPE checks come before load_buffer, so a text they refuse never reaches the
  // parser.
  if (text.size() > limits.maxBytes) {
    error_ = "The document is larger than " + std::to_string(limits.maxBytes) + " bytes.";
    return false;
  }
  if (hasDoctype(text)) {
    error_ = "Document type declarations are not allowed.";
    return false;
  }
  // parse_default without DOCTYPE handling: entities other than the predefined five are errors.
  const unsigned options = pugi::parse_default | pugi::parse_declaration;
  pugi::xml_parse_result r =
      doc_.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) {
    error_ = std::string(r.description()) + " at offset " + std::to_string(r.offset) + ".";
    // pugixml keeps the part it parsed before the error. Without the reset, loaded() could answer
    // true after a failed load.
    doc_.reset();
    return false;
  }
  if (!doc_.document_element()) {
    error_ = "The document has no root element.";
    doc_.reset();
    return false;
  }
  // The depth is known only once the tree exists, so a document that is too deep has been parsed
  // in full and must be dropped again.
  if (!withinDepth(doc_, limits.maxDepth)) {
    error_ = "Elements are nested deeper than " + std::to_string(limits.maxDepth) + " levels.";
    doc_.reset();
    return false;
  }
  return true;
}

bool Document::loadFile(const std::string& path, const Limits& limits) {
  clear();
  auto text = host::sys::readFile(path);
  if (!text) {
    error_ = "The file cannot be read.";
    return false;
  }
  return load(*text, limits);
}

void Document::clear() {
  doc_.reset();
  error_.clear();
}

std::string Document::text() const {
  StringWriter w;
  // format_no_declaration only stops pugixml from adding a declaration of its own. One that came
  // with the text is a node of the tree, kept by parse_declaration, and is still written.
  doc_.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return w.out;
}

bool Document::save(const std::string& path) const { return host::sys::writeFile(path, text()); }

// Works one step at a time: current holds the matches so far, and the children of those that fit
// the next step replace it. "/r/p" starts at the document, goes to r, then to each p below it, in
// document order. An empty path gives the starting node itself; an empty step, as in "a//b",
// matches nothing.
std::vector<pugi::xml_node> selectNodes(pugi::xml_node from, std::string_view path) {
  std::vector<pugi::xml_node> current;
  if (!path.empty() && path.front() == '/') {
    current.push_back(from.root());
    path.remove_prefix(1);
  } else {
    current.push_back(from);
  }
  // Stops early once a step has matched nothing, since later steps could only give nothing too.
  while (!path.empty() && !current.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    std::vector<pugi::xml_node> next;
    for (pugi::xml_node n : current)
      for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element && (step == "*" || step == c.name())) next.push_back(c);
    current = std::move(next);
  }
  return current;
}

pugi::xml_node selectNode(pugi::xml_node from, std::string_view path) {
  auto nodes = selectNodes(from, path);
  return nodes.empty() ? pugi::xml_node() : nodes.front();
}

// Only the first colon splits, so "a:b:c" gives "b:c". The result is a view into the argument and
// must not outlive it; the same holds for prefixOf.
std::string_view localName(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

std::string outerXml(pugi::xml_node node) {
  StringWriter w;
  node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return w.out;
}

// Walks the subtree in document order without recursion and collects text and CDATA; comments and
// processing instructions add nothing. A text node passed in gives its own value.
std::string innerText(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  std::string out;
  for (pugi::xml_node n = node.first_child(); n;) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != node && !n.next_sibling()) n = n.parent();
    // Climbing back to node means that its subtree is done. Going on from there would collect the
    // text of the siblings that follow it.
    if (!n || n == node) break;
    n = n.next_sibling();
  }
  return out;
}

pugi::xml_node firstElementChild(pugi::xml_node node) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) return c;
  return {};
}

std::vector<pugi::xml_node> elementChildren(pugi::xml_node node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  host::appendXmlEscaped(out, text);
  return out;
}

// Replaces character by character in a single pass, so the ampersand of an inserted reference is
// not escaped again: "a<b" becomes "a&lt;b". Quotes are left alone, so attribute values need
// escape instead.
std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace host::xml
