// Child processes through CreateProcessW. Each child gets a process group
// of its own on the caller's console, so that a console control event can
// ask it alone to stop.
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "testsupport/child_process.h"
#include "testsupport/wide.h"

namespace mirvald::testing {

const char* const kNullDevice = "NUL";

struct ChildProcess::System {
  HANDLE process = nullptr;
  HANDLE out_read = nullptr;
  DWORD id = 0;
};

namespace {

// Quoted as the C runtime splits a command line again.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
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
  return out + L"\"";
}

// The caller's environment with the given variables replaced or added, as a
// block for CreateProcessW.
std::wstring EnvironmentBlock(
    const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::wstring> entries;
  for (const auto& [name, value] : added) {
    entries.push_back(Wide(name) + L"=" + Wide(value));
  }
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* e = strings; e != nullptr && *e != L'\0';
       e += wcslen(e) + 1) {
    std::wstring entry(e);
    bool replaced = false;
    for (const auto& [name, value] : added) {
      std::wstring wide_name = Wide(name) + L"=";
      replaced =
          replaced || (entry.size() >= wide_name.size() &&
                       CompareStringOrdinal(entry.c_str(), wide_name.size(),
                                            wide_name.c_str(), wide_name.size(),
                                            TRUE) == CSTR_EQUAL);
    }
    if (!replaced) entries.push_back(entry);
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  block += L'\0';
  return block;
}

HANDLE OpenInheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE h = CreateFileW(
      Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
      write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// An inheritable copy of one of the caller's standard handles.
HANDLE InheritableStd(DWORD which) {
  HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0,
                       TRUE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Children share the caller's console, where control events travel; a
// program started without one gets one.
void EnsureConsole() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (GetConsoleWindow() == nullptr) AllocConsole();
    // The caller itself leaves the events to its children.
    SetConsoleCtrlHandler(nullptr, TRUE);
  });
}

// Handles become inheritable only for one CreateProcessW at a time, so that
// children started side by side do not keep each other's pipes open.
std::mutex start_mutex;

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const Options& options)
    : system_(std::make_unique<System>()) {
  if (argv.empty()) return;
  EnsureConsole();
  std::lock_guard<std::mutex> lock(start_mutex);
  HANDLE in = options.stdin_path.empty()
                  ? InheritableStd(STD_INPUT_HANDLE)
                  : OpenInheritable(options.stdin_path, false);
  HANDLE out = nullptr;
  if (options.capture_stdout) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (CreatePipe(&read_end, &out, &inherit, 0)) {
      SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
      system_->out_read = read_end;
    }
  } else if (!options.stdout_path.empty()) {
    out = OpenInheritable(options.stdout_path, true);
  } else {
    out = InheritableStd(STD_OUTPUT_HANDLE);
  }
  HANDLE err = options.stderr_path.empty()
                   ? InheritableStd(STD_ERROR_HANDLE)
                   : OpenInheritable(options.stderr_path, true);

  std::wstring command_line;
  for (const std::string& a : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += QuoteArgument(Wide(a));
  }
  std::wstring environment = EnvironmentBlock(options.environment);
  std::wstring application = Wide(argv[0]);
  std::wstring folder = Wide(options.working_folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(
          application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
          CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
          environment.data(), folder.empty() ? nullptr : folder.c_str(),
          &startup, &info)) {
    CloseHandle(info.hThread);
    system_->process = info.hProcess;
    system_->id = info.dwProcessId;
  } else {
    std::fprintf(stderr, "CreateProcessW of %s failed: error %lu\n",
                 argv[0].c_str(), GetLastError());
  }
  for (HANDLE h : {in, out, err}) {
    if (h != nullptr) CloseHandle(h);
  }
  if (system_->process == nullptr && system_->out_read != nullptr) {
    CloseHandle(system_->out_read);
    system_->out_read = nullptr;
  }
}

ChildProcess::~ChildProcess() {
  Stop(StopBy::kKill);
  if (system_->out_read != nullptr) CloseHandle(system_->out_read);
}

bool ChildProcess::started() const { return system_->process != nullptr; }

std::string ChildProcess::ReadOutput() {
  if (system_->out_read == nullptr) return "";
  char buffer[4096];
  DWORD n = 0;
  if (!ReadFile(system_->out_read, buffer, sizeof buffer, &n, nullptr)) {
    return "";
  }
  return std::string(buffer, n);
}

std::optional<int> ChildProcess::Stop(StopBy how) {
  if (system_->process == nullptr) return exit_code_;
  // Ctrl+C cannot be sent to one process group; the program sees Ctrl+Break
  // for both requests. One that does not end within a while is ended.
  if (how == StopBy::kKill ||
      !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, system_->id) ||
      WaitForSingleObject(system_->process, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(system_->process, 137);
  }
  return Wait();
}

std::optional<int> ChildProcess::Wait() {
  if (system_->process == nullptr) return exit_code_;
  WaitForSingleObject(system_->process, INFINITE);
  DWORD code = 0;
  exit_code_ =
      GetExitCodeProcess(system_->process, &code) ? static_cast<int>(code) : -1;
  CloseHandle(system_->process);
  system_->process = nullptr;
  return exit_code_;
}

}  // namespace mirvald::testing
