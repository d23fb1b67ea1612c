// The launcher of a learner's program on Windows, as launch.cpp is on a POSIX system:
//   kit-avvia --secondi=N [--fine=FILE] PROGRAM [ARGUMENT...]
//   kit-avvia --secondi=N --esito=FILE PROGRAM [ARGUMENT...]
// The program runs in a Job Object of its own, which every process that it starts joins,
// and which kills them all at once when it is closed (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE):
// when the program ends, after N seconds, or when this launcher itself ends, however it
// ends. It shares this launcher's standard input, output and error. No limit is set on
// the size of the files it writes: Windows has none to set for a process.
// The exit status then says how the program ended: its own exit code, an exception's
// code included (an access violation ends this launcher with 0xC0000005, which a Windows
// caller's CMake words as such); or 124, timeout(1)'s, when the N seconds ran out. 125:
// this launcher's own error; 127: the program could not be started.
// FILE, where given, is written with the end in the words that CMake's execute_process
// gives on a POSIX system ("0", "Segmentation fault (...)", "124"), which the kit's judge
// reads: a POSIX caller of a Windows program (wine, in the kit's tests) sees only the
// low byte of an exception's code.
// With --esito, the kit's test of a rule on a Windows host, which has no POSIX shell:
// PROGRAM is the script that runs the check and writes its verdict to FILE, and this
// launcher exits with that verdict (0 held, 1 failed), or with the script's own status
// where it failed by itself, so that the test fails with nothing but the kit's message.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

constexpr DWORD kTimedOut = 124;
constexpr int kOwnError = 125;
constexpr int kNotStarted = 127;
constexpr std::wstring_view kSecondsOption = L"--secondi=";
constexpr std::wstring_view kEndOption = L"--fine=";
constexpr std::wstring_view kVerdictOption = L"--esito=";
constexpr DWORD kMillisecondsPerSecond = 1000;

// The seconds of "--secondi=N", N a whole number from 1 to a day; 0 when the argument is
// not that.
DWORD Seconds(std::wstring_view argument) {
  constexpr DWORD kMostSeconds = 86400;
  if (argument.substr(0, kSecondsOption.size()) != kSecondsOption) {
    return 0;
  }
  argument.remove_prefix(kSecondsOption.size());
  DWORD seconds = 0;
  for (const wchar_t digit : argument) {
    if (digit < L'0' || digit > L'9' || seconds > kMostSeconds) {
      return 0;
    }
    seconds = seconds * 10 + static_cast<DWORD>(digit - L'0');
  }
  return seconds <= kMostSeconds ? seconds : 0;
}

// `argument` quoted for a command line as the C runtime reads it back into argv: in
// quotes where it has a space, a tab or a quote, or is empty; backslashes doubled only
// before a quote.
std::wstring Quoted(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;  // the run of them just read, not yet written
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote each backslash is doubled, and the quote escaped; elsewhere they
    // stand for themselves.
    quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += character;
  }
  quoted.append(backslashes * 2, L'\\');  // doubled, before the closing quote
  quoted += L'"';
  return quoted;
}

// How the program ended, in the words of CMake's execute_process on a POSIX system, which
// the kit's judge reads: an exception as the signal that a POSIX system would have sent.
std::string Words(DWORD code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return std::string("Segmentation fault (Windows: exception ") + hex + ")";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return std::string("Numerical exception (Windows: exception ") + hex + ")";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return std::string("Illegal instruction (Windows: exception ") + hex + ")";
    case 0xC0000409:  // STATUS_STACK_BUFFER_OVERRUN: __fastfail, the C runtime's abort()
      return std::string("Subprocess aborted (Windows: exception ") + hex + ")";
    default:
      break;
  }
  if ((code & 0xF0000000) == 0xC0000000) {
    return std::string("Windows: exception ") + hex;
  }
  return std::to_string(code);
}

void WriteEnd(const std::wstring& file, DWORD code) {
  if (file.empty()) {
    return;
  }
  const std::string words = Words(code) + "\n";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(handle, words.data(), static_cast<DWORD>(words.size()), &written, nullptr);
  CloseHandle(handle);
}

// The verdict, 0 or 1, that the file `file` holds; kOwnError when it holds none.
int Verdict(const std::wstring& file) {
  std::FILE* const stream = _wfopen(file.c_str(), L"rb");
  if (stream == nullptr) {
    return kOwnError;
  }
  const int first = std::fgetc(stream);
  std::fclose(stream);
  return first == '0' || first == '1' ? first - '0' : kOwnError;
}

void Say(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace

int main() {
  // The arguments as the system has them, in UTF-16, so that a path with any letter in it
  // (a learner named Niccolò) reaches the program as it is.
  int count = 0;
  LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  DWORD seconds = 0;
  std::wstring end_file;
  std::wstring verdict_file;
  int first = 1;
  if (arguments != nullptr && count >= 3) {
    seconds = Seconds(arguments[1]);
    first = 2;
    const std::wstring_view option = arguments[2];
    if (option.substr(0, kEndOption.size()) == kEndOption) {
      end_file = std::wstring(option.substr(kEndOption.size()));
      first = 3;
    } else if (option.substr(0, kVerdictOption.size()) == kVerdictOption) {
      verdict_file = std::wstring(option.substr(kVerdictOption.size()));
      first = 3;
    }
  }
  if (seconds == 0 || first >= count) {
    Say("uso: kit-avvia --secondi=N [--fine=FILE | --esito=FILE] PROGRAMMA [ARGOMENTO...]\n");
    return kOwnError;
  }
  std::wstring command_line;
  for (int index = first; index < count; ++index) {
    if (!command_line.empty()) {
      command_line += L' ';
    }
    command_line += Quoted(arguments[index]);
  }
  LocalFree(arguments);

  // No dialog for a crash, which nobody would close: the program's error mode is this one.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (job == nullptr || SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                                sizeof limits) == 0) {
    Say("kit-avvia: non riesco a creare il Job Object del programma\n");
    return kOwnError;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes it.
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                     nullptr, nullptr, &startup, &process) == 0) {
    std::fprintf(stderr, "kit-avvia: il programma non parte (errore %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return kNotStarted;
  }
  if (AssignProcessToJobObject(job, process.hProcess) == 0) {
    TerminateProcess(process.hProcess, kOwnError);
    Say("kit-avvia: non riesco a mettere il programma nel suo Job Object\n");
    return kOwnError;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  const DWORD waited = WaitForSingleObject(process.hProcess, seconds * kMillisecondsPerSecond);
  DWORD code = kTimedOut;
  if (waited == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  // The whole program, what it started included, ended at once; and waited for, so that
  // nothing of it still runs once this launcher returns.
  TerminateJobObject(job, kTimedOut);
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  while (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr) != 0 &&
         accounting.ActiveProcesses > 0) {
    Sleep(1);
  }
  CloseHandle(process.hProcess);
  CloseHandle(job);
  WriteEnd(end_file, code);
  if (!verdict_file.empty() && code == 0) {
    return Verdict(verdict_file);
  }
  return static_cast<int>(code);
}
