// For tests that must see a process end: this test program started again as a child that
// runs one disabled test, told its case by its environment, and reporting on a pipe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

inline constexpr const wchar_t* CHILD_CASE_VARIABLE = L"RVX_CHILD_CASE";
inline constexpr const wchar_t* CHILD_REPORT_VARIABLE = L"RVX_CHILD_REPORT";

struct ChildRun {
  PROCESS_INFORMATION process{};
  HANDLE report = nullptr;
};

// Starts the child that runs `test` (Suite.DISABLED_Name) for case `which`; several may run
// at once (a start under Wine is slow).
inline ChildRun start_child(const wchar_t* test, const std::wstring& which) {
  ChildRun child;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&child.report, &write_end, &inherit, 0)) return child;
  ::SetHandleInformation(child.report, HANDLE_FLAG_INHERIT, 0);
  ::SetEnvironmentVariableW(CHILD_CASE_VARIABLE, which.c_str());
  ::SetEnvironmentVariableW(CHILD_REPORT_VARIABLE,
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end)).c_str());
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.process);
  ::CloseHandle(write_end);
  ::SetEnvironmentVariableW(CHILD_CASE_VARIABLE, nullptr);
  ::SetEnvironmentVariableW(CHILD_REPORT_VARIABLE, nullptr);
  return child;
}

// What the child reported until it ended, and its exit code.
inline std::pair<std::string, DWORD> finish_child(ChildRun& child) {
  std::string report;
  char buf[64];
  DWORD n = 0;
  while (child.report != nullptr && ::ReadFile(child.report, buf, sizeof buf, &n, nullptr) && n > 0) report.append(buf, n);
  if (child.report != nullptr) ::CloseHandle(child.report);
  DWORD code = 0;
  if (child.process.hProcess != nullptr) {
    ::WaitForSingleObject(child.process.hProcess, 30000);
    ::GetExitCodeProcess(child.process.hProcess, &code);
    ::CloseHandle(child.process.hProcess);
    ::CloseHandle(child.process.hThread);
  }
  return {report, code};
}

// In the child: its case and the handle it reports on; nullopt in the test program itself.
inline std::optional<std::wstring> child_case(HANDLE& report) {
  wchar_t value[32768];
  if (::GetEnvironmentVariableW(CHILD_REPORT_VARIABLE, value, 64) == 0) return std::nullopt;
  report = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
  const DWORD n = ::GetEnvironmentVariableW(CHILD_CASE_VARIABLE, value, 32768);
  return std::wstring(value, n < 32768 ? n : 0);
}

inline void child_report(HANDLE report, const std::string& text) {
  DWORD n = 0;
  ::WriteFile(report, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}
