#include "common/services/log.h"

#include "common/platform/utf8.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMessageChars = 150;
constexpr std::size_t kPlaceWidth = 20;

struct LogFiles {
    std::mutex pathsMutex;
    std::string log;
    std::string error;
    std::string rxData;
    // One lock per file; Log may call Error while it holds its own.
    std::mutex logMutex;
    std::mutex errorMutex;
    std::mutex rxDataMutex;
};

// Never destroyed: libraries log from their own exit code, after static destructors ran.
LogFiles& Files() {
    alignas(LogFiles) static unsigned char storage[sizeof(LogFiles)];
    static LogFiles* const files = ::new (storage) LogFiles();
    return *files;
}

std::string PathOf(std::string LogFiles::*member) {
    LogFiles& files = Files();
    std::lock_guard lock(files.pathsMutex);
    return files.*member;
}

// "YYYY-MM-DD HH:MM:SS" of one clock reading, and its milliseconds.
std::string Timestamp(int* milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    if (milliseconds != nullptr) {
        const auto sinceEpoch = now.time_since_epoch();
        *milliseconds = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
        if (*milliseconds < 0) {
            *milliseconds += 1000;
        }
    }
    return text;
}

// Appends the line with one write under an exclusive lock of the file, so lines of several
// processes never mix. A missing folder is created. False when the file cannot be opened.
bool AppendLine(const std::string& path, const std::string& line, bool truncate) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (truncate) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, 0);
    }
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // write errors are not reported: the line is simply lost
        }
        done += static_cast<std::size_t>(n);
    }
    ::fdatasync(fd);
    ::close(fd); // also releases the lock
    return true;
}

std::string_view TextOf(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

namespace vx {

void SetLogFiles(const std::string& log, const std::string& error, const std::string& rxData) {
    LogFiles& files = Files();
    std::lock_guard lock(files.pathsMutex);
    files.log = log;
    files.error = error;
    files.rxData = rxData;
}

} // namespace vx

void Log(int16_t code, const char* text, bool newFile) {
    LogFiles& files = Files();
    std::lock_guard lock(files.logMutex);
    const std::string path = PathOf(&LogFiles::log);
    if (path.empty()) {
        return;
    }
    int ms = 0;
    std::string line = Timestamp(&ms);
    char fields[32];
    // The code is widened with its sign: 0x8000 and above print as FFFF8000...
    std::snprintf(fields, sizeof fields, ":%03d  %04X  ", ms,
                  static_cast<unsigned>(static_cast<int32_t>(code)));
    line += fields;
    line += TextOf(text);
    line += "\r\n";
    if (!AppendLine(path, line, newFile)) {
        Error("Log()", "INVALID_HANDLE_VALUE");
    }
}

void Error(const char* place, const char* message, const char* extra1, const char* extra2,
           const char* extra3, const char* extra4) {
    LogFiles& files = Files();
    std::lock_guard lock(files.errorMutex);
    const std::string path = PathOf(&LogFiles::error);
    if (path.empty()) {
        return;
    }
    std::string line = Timestamp(nullptr);
    line += ' ';
    const std::string_view placeText = TextOf(place);
    const std::size_t placeChars = vx::Utf8Length(placeText);
    if (placeChars < kPlaceWidth) {
        line.append(kPlaceWidth - placeChars, ' ');
    }
    line += placeText;
    line += ": ";
    // Only the first line of the message: one call, one line in the file.
    std::string_view firstLine = TextOf(message);
    firstLine = firstLine.substr(0, firstLine.find_first_of("\r\n"));
    line += vx::Utf8Cut(firstLine, kMessageChars);
    for (const char* extra : {extra1, extra2, extra3, extra4}) {
        if (extra != nullptr) {
            line += "; ";
            line += extra;
        }
    }
    line += "\r\n";
    AppendLine(path, line, false);
}

void RxData(const char* text) {
    LogFiles& files = Files();
    std::lock_guard lock(files.rxDataMutex);
    const std::string path = PathOf(&LogFiles::rxData);
    if (path.empty()) {
        return;
    }
    std::string line(TextOf(text));
    line += "\r\n";
    if (!AppendLine(path, line, false)) {
        Error("RxData()", "INVALID_HANDLE_VALUE");
    }
}
