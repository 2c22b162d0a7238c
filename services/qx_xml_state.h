// qxXMLState: named, typed properties kept as a small XML document (the property block):
//
//   <properties><customer type="string">Ann</customer><paid type="boolean">1</paid></properties>
//
// One child element of the root per property, in the order the properties were first set; its
// text is the value's text, its attribute type the type name, its attribute description the
// description when one was ever given. Without a type, character values are "string", numbers
// "float", logicals "boolean" (text 1 or 0), dates and date-times "datetime" (ISO 8601 text).
// Objects and arrays are not stored. A null value removes the property.
//
// The document may be shared with the caller (Init with an XMLDocument). Property names are XML
// element names: a name that is not one is refused (false, cErrorMsg) and nothing changes.
// Lookups by name ignore case, as names in the host language do.
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "host/xml/xml_objects.h"

namespace services {

class qxXMLState : public host::Custom {
  HOST_CLASS(qxXMLState, host::Custom)
 public:
  std::string cRootNode = "properties";
  std::string cErrorMsg;

  qxXMLState();

  // Uses the given XMLDocument, or keeps a new one of its own.
  bool Init(const host::Value& dom = {});
  // Loads a property block. Empty text leaves an empty document, to which SetProperty adds the
  // root. False when the text is not a well-formed document (the document is then empty).
  bool LoadXML(const std::string& text = {});
  // The block's text; empty while the document is empty.
  std::string GetXML() const;
  bool SaveXML(const std::string& fileName);
  // Sets, replaces or (value .NULL.) removes a property. False only for a refused name.
  bool SetProperty(const std::string& name, const host::Value& value, const std::string& type = {},
                   const std::string& description = {});
  // The stored value, typed back by its type attribute ("string" text, "float" number,
  // "boolean" logical, "datetime" date or date-time, the serializer's names for other types);
  // .NULL. when there is no such property.
  host::Value GetProperty(const std::string& name);
  // Fills array (by reference) with rows of name, value, type and description; returns the
  // number of properties. With none the array is left as it was.
  int AGetProperties(host::Value& array);

  host::Ref<host::xml::XMLDocument> dom() const { return oDOM; }

 protected:
  host::Ref<host::xml::XMLDocument> oDOM;
  bool lLoaded = false;

 private:
  pugi::xml_node findProperty(const std::string& name) const;
};

void registerXmlStateClasses();

}  // namespace services
