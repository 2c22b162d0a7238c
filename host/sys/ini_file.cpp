// INI files on SimpleIni, without character conversion.
#define SI_NO_CONVERSION
#include "host/sys/ini_file.h"

#include <SimpleIni.h>

#include "host/sys/file_io.h"

namespace host::sys {

// Wraps a SimpleIni document that lives behind a pointer, so users of the header do not need the
// library. Text enters through readFile and loadText, is changed in memory, and goes back out
// through text and writeFile. The two free functions run that whole cycle for a single value.
// Names and values are copied into std::string before each library call, because a string_view
// need not end in a zero byte.
struct IniFile::Impl {
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it. A moved-from object has no Impl, so it may only be destroyed or assigned to.
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::load(std::string_view path) {
  // Clearing before the read makes a failed load leave an empty document instead of the previous
  // content.
  impl_->ini.Reset();
  auto text = readFile(path);
  if (!text) return false;
  return loadText(*text);
}

bool IniFile::loadText(std::string_view text) {
  impl_->ini.Reset();
  // SimpleIni reports errors as negative codes.
  return impl_->ini.LoadData(text.data(), text.size()) >= 0;
}

std::string IniFile::text() const {
  std::string out;
  impl_->ini.Save(out, /*addSignature=*/false);
  return out;
}

bool IniFile::save(std::string_view path) const { return writeFile(path, text()); }

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  const char* v =
      impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
  if (!v) return std::nullopt;
  // The pointer refers to the library's own storage, so the value is copied before a later change
  // can invalidate it.
  return std::string(v);
}

std::string IniFile::get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
  auto v = get(section, key);
  return v ? *v : std::string(fallback);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  impl_->ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                      std::string(value).c_str());
}

bool IniFile::remove(std::string_view section, std::string_view key) {
  // The last argument makes the library drop a section together with its last key.
  return impl_->ini.Delete(std::string(section).c_str(), std::string(key).c_str(), true);
}

void IniFile::addSection(std::string_view section) {
  // With neither key nor value the library creates just the section.
  impl_->ini.SetValue(std::string(section).c_str(), nullptr, nullptr);
}

bool IniFile::hasSection(std::string_view section) const {
  return impl_->ini.GetSection(std::string(section).c_str()) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  // Load order gives callers the sections in the order of the file.
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(std::string(section).c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

std::string readIniValue(std::string_view path, std::string_view section, std::string_view key) {
  IniFile ini;
  if (!ini.load(path)) return {};
  return ini.get(section, key, "");
}

bool writeIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value) {
  IniFile ini;
  // A missing file loads as an empty document, which save then creates with this one value.
  ini.load(path);
  ini.set(section, key, value);
  return ini.save(path);
}

}  // namespace host::sys
