// IniSettings: a settings object whose registered properties persist as keys of one INI section.
#pragma once

#include <string>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/object.h"

namespace host {

// Subclasses register their fields (describe); every registered property below this class
// becomes a key of the section named by cSubName in the file cFileName. Texts are stored as
// they are, numbers in their text form, logicals as true/false (on/off, yes/no, 1/0 and .T./.F.
// are read too). A property that holds another IniSettings object is stored in that object's
// own section of the same file.
class IniSettings : public Custom {
  HOST_CLASS(IniSettings, Custom)
 public:
  std::string cFileName;
  std::string cMode = "INI";
  std::string cSubName = "Main";

  // Reads the section. False when the file cannot be read; the fields keep their values then.
  // Unknown keys and values that do not fit their field are skipped and listed in problems();
  // everything else is loaded.
  bool Load();
  // Writes every persisted field, keeping the rest of the file as it was. False when the file
  // cannot be written.
  bool Save();

  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

}  // namespace host
