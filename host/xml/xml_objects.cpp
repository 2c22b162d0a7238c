// The DOM's host objects.
#include "host/xml/xml_objects.h"

#include "host/core/array.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"

namespace host::xml {
namespace {

// Wraps each node in an XMLNode of its own, all sharing owner so that the tree lives as long as
// any of them. No nodes gives .F., which scripts must tell apart from an array.
Value nodeList(const Ref<XMLDocument>& owner, const std::vector<pugi::xml_node>& nodes) {
  if (nodes.empty()) return Value(false);
  auto array = make<Array>(nodes.size());
  // The vector counts from 0 and the host array from 1, so nodes[0] goes to at(1).
  for (size_t i = 0; i < nodes.size(); ++i)
    *array->at(i + 1) = Value(Ref<Object>(new XMLNode(owner, nodes[i])));
  return Value(array);
}

}  // namespace

// Loading discards the former tree, even when the new text is then refused. XMLNode objects taken
// from that tree must not be used afterwards; the same holds for Load.
bool XMLDocument::LoadXML(const std::string& text) { return doc_.load(text); }
bool XMLDocument::Load(const std::string& path) { return doc_.loadFile(path); }
bool XMLDocument::Save(const std::string& path) { return doc_.save(path); }

// The common way from a pugixml node to a script value: an empty node, as from a search without a
// match, becomes null. Each call makes a new XMLNode, so two lookups of one element give two
// objects that change the same markup.
Value XMLDocument::nodeValue(pugi::xml_node node) {
  if (!node) return Value::null();
  return Value(Ref<Object>(new XMLNode(Ref<XMLDocument>(this), node)));
}

Value XMLDocument::DocumentElement() { return nodeValue(doc_.root()); }
// The search starts at the document itself, so "r/p" and "/r/p" select the same nodes here.
Value XMLDocument::SelectSingleNode(const std::string& path) {
  return nodeValue(selectNode(doc_.dom(), path));
}
Value XMLDocument::SelectNodes(const std::string& path) {
  return nodeList(Ref<XMLDocument>(this), selectNodes(doc_.dom(), path));
}

HOST_DEFINE_CLASS(XMLDocument, "XMLDocument")
void XMLDocument::describe(ClassBuilder<XMLDocument>& c) {
  // Both properties are given a getter only; the content changes through the load methods and the
  // nodes.
  c.property("cParseError", [](const XMLDocument& d) { return Value(d.parseError()); })
      .property("Xml", [](const XMLDocument& d) { return Value(d.Xml()); })
      .method("LoadXML", &XMLDocument::LoadXML)
      .method("Load", &XMLDocument::Load)
      .method("Save", &XMLDocument::Save)
      .method("DocumentElement", &XMLDocument::DocumentElement)
      .method("SelectSingleNode", &XMLDocument::SelectSingleNode)
      .method("SelectNodes", &XMLDocument::SelectNodes);
}

// Replaces all content of the element, child elements included, by one text node; XMLNode objects
// for the removed children must not be used any more. Other kinds of node are left as they are.
void XMLNode::SetText(const std::string& text) {
  if (node_.type() != pugi::node_element) return;
  while (node_.first_child()) node_.remove_child(node_.first_child());
  // The text is stored as given and escaped when the tree is written, so callers must not escape
  // it first. It ends at the first zero character, being passed as a C string.
  node_.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// A missing attribute gives empty text, the same as one whose value is empty.
std::string XMLNode::GetAttribute(const std::string& name) const {
  return node_.attribute(name.c_str()).value();
}

void XMLNode::SetAttribute(const std::string& name, const std::string& value) {
  if (node_.type() != pugi::node_element || name.empty()) return;
  // An existing attribute is changed in place and keeps its position; a new one goes to the end.
  // Looking it up first avoids a second attribute of the same name, which would not be
  // well-formed.
  pugi::xml_attribute a = node_.attribute(name.c_str());
  if (!a) a = node_.append_attribute(name.c_str());
  a.set_value(value.c_str());
}

Value XMLNode::ParentNode() {
  pugi::xml_node p = node_.parent();
  // The parent of the document element is the document node, which is no element, so scripts get
  // null there.
  if (!p || p.type() != pugi::node_element || !owner_) return Value::null();
  return owner_->nodeValue(p);
}

Value XMLNode::ChildNodes() { return nodeList(owner_, elementChildren(node_)); }
// A path is relative to this node, but a leading "/" starts at the document again. A node made
// without an owner answers null, since nodeValue needs one.
Value XMLNode::SelectSingleNode(const std::string& path) {
  if (!owner_) return Value::null();
  return owner_->nodeValue(selectNode(node_, path));
}
Value XMLNode::SelectNodes(const std::string& path) {
  return nodeList(owner_, selectNodes(node_, path));
}

// Adds an empty element after the existing children and returns it, so that the caller can fill
// it.
Value XMLNode::AppendChild(const std::string& name) {
  if (node_.type() != pugi::node_element || name.empty() || !owner_) return Value::null();
  return owner_->nodeValue(node_.append_child(name.c_str()));
}

// Only a direct child is removed; a grandchild or a node from elsewhere gives false. The test for
// a null child has to come first because the next one reads its node.
bool XMLNode::RemoveChild(const Ref<XMLNode>& child) {
  return child && child->node_.parent() == node_ && node_.remove_child(child->node_);
}

HOST_DEFINE_CLASS(XMLNode, "XMLNode")
void XMLNode::describe(ClassBuilder<XMLNode>& c) {
  c.property("NodeName", [](const XMLNode& n) { return Value(n.NodeName()); })
      .property("LocalName", [](const XMLNode& n) { return Value(n.LocalName()); })
      .property("Prefix", [](const XMLNode& n) { return Value(n.Prefix()); })
      .property(
          "Text", [](const XMLNode& n) { return Value(n.Text()); },
          [](XMLNode& n, const Value& v, Error&) {
            // A value of any type can be assigned: text is taken as it is, everything else in its
            // text form.
            n.SetText(v.isText() ? v.str() : v.text());
            return true;
          })
      .property("Xml", [](const XMLNode& n) { return Value(n.Xml()); })
      .method("GetAttribute", &XMLNode::GetAttribute)
      .method("SetAttribute", &XMLNode::SetAttribute)
      .method("ParentNode", &XMLNode::ParentNode)
      .method("ChildNodes", &XMLNode::ChildNodes)
      .method("SelectSingleNode", &XMLNode::SelectSingleNode)
      .method("SelectNodes", &XMLNode::SelectNodes)
      .method("AppendChild", &XMLNode::AppendChild)
      .method("RemoveChild", &XMLNode::RemoveChild);
}

void registerXmlClasses() {
  ClassTable::global().add<XMLDocument>();
  ClassTable::global().add<XMLNode>();
}

}  // namespace host::xml
