// host::xml::Document: a parsed XML document with the limits that outside input needs.
//
// Documents come from requests, responses and description files that anyone may write, so
// loading refuses what a small, well-formed message never needs: a text over the size limit,
// elements nested deeper than the depth limit, and any document type declaration (no DTD is
// read, so no entity is ever expanded and no external entity is ever fetched). Only the five
// predefined entities and character references are understood.
//
// Names are qualified names as written ("SOAP-ENV:Body"): selection compares them as text and
// namespace URIs play no part, which is what the message formats built on this expect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace host::xml {

struct Limits {
  size_t maxBytes = 16 * 1024 * 1024;  // of the text
  size_t maxDepth = 256;               // element nesting
};

class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Replaces the content with the parsed text. False (and the document empty) when the text is
  // not well-formed or breaks a limit; error() then says why.
  bool load(std::string_view text, const Limits& limits = {});
  // Reads the file first; a file that cannot be read is an error like a malformed text.
  bool loadFile(const std::string& path, const Limits& limits = {});
  // Clears the content and the error.
  void clear();

  // The reason of the last failed load, empty after a successful one.
  const std::string& error() const { return error_; }
  bool loaded() const { return bool(doc_.document_element()); }

  pugi::xml_document& dom() { return doc_; }
  const pugi::xml_document& dom() const { return doc_; }
  pugi::xml_node root() const { return doc_.document_element(); }

  // The document as text (declaration included when it has one), elements not indented.
  std::string text() const;
  bool save(const std::string& path) const;

 private:
  pugi::xml_document doc_;
  std::string error_;
};

// The nodes a path selects. Steps are qualified names or "*", separated by "/"; a leading "/"
// starts at the document (so its first step names the document element), otherwise at from.
std::vector<pugi::xml_node> selectNodes(pugi::xml_node from, std::string_view path);
// The first node the path selects, or an empty node.
pugi::xml_node selectNode(pugi::xml_node from, std::string_view path);

// The part of a qualified name after its first colon ("SOAP-ENV:Body" -> "Body").
std::string_view localName(std::string_view qualified);
// The part before its first colon, empty when it has none.
std::string_view prefixOf(std::string_view qualified);

// The node's markup (outer XML), without indentation or line breaks added.
std::string outerXml(pugi::xml_node node);
// The concatenated text of the node and its descendants.
std::string innerText(pugi::xml_node node);
// The first element child, skipping comments and processing instructions.
pugi::xml_node firstElementChild(pugi::xml_node node);
// The element children in document order.
std::vector<pugi::xml_node> elementChildren(pugi::xml_node node);

// Text fit for element content and quoted attribute values (& < > " ' as references).
std::string escape(std::string_view text);
// Text fit for element content: & < > as references, quotes as they are.
std::string escapeText(std::string_view text);

}  // namespace host::xml
