// Line files and file streams.
//
// A line is the bytes up to a line feed, without it and without one carriage return
// before it; bytes are not converted. A handle reads the file from its start. In
// follow mode the end of the file is never final: a read that finds no complete line
// waits (polling every 50 ms, no lock held) and tries again, and text that has no line
// feed yet is held back until its line is complete, so a reader never sees a writer's
// half-written line as two. Closing a handle (FILE.CLOSE, possibly from another
// thread) ends a waiting read, which then returns what it held back ("" when nothing).
//
// A followed regular file is followed as `tail -F` follows it. Before each read the
// handle checks that the file still holds what was read last: a file cut short (its
// length below what was read, or its last bytes read no longer there, as when it was
// emptied and written again) is read again from its start, and what was held back of
// its old content is dropped; once the file is read to its end, a file put in its
// place under its name (a new file renamed over it) is read from its start, after the
// old file's unfinished last line, which is then a line. A file that is gone from its
// name is followed where it is until another takes the name.
//
// A file opened on a name of standard input (/dev/stdin, /dev/fd/0...) is read through
// the process's one buffer over it (platform/standard_input.h), from where INPUT and
// the other readers of standard input have got to, never anew from its start. It holds
// nothing back itself: what a close leaves unread stays for those readers. A close ends
// its waiting read or end test, which then takes nothing; a stream borrows each line
// until the channel has it, and a line the channel refuses (closed) goes back to the
// input.
//
// The registry is process-wide and never destroyed, so a detached reader thread that
// is still running while the process exits never touches a destroyed registry. Its
// mutex guards only the map; no thread holds a handle's lock and a channel's lock at
// once.
#include "builtins/system/line_files.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/channel.h"
#include "platform/file_io.h"
#include "platform/standard_input.h"

namespace zvb {

namespace {

// How long a follow-mode reader sleeps while the file has no new line.
constexpr auto kPollInterval = std::chrono::milliseconds(kStdinPollMs);
// How many of the last bytes read a follower compares with the file before each read.
constexpr size_t kRecentBytes = 64;

struct FileHandle {
    FileHandle(std::string p, bool follow, uint64_t o) : path(std::move(p)), tail(follow), owner(o) {}

