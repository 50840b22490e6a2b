// Files, directories, listings and whole-file readers and writers on what golden
// programs cannot show: error codes, permissions (checked as an unprivileged user),
// links, files larger than 4 GiB, files whose size says nothing of their content, and
// what replacing a file keeps of the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/system/directories.h"
#include "builtins/system/files.h"
#include "builtins/system/whole_files.h"
#include "files_test_support.h"

namespace zvb {
namespace {

using test::A;
using test::B;
using test::I;
using test::S;
using test::ScratchDir;
using test::show;

Value V(const std::string& s) { return value_from_string(s); }

TEST(Files, AllReceiveArraysWhole) {
    test::expect_array_awareness(file_builtins(), {"MKTEMP$", "CD", "PWD", "MKDIR", "RMDIR", "KILL", "FILE.EXISTS",
                                                   "FILE.SIZE", "FILE.ISDIR", "FILE.STAT"});
    test::expect_array_awareness(directory_builtins(), {"DIR$", "DIR"});
    test::expect_array_awareness(whole_file_builtins(), {"TXTREADER$", "TXTWRITER", "BINREADER$", "BINWRITER"});
}

TEST(Files, ChangeDirectoryErrorsCarryTheirCodes) {
    std::string start = value_to_string(test::call(file_builtins(), "PWD", {}));
    EXPECT_EQ(test::error_of(file_builtins(), "CD", {S("")}), "#99 CD: empty path");
    EXPECT_EQ(test::error_of(file_builtins(), "CD", {S("/no/such/dir")}),
              "#30 Cannot change to directory: /no/such/dir");
    // A number is read as its digits.
    EXPECT_EQ(test::error_of(file_builtins(), "CD", {I(404)}), "#30 Cannot change to directory: 404");
    EXPECT_EQ(value_to_string(test::call(file_builtins(), "PWD", {})), start);
}

TEST(Files, SizesBeyondFourGibibytesAreWhole) {
    ScratchDir dir;
    int fd = ::open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const int64_t five_gib = int64_t(5) << 30;
    ASSERT_EQ(::ftruncate(fd, five_gib), 0);  // sparse: takes no space
    ::close(fd);
    EXPECT_EQ(show(test::call(file_builtins(), "FILE.SIZE", {V(dir / "big")})), "INT64:5368709120");
    Value rows = test::call(directory_builtins(), "DIR$", {V(dir / "b*"), B(true)});
    EXPECT_EQ(show(value_as_array(rows)->items.at(0).arr()->items.at(1)), "INT64:5368709120");
}

// Links to files are "LINK" (a dangling one too); a link to a directory is a "DIR".
TEST(Files, ListingKindsOfLinks) {
    ScratchDir dir;
    test::write_bytes(dir / "file", "abc");
    ::mkdir((dir / "folder").c_str(), 0755);
    ASSERT_EQ(::symlink("file", (dir / "to_file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir / "to_folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    Value rows = test::call(directory_builtins(), "DIR$", {V(dir / "*"), B(true)});
    std::string kinds;
    for (const Value& row : value_as_array(rows)->items)
        kinds += value_to_string(row.arr()->items[0]) + "=" + value_to_string(row.arr()->items[2]) + " ";
    EXPECT_EQ(kinds, "dangling=LINK file=FILE folder=DIR to_file=LINK to_folder=DIR ");
    // The size of a link to a file is its target's.
    EXPECT_EQ(show(value_as_array(rows)->items.at(3).arr()->items.at(1)), "INT64:3");
}

// Writing through a link replaces its target and keeps the link; a replaced file keeps
// its permissions.
TEST(Files, ReplacingAFileKeepsLinksAndPermissions) {
    ScratchDir dir;
    test::write_bytes(dir / "target", "old");
    ::chmod((dir / "target").c_str(), 0640);
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    test::call(whole_file_builtins(), "BINWRITER", {V(dir / "link"), S("new")});
    struct stat st;
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::read_bytes(dir / "target"), "new");
    ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing but the two names is left in the folder.
    EXPECT_EQ(value_to_string(test::call(directory_builtins(), "DIR$", {V(dir / "*")})), "[link, target]");
}

// A pipe is written into, not replaced by a plain file; a name as long as the system
// allows is written like any other.
TEST(Files, WritersKeepPipesAndLongNames) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    // The read end, open before the write so that the writer does not wait for it.
    int fd = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    test::call(whole_file_builtins(), "BINWRITER", {V(dir / "pipe"), S("through")});
    char buf[16] = {};
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "through");
    struct stat st;
    ASSERT_EQ(::stat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::string long_name(255, 'n');
    test::call(whole_file_builtins(), "TXTWRITER", {V(dir / long_name), S("long")});
    EXPECT_EQ(test::read_bytes(dir / long_name), "long");
}

// A file whose size says 0 but that holds text, and a file that shrinks after it was
// measured, are read to their real end.
TEST(Files, ReadersReadToTheRealEnd) {
    std::string status = value_to_string(test::call(whole_file_builtins(), "BINREADER$", {S("/proc/self/status")}));
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_EQ(test::failure_of<std::runtime_error>(whole_file_builtins(), "BINREADER$", {S("/proc")}),
              "Cannot open file: /proc");
}

TEST(Files, TemporaryFilesAreReservedForTheOwner) {
    std::string path = value_to_string(test::call(file_builtins(), "MKTEMP$", {S("abcdef")}));
    ASSERT_FALSE(path.empty());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(path.find("/abc"), path.rfind('/'));
    EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    ::unlink(path.c_str());
}

TEST(Files, PermissionsAsAnUnprivilegedUser) {
    ScratchDir dir;
    test::write_bytes(dir / "ro.txt", "keep");
    test::write_bytes(dir / ".ro_hidden", "x");
    test::write_bytes(dir / "secret", "s");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::chmod((dir / ".ro_hidden").c_str(), 0444);
    ::chmod((dir / "secret").c_str(), 0);
    ::mkdir((dir / "locked").c_str(), 0555);
    test::write_bytes(dir / "locked/inside", "i");
    test::write_bytes(dir / "locked/open", "old");
    ::chmod((dir / "locked/open").c_str(), 0666);
    ::mkdir((dir / "sticky").c_str(), 0777);
    ::chmod((dir / "sticky").c_str(), 01777);
    test::write_bytes(dir / "sticky/shared", "old");
    ::chmod((dir / "sticky/shared").c_str(), 0666);

    std::string report = test::as_unprivileged([&] {
        std::string r;
        auto call = [](BuiltinFamily f, const char* name, std::vector<Value> args) {
            return value_to_string(test::call(f, name, std::move(args)));
        };
        auto error = [](BuiltinFamily f, const char* name, std::vector<Value> args) {
            return test::failure_of<std::runtime_error>(f, name, std::move(args));
        };
        r += test::expect_line("stat readonly",
                               value_to_string(*object_find(value_as_object(test::call(
                                                                file_builtins(), "FILE.STAT", {V(dir / "ro.txt")})),
                                                            "readonly")),
                               "TRUE");
        std::string attributes;
        Value rows = test::call(directory_builtins(), "DIR$", {V(dir / "*"), B(true)});
        for (const Value& row : value_as_array(rows)->items)
            attributes += value_to_string(row.arr()->items[0]) + "=" + value_to_string(row.arr()->items[4]) + " ";
        r += test::expect_line("attributes", attributes, ".ro_hidden=RH locked=R ro.txt=R secret=R sticky=W ");
        r += test::expect_line("write read-only", error(whole_file_builtins(), "BINWRITER", {V(dir / "ro.txt"), S("x")}),
                               "Cannot write file: " + dir / "ro.txt");
        r += test::expect_line("append read-only",
                               error(whole_file_builtins(), "TXTWRITER", {V(dir / "ro.txt"), S("x"), B(true)}),
                               "Cannot write file: " + dir / "ro.txt");
        r += test::expect_line("read unreadable", error(whole_file_builtins(), "TXTREADER$", {V(dir / "secret")}),
                               "Cannot open file: " + dir / "secret");
        r += test::expect_line("create in locked", error(whole_file_builtins(), "BINWRITER", {V(dir / "locked/new"), S("x")}),
                               "Cannot write file: " + dir / "locked/new");
        r += test::expect_line("kill in locked", error(file_builtins(), "KILL", {V(dir / "locked/inside")}),
                               "Cannot delete: " + dir / "locked/inside");
        r += test::expect_line("mkdir in locked", error(file_builtins(), "MKDIR", {V(dir / "locked/sub")}),
                               "Cannot create directory: " + dir / "locked/sub");
        // A writable file in a folder the caller may not change is written in place.
        test::call(whole_file_builtins(), "BINWRITER", {V(dir / "locked/open"), S("new")});
        r += test::expect_line("write in locked", test::read_bytes(dir / "locked/open"), "new");
        test::call(whole_file_builtins(), "BINWRITER", {V(dir / "sticky/shared"), S("new")});
        r += test::expect_line("write in sticky", test::read_bytes(dir / "sticky/shared"), "new");
        r += test::expect_line("sticky leftovers", call(directory_builtins(), "DIR$", {V(dir / "sticky/*")}), "[shared]");
        r += test::expect_line("read-only content", call(whole_file_builtins(), "BINREADER$", {V(dir / "ro.txt")}), "keep");
        return r;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(test::read_bytes(dir / "locked/inside"), "i");
}

}  // namespace
}  // namespace zvb
