#include "report_reader/file_access.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#endif

namespace report_reader {

namespace {

// The folder part of a path, with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\:");
#else
  const size_t slash = path.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

#ifdef _WIN32

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

// An existing file opened for its identity and type only.
HANDLE OpenForIdentity(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool WrittenDirectly(const std::string& path) {
  const HANDLE file = OpenForIdentity(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool direct = GetFileType(file) != FILE_TYPE_DISK;
  CloseHandle(file);
  return direct;
}

std::FILE* CreateTemporary(const std::string& target, std::string& name, int& error) {
  const std::string stem = FolderOf(target) + "." + BaseOf(target) + ".capscout-" +
                           std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(attempt);
    const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      error = ErrnoOf(GetLastError());
      return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (descriptor == -1) {
      CloseHandle(file);
      error = EIO;
      return nullptr;
    }
    return _fdopen(descriptor, "wb");
  }
  error = EEXIST;
  return nullptr;
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = ErrnoOf(GetLastError());
  return false;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

void NoLongerPending() {}

#else

// The temporary an interrupt (Ctrl-C, SIGTERM, a closed terminal) would otherwise leave beside
// the target: the handler removes it, then the signal ends the program as it would have.
char pendingTemporary[4096];
volatile sig_atomic_t temporaryPending = 0;

extern "C" void RemovePendingTemporary(int signal) {
  if (temporaryPending) unlink(pendingTemporary);
  raise(signal);  // the handler was reset as it ran: the default action ends the program
}

// The signals whose handler removes the temporary, each taken from its default only while a
// temporary is pending: a part of the program that handles them itself later (an add's stop)
// finds them as the program had them.
constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool removing[sizeof(kRemovingSignals) / sizeof(kRemovingSignals[0])];

void RemovedOnSignal(const std::string& name) {
  if (name.size() >= sizeof(pendingTemporary)) return;
  temporaryPending = 0;
  std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
  temporaryPending = 1;
  for (size_t i = 0; i < std::size(kRemovingSignals); ++i) {
    struct sigaction current;
    // A signal the caller ignores (a background job's SIGINT) or handles stays so.
    if (removing[i] || sigaction(kRemovingSignals[i], nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = RemovePendingTemporary;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    removing[i] = sigaction(kRemovingSignals[i], &action, nullptr) == 0;
  }
}

void NoLongerPending() {
  temporaryPending = 0;
  for (size_t i = 0; i < std::size(kRemovingSignals); ++i) {
    if (!removing[i]) continue;
    removing[i] = false;
    struct sigaction current;
    // Put back only what is still this handler: one installed since is its owner's.
    if (sigaction(kRemovingSignals[i], nullptr, &current) != 0 || current.sa_handler != RemovePendingTemporary) continue;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(kRemovingSignals[i], &fallback, nullptr);
  }
}

// A symbolic link is written through, not replaced: it may lead anywhere, /dev/stdout
// included, and replacing it would put a plain file in its place.
bool WrittenDirectly(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The mode a new file gets: the target's own when it exists, else what the umask allows.
mode_t ModeFor(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::FILE* CreateTemporary(const std::string& target, std::string& name, int& error) {
  name = FolderOf(target) + "." + BaseOf(target) + ".capscout-XXXXXX";
  const int descriptor = mkstemp(name.data());
  if (descriptor == -1 || fchmod(descriptor, ModeFor(target)) != 0) {
    error = errno;
    if (descriptor != -1) {
      close(descriptor);
      unlink(name.c_str());
    }
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    error = errno;
    close(descriptor);
    unlink(name.c_str());
    return nullptr;
  }
  RemovedOnSignal(name);
  return file;
}

bool Replace(const std::string& from, const std::string& to, int& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool SameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
  const HANDLE first = OpenForIdentity(a), second = OpenForIdentity(b);
  BY_HANDLE_FILE_INFORMATION one = {}, other = {};
  const bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
                    GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
                    one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                    one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
  if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  return same;
#else
  struct stat one, other;
  return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
#endif
}

ReplacingFile::~ReplacingFile() {
  Close();
  if (temporary_.empty()) return;
  RemoveFile(temporary_);
  NoLongerPending();
}

bool ReplacingFile::Open(const std::string& path, int& error) {
  path_ = path;
  errno = 0;
  if (WrittenDirectly(path)) {
    file_ = OpenFile(path, "wb");
    if (file_ == nullptr) error = errno != 0 ? errno : EIO;
    return file_ != nullptr;
  }
  file_ = CreateTemporary(path, temporary_, error);
  if (file_ == nullptr) temporary_.clear();
  return file_ != nullptr;
}

bool ReplacingFile::Put(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool ReplacingFile::Flush() { return std::fflush(file_) == 0 && std::ferror(file_) == 0; }

bool ReplacingFile::Close() {
  if (file_ == nullptr) return true;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

bool ReplacingFile::Commit(int& error) {
  errno = 0;
  const bool finished = Finish();
  if (!finished) error = this->error();
  if (!Close() && finished) {
    error = errno != 0 ? errno : EIO;
    return false;
  }
  if (!finished) return false;
  if (temporary_.empty()) return true;
  if (!Replace(temporary_, path_, error)) return false;
  NoLongerPending();
  temporary_.clear();
  return true;
}

}  // namespace report_reader
