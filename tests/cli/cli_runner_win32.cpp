/*
 * Starts a program on Windows with pipes or files as its standard streams, feeds and drains them
 * from threads, and gives back what it printed and how it ended. RunCli turns a CliRun into the
 * handles, the quoted command line and the environment block that CreateProcessW takes, with the
 * helpers above it building these parts. The test has to close its copies of the child's pipe ends
 * right after the start, since a pipe ends for its reader only when the last writing handle is
 * gone. The threads are joined before the result is returned, because they write into it.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "cli_runner.h"
#include "text.h"

namespace kelvane::testing {

namespace {

std::wstring Wide(std::string_view utf8)
{
    const auto units = Utf8ToUtf16(utf8);
    if (!units)
        throw std::runtime_error("not UTF-8: " + std::string(utf8));
    return std::wstring(units->begin(), units->end());
}

// A path of the build machine, /..., as wine's Z: drive shows it.
std::string Reachable(std::string path)
{
    // Only a path from the root is rewritten: /b/cli becomes Z:\b\cli, while a relative path or
    // one with a drive letter goes through unchanged.
    if (path.starts_with('/')) {
        path.insert(0, "Z:");
        std::replace(path.begin(), path.end(), '/', '\\');
    }
    return path;
}

// One argument as the C runtime's command-line splitting gives it back:
// quoted, backslashes doubled only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument)
{
    line += L'"';
    // Backslashes are held back until it is known what follows them. In a\"b the one before the
    // quote becomes three, two for itself and one to escape the quote; in a\b it stays one.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The test's environment, less what would let a base from outside decide,
// plus extra entries.
std::wstring Environment(const std::vector<std::string>& extra)
{
    std::wstring block;
    // The extra entries first: a name given twice is found at its first.
    for (const std::string& entry : extra)
        block.append(Wide(entry)).push_back(L'\0');
    wchar_t* all = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = all; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view e(entry);
        // The name has to be followed by '=', so a longer name with the same beginning is kept.
        // Case is ignored, as Windows ignores it in variable names.
        const auto starts = [&e](std::wstring_view name) {
            return e.size() > name.size() && e[name.size()] == L'=' &&
                   ::CompareStringOrdinal(e.data(), static_cast<int>(name.size()), name.data(),
                                          static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        };
        if (starts(L"KELVANE_BASE") || starts(L"APPDATA") || starts(L"ProgramData"))
            continue;
        block.append(e).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(all);
    // These two come after the extra entries, so that a test which gives its own APPDATA or
    // ProgramData is not overruled.
    block.append(L"APPDATA=Z:\\nonexistent\\appdata").push_back(L'\0');
    block.append(L"ProgramData=Z:\\nonexistent\\programdata").push_back(L'\0');
    // An empty string ends the block, so it closes with two zeros in a row.
    block.push_back(L'\0');
    return block;
}

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // May be called more than once: h is null afterwards, so the destructor does nothing after an
    // early Close. INVALID_HANDLE_VALUE is passed over as well, since CreateFileW gives that, not
    // null, when it fails.
    void Close()
    {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        h = nullptr;
    }
};

// A pipe whose end for the child is inherited and whose end for the test is
// not.
void MakePipe(Handle& parentEnd, Handle& childEnd, bool childReads)
{
    // Both ends are created inheritable and the test's is then taken out. If the child inherited
    // the writing end of its own standard input, it would never see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    parentEnd.h = childReads ? write : read;
    childEnd.h = childReads ? read : write;
    ::SetHandleInformation(parentEnd.h, HANDLE_FLAG_INHERIT, 0);
}

void ReadAll(HANDLE from, std::string& into)
{
    char buffer[65536];
    DWORD got = 0;
    // Once the last writing handle is closed and the pipe is drained, ReadFile fails, which is the
    // normal way out of this loop.
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

}  // namespace

const std::string& CliPath()
{
    // Worked out at the first call and kept, so a later change of the variable has no effect. An
    // empty variable counts as unset.
    static const std::string path = [] {
        const char* named = std::getenv("KELVANE_CLI");
        return Reachable(named != nullptr && *named != '\0' ? named : KELVANE_CLI);
    }();
    return path;
}

bool CanDropRoot() { return false; }

CliResult RunCli(const CliRun& run)
{
    if (!run.limits.empty() || run.asNobody || run.inputFd >= 0 || run.errorFd >= 0 || run.outputTo ||
        run.outputFd >= 0)
        throw std::logic_error("a run that Windows has no form of");
    Handle inParent, inChild, outParent, outChild, errParent, errChild;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (run.inputFrom) {
        // A folder too, which a process may be handed as its standard input.
        inChild.h = ::CreateFileW(Wide(*run.inputFrom).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (inChild.h == INVALID_HANDLE_VALUE)
            throw std::runtime_error("can't open " + *run.inputFrom);
    } else if (run.input) {
        MakePipe(inParent, inChild, true);
    } else if (!run.inputClosed) {
        inChild.h = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr);
    }
    MakePipe(outParent, outChild, false);
    if (!run.mergeErrors)
        MakePipe(errParent, errChild, false);

    std::wstring line;
    AppendQuoted(line, Wide(run.exe));
    for (const std::string& arg : run.args) {
        line += L' ';
        AppendQuoted(line, Wide(arg));
    }
    std::wstring environment = Environment(run.env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = run.inputClosed ? nullptr : inChild.h;
    startup.hStdOutput = outChild.h;
    startup.hStdError = run.mergeErrors ? outChild.h : errChild.h;
    PROCESS_INFORMATION process{};
    const std::wstring exe = Wide(run.exe), cwd = Wide(run.cwd);
    // The line is passed as a writable buffer because CreateProcessW may change it in place. TRUE
    // lets the child inherit handles, without which the three standard handles in startup would
    // mean nothing to it.
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), cwd.c_str(), &startup, &process))
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()) + " " + run.exe);
    Handle processHandle(process.hProcess), thread(process.hThread);
    inChild.Close();
    outChild.Close();
    errChild.Close();

    CliResult result;
    // Input, output and errors each have a thread, since a child stuck on one full pipe would stop
    // serving the others and never end.
    std::thread writer;
    if (inParent.h != nullptr) {
        writer = std::thread([&] {
            DWORD written = 0;
            ::WriteFile(inParent.h, run.input->data(), static_cast<DWORD>(run.input->size()), &written, nullptr);
            // The child sees the end of its input only at the Close below, so holdInput counts
            // from the end of the write.
            std::this_thread::sleep_for(run.holdInput);
            inParent.Close();
        });
    }
    std::thread errReader;
    if (errParent.h != nullptr)
        errReader = std::thread([&] { ReadAll(errParent.h, result.err); });
    std::thread outReader([&] { ReadAll(outParent.h, result.out); });
    // A hang is killed, as the POSIX runner kills it, with its status.
    if (::WaitForSingleObject(processHandle.h, static_cast<DWORD>(run.guard.count())) != WAIT_OBJECT_0) {
        ::TerminateProcess(processHandle.h, 137);
        ::WaitForSingleObject(processHandle.h, INFINITE);
    }
    outReader.join();
    if (errReader.joinable())
        errReader.join();
    if (writer.joinable())
        writer.join();
    DWORD status = 0;
    ::GetExitCodeProcess(processHandle.h, &status);
    result.status = static_cast<int>(status);
    return result;
}

}  // namespace kelvane::testing
