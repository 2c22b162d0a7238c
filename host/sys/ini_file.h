// INI files: keys of sections, names without regard to case, the rest of the file preserved.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::sys {

// Values are byte strings, passed through unchanged. Comments and the order of sections and
// keys survive a load and save.
class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  // Loads a file. A missing file gives an empty document and false; so does one that cannot be
  // read (the document is then empty too).
  bool load(std::string_view path);
  bool loadText(std::string_view text);
  // Writes the document back atomically; false when the file cannot be written.
  bool save(std::string_view path) const;
  std::string text() const;

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  std::string get(std::string_view section, std::string_view key, std::string_view fallback) const;
  void set(std::string_view section, std::string_view key, std::string_view value);
  bool remove(std::string_view section, std::string_view key);
  void addSection(std::string_view section);
  bool hasSection(std::string_view section) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One value read from an INI file; empty when the file, section or key is missing.
std::string readIniValue(std::string_view path, std::string_view section, std::string_view key);
// Sets one value in an INI file (created when missing); false when it cannot be written.
bool writeIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace host::sys