    std::mutex lock;  // guards fd and the read buffer
    int fd = -1;
    bool standard_input = false;  // read through the shared buffer instead of fd
    std::string path;
    bool tail;
    const uint64_t owner;  // VM::resource_owner of the machine that opened it
    std::atomic<bool> closed{false};
    std::string pending;  // bytes read but not yet handed out as lines
    // Follow mode on a regular file: the open file, how much of it was read, and its
    // last bytes read, to tell it cut short or replaced.
    FileIdentity identity;
    int64_t offset = 0;
    std::string recent;
};

using HandlePtr = std::shared_ptr<FileHandle>;

struct Registry {
    std::mutex lock;
    std::map<int64_t, HandlePtr> handles;
    std::atomic<int64_t> next_id{1};
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: see the file's comment
    return *r;
}

int64_t handle_register(HandlePtr h) {
    Registry& r = registry();
    int64_t id = r.next_id.fetch_add(1);
    std::lock_guard<std::mutex> lk(r.lock);
    r.handles.emplace(id, std::move(h));
    return id;
}

HandlePtr handle_lookup(int64_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.handles.find(id);
    return it == r.handles.end() ? nullptr : it->second;
}

HandlePtr handle_open(const std::string& path, bool tail, uint64_t owner) {
    auto h = std::make_shared<FileHandle>(path, tail, owner);
    if (names_standard_input(path)) {
        h->standard_input = true;
        return h;
    }
    h->fd = open_for_reading(path);
    if (h->fd < 0) return nullptr;
    identify_open_file(h->fd, h->identity);
    return h;
}

void strip_cr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool following(const FileHandle& h) { return h.tail && h.identity.regular && h.fd >= 0; }

// Whether the file still holds, just before where the handle has read to, the bytes
// it read last there.
bool recent_bytes_still_there(const FileHandle& h) {
    if (h.recent.empty()) return true;
    char buffer[kRecentBytes];
    const long n = read_at(h.fd, buffer, h.recent.size(), h.offset - static_cast<int64_t>(h.recent.size()));
    return n == static_cast<long>(h.recent.size()) && h.recent.compare(0, h.recent.size(), buffer, h.recent.size()) == 0;
}

enum class FollowedFile { Same, ReadAgain, Replaced };

// Under the handle's lock, before a read in follow mode: the file read again from its
// start when it was cut short, or the file now under the name opened in its place
// once the old one is read to its end (see the file's comment).
FollowedFile check_followed_file(FileHandle& h) {
    FileIdentity now;
    if (!identify_open_file(h.fd, now)) return FollowedFile::Same;
    if (now.size < h.offset || !recent_bytes_still_there(h)) {
        if (!rewind_file(h.fd)) return FollowedFile::Same;
        h.offset = 0;
        h.recent.clear();
        h.pending.clear();
        return FollowedFile::ReadAgain;
    }
    FileIdentity named;
    if (now.size != h.offset || !identify_path(h.path, named) || !named.regular || named.same_file(h.identity))
        return FollowedFile::Same;
    const int fd = open_for_reading(h.path);
    FileIdentity opened;
    if (fd < 0 || !identify_open_file(fd, opened) || !opened.regular) {
        close_file(fd);
        return FollowedFile::Same;
    }
    close_file(h.fd);
    h.fd = fd;
    h.identity = opened;
    h.offset = 0;
    h.recent.clear();
    return FollowedFile::Replaced;
}

// Under the handle's lock: the text held back for a line without its line feed, as a
// line of its own.
std::string take_held_back(FileHandle& h) {
    std::string rest = std::move(h.pending);
    h.pending.clear();
    strip_cr(rest);
    return rest;
}

// Keeps the last bytes read of a followed file (see recent_bytes_still_there).
void note_read(FileHandle& h, const char* data, size_t n) {
    h.offset += static_cast<int64_t>(n);
    if (n >= kRecentBytes) {
        h.recent.assign(data + n - kRecentBytes, kRecentBytes);
    } else {
        h.recent.append(data, n);
        if (h.recent.size() > kRecentBytes) h.recent.erase(0, h.recent.size() - kRecentBytes);
    }
}

// Under the handle's lock: the next complete line, reading more as needed. At the end
// of the file a last line without a line feed counts only outside follow mode, and in
// it when the file is replaced under its name.
bool take_line(FileHandle& h, std::string& line) {
    char buffer[65536];
    size_t searched = 0;
    for (;;) {
        size_t nl = h.pending.find('\n', searched);
        if (nl != std::string::npos) {
            line.assign(h.pending, 0, nl);
            h.pending.erase(0, nl + 1);
            strip_cr(line);
            return true;
        }
        searched = h.pending.size();
        if (following(h)) {
            const FollowedFile state = check_followed_file(h);
            if (state == FollowedFile::ReadAgain) searched = 0;
            if (state == FollowedFile::Replaced && !h.pending.empty()) {
                line = take_held_back(h);
                return true;
            }
        }
        long n = h.fd < 0 ? 0 : read_some(h.fd, buffer, sizeof buffer);
        if (n > 0) {
            h.pending.append(buffer, static_cast<size_t>(n));
            if (following(h)) note_read(h, buffer, static_cast<size_t>(n));
            continue;
        }
        if (h.tail || h.pending.empty()) return false;
        line = take_held_back(h);
        return true;
    }
}

// The next line of the handle's file, or, on standard input, false once `stopped`
// answers true (and at its end outside follow mode). Standard input has a lock of its
// own, so a read waiting there for a line holds not the handle's lock, and a close need
// not wait.
bool next_line(FileHandle& h, std::string& line, const std::function<bool()>& stopped, StdinLoan* loan = nullptr) {
    if (h.standard_input)
        return stdin_read_line_unless(line, h.tail ? LastLine::Waits : LastLine::Counts, stopped, loan);
    std::lock_guard<std::mutex> lk(h.lock);
    return take_line(h, line);
}

// The text held back for a line that never got its line feed, handed out on close.
std::string take_rest(FileHandle& h) {
    std::lock_guard<std::mutex> lk(h.lock);
    return take_held_back(h);
}

std::string handle_readline(FileHandle& h) {
    std::string line;
    const std::function<bool()> closed = [&h] { return h.closed.load(); };
    for (;;) {
        if (closed()) return take_rest(h);
        if (next_line(h, line, closed)) return line;
        if (!h.tail || h.standard_input) return "";  // standard input waits in next_line
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool handle_eof(FileHandle& h) {
    if (h.closed.load()) return true;
    if (h.tail) return false;
    // A close while the test waits for standard input ends the wait: closed, it is at
    // its end.
    if (h.standard_input) return stdin_at_end([&h] { return h.closed.load(); });
    std::lock_guard<std::mutex> lk(h.lock);
    if (!h.pending.empty()) return false;
    if (h.fd < 0) return true;
    char buffer[65536];
    long n = read_some(h.fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    h.pending.append(buffer, static_cast<size_t>(n));
    return false;
}

// The reader thread of a stream: sends each line into the channel until the end of
// the file (not in follow mode), the channel's close, the handle's close or an error;
// then closes both.
void line_stream_worker(std::shared_ptr<Channel> channel, HandlePtr file, int64_t id) {
    try {
        // A closed channel takes no line: one already borrowed from standard input goes
        // back to it.
        StdinLoan loan([channel] { return channel->closed(); });
        const std::function<bool()> stopped = [&] { return channel->closed() || file->closed.load(); };
        std::string line;
        for (;;) {
            if (channel->closed()) break;
            if (file->closed.load()) {
                std::string rest = take_rest(*file);
                if (!rest.empty()) channel->offer(value_from_string(std::move(rest)));
                break;
            }
            if (!next_line(*file, line, stopped, &loan)) {
                if (!file->tail || file->standard_input) break;  // standard input waits in next_line
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            const bool sent = channel->offer(value_from_string(std::move(line)));
            loan.settle(sent);
            if (!sent) break;
            line.clear();
        }
    } catch (...) {
        // An error (out of memory) ends the stream like its end.
    }
    file_handle_close(id);
    channel_close(*channel);
}

template <bool Tail>
Value open_body(VM& vm, Args a) {
    std::string path(a.str(0));
    HandlePtr h = handle_open(path, Tail, vm_resource_owner(vm));
    if (!h) throw std::runtime_error(std::string(a.name()) + ": cannot open '" + name_in_message(path) + "'");
    return value_from_int64(handle_register(std::move(h)));
}

Value readline_body(VM&, Args a) {
    int64_t id = a.integer(0);
    HandlePtr h = handle_lookup(id);
    if (!h) throw std::runtime_error("FILE.READLINE$: invalid file handle " + std::to_string(id));
    return value_from_string(handle_readline(*h));
}

Value at_eof_body(VM&, Args a) {
    HandlePtr h = handle_lookup(a.integer(0));
    return value_from_bool(!h || handle_eof(*h));
}

Value close_body(VM&, Args a) {
    file_handle_close(a.integer(0));
    return Value();
}

template <bool Tail>
Value stream_body(VM& vm, Args a) {
    int64_t channel_id = a.integer(1);
    bi_file_stream(channel_id, std::string(a.str(0)), Tail, vm_resource_owner(vm));
    return value_from_int64(channel_id);
}

constexpr BuiltinRow kRows[] = {
    {"FILE.OPEN_LINES", 1, 1, open_body<false>},
    {"FILE.OPEN_TAIL", 1, 1, open_body<true>},
    {"FILE.READLINE$", 1, 1, readline_body},
    {"FILE.AT_EOF", 1, 1, at_eof_body},
    {"FILE.CLOSE", 1, 1, close_body},
    {"FILE.STREAM_LINES", 2, 3, stream_body<false>},
    {"FILE.STREAM_TAIL", 2, 3, stream_body<true>},
};

}  // namespace

void file_handle_close(int64_t id) {
    HandlePtr h;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        auto it = r.handles.find(id);
        if (it == r.handles.end()) return;
        h = std::move(it->second);
        r.handles.erase(it);
    }
    if (h->closed.exchange(true)) return;
    std::lock_guard<std::mutex> lk(h->lock);
    close_file(h->fd);
    h->fd = -1;
}

void file_handles_release_owner(uint64_t owner) {
    std::vector<int64_t> ids;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        for (const auto& [id, h] : r.handles)
            if (h->owner == owner) ids.push_back(id);
    }
    for (int64_t id : ids) file_handle_close(id);
}

// A reader thread that cannot be started leaves nothing behind: its handle is closed
// and so is the channel, so no receiver waits for lines that will never come.
void bi_file_stream(int64_t channel_id, const std::string& path, bool tail, uint64_t owner) {
    std::shared_ptr<Channel> channel = channel_lookup(channel_id);
    if (!channel) return;
    HandlePtr h = handle_open(path, tail, owner);
    if (!h) {
        channel_close(*channel);
        return;
    }
    int64_t id = handle_register(h);
    try {
        std::thread(line_stream_worker, channel, std::move(h), id).detach();
    } catch (...) {
        file_handle_close(id);
        channel_close(*channel);
        throw;
    }
}

BuiltinFamily line_file_builtins() { return family_of(kRows); }

}  // namespace zvb
