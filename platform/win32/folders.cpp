// Windows keeps a user's settings in the roaming application data folder (%APPDATA%) and
// what belongs to one machine in the local one (%LOCALAPPDATA%); the folders shared by
// every user in %PROGRAMDATA%. Names are UTF-8, read through the wide API.
#include "platform/folders.h"

#include <windows.h>

#include <string>

#include "win32_util.h"

namespace {

// The variable `name` when it holds an absolute path (a drive and a backslash, or a UNC
// path), else empty.
std::string absolute_folder(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = ::GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  if (n == 0 || n >= std::size(buf)) return {};
  const bool drive = n >= 3 && buf[1] == L':' && (buf[2] == L'\\' || buf[2] == L'/');
  const bool unc = n >= 2 && buf[0] == L'\\' && buf[1] == L'\\';
  if (!drive && !unc) return {};
  DWORD end = n;
  while (end > 3 && (buf[end - 1] == L'\\' || buf[end - 1] == L'/')) --end;
  return utf8_name(buf, static_cast<int>(end));
}

}  // namespace

std::string program_directory() {
  wchar_t buf[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  if (n == 0 || n >= std::size(buf)) return ".";
  DWORD end = n;
  while (end > 0 && buf[end - 1] != L'\\' && buf[end - 1] != L'/') --end;
  if (end == 0) return ".";
  if (end > 1 && buf[end - 2] != L':') --end;  // C:\ keeps its backslash
  return utf8_name(buf, static_cast<int>(end));
}

std::string user_settings_folder() { return absolute_folder(L"APPDATA"); }

std::string user_state_folder() { return absolute_folder(L"LOCALAPPDATA"); }

std::string system_settings_folder() { return absolute_folder(L"PROGRAMDATA"); }
