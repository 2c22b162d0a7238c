// The machine settings store: string values under key paths of two roots, kept in an INI file
// with one section per key path ("HKEY_LOCAL_MACHINE\SOFTWARE\...").
//
// The file is $VARNEX_REGISTRY when set, else /var/lib/varnex/registry.ini when that directory
// is writable (or can be made), else $XDG_CONFIG_HOME/varnex/registry.ini (~/.config when
// XDG_CONFIG_HOME is unset). Writes hold a lock file, so several processes may write at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::sys {

enum class RegistryRoot { LocalMachine, CurrentUser };

std::string machineSettingsPath();

// A value of a key; nullopt when the key or value is missing. An empty value name means the
// key's default value.
std::optional<std::string> readRegistryString(RegistryRoot root, std::string_view keyPath,
                                              std::string_view valueName);
bool writeRegistryString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         std::string_view value);
bool createRegistryKey(RegistryRoot root, std::string_view keyPath);
bool registryKeyExists(RegistryRoot root, std::string_view keyPath);

}  // namespace host::sys
