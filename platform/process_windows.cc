#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

// One argument of a command line, quoted as the C runtime reads it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

std::string ProgramFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::string name =
          NativeBaseName(Narrow(std::wstring_view(buffer.data(), n)));
      // The same name as on other systems: without the ".exe" of programs.
      if (name.size() > 4 &&
          EqualsNoCase(name.substr(name.size() - 4), ".exe")) {
        name.resize(name.size() - 4);
      }
      return name;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool StartDetached(const std::string& executable_native,
                   const std::string& working_folder_native) {
  const std::wstring program = Wide(AbsoluteNative(executable_native));
  std::wstring command_line = Quoted(program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Nothing of ours is inherited; the program gets a process group of its
  // own, so a console's Ctrl+C for us does not reach it.
  if (!CreateProcessW(
          program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
          CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE, nullptr,
          Wide(working_folder_native).c_str(), &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Handles have no small limit here; the C runtime's streams are not used
// for this.
unsigned OpenFilesAllowed() { return 16384; }

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

// Under Wine each start and each end goes through its server: about 0.5 ms
// to start and 1.3 ms to join, measured (Windows itself takes far less).
unsigned ThreadStartMicros() { return 2000; }

unsigned UsableCores() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) &&
      process_mask != 0) {
    unsigned n = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace mirvald
