// XMLDocument and XMLNode: the DOM as host objects, for scripts and for framework classes that
// share a document with their callers.
//
// XMLDocument loads synchronously from text (LoadXML) or a file (Load) under the limits of
// Document, and keeps the reason of a failed load in cParseError. Nodes are views into their
// document and keep it alive; a node removed from its document must not be used afterwards
// (its methods then see an empty node and answer empty values).
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/xml/xml_document.h"

namespace host::xml {

class XMLNode;

class XMLDocument : public host::Custom {
  HOST_CLASS(XMLDocument, host::Custom)
 public:
  bool LoadXML(const std::string& text);
  bool Load(const std::string& path);
  bool Save(const std::string& path);
  std::string Xml() const { return doc_.loaded() ? doc_.text() : std::string(); }
  // The document element, or null.
  Value DocumentElement();
  Value SelectSingleNode(const std::string& path);
  // A one-dimensional array of nodes; .F. when nothing matches (an array cannot be empty).
  Value SelectNodes(const std::string& path);

  const std::string& parseError() const { return doc_.error(); }
  Document& document() { return doc_; }
  const Document& document() const { return doc_; }
  Value nodeValue(pugi::xml_node node);

 private:
  Document doc_;
};

class XMLNode : public host::Custom {
  HOST_CLASS(XMLNode, host::Custom)
 public:
  XMLNode() = default;
  XMLNode(Ref<XMLDocument> owner, pugi::xml_node node) : owner_(std::move(owner)), node_(node) {}

  std::string NodeName() const { return node_.name(); }
  std::string LocalName() const { return std::string(localName(node_.name())); }
  std::string Prefix() const { return std::string(prefixOf(node_.name())); }
  std::string Text() const { return innerText(node_); }
  void SetText(const std::string& text);
  std::string Xml() const { return node_ ? outerXml(node_) : std::string(); }
  std::string GetAttribute(const std::string& name) const;
  void SetAttribute(const std::string& name, const std::string& value);
  Value ParentNode();
  Value ChildNodes();  // element children, an array; .F. when there are none
  Value SelectSingleNode(const std::string& path);
  Value SelectNodes(const std::string& path);
  Value AppendChild(const std::string& name);
  bool RemoveChild(const Ref<XMLNode>& child);

  pugi::xml_node node() const { return node_; }

 private:
  Ref<XMLDocument> owner_;
  pugi::xml_node node_;
};

// Registers XMLDocument and XMLNode in the class table.
void registerXmlClasses();

}  // namespace host::xml
