// A tiny tmpfs of its own for tests of full disks and read-only files. It
// needs the right to mount (root with CAP_SYS_ADMIN); without it the test is
// skipped. Read-only mounts stop root too, which file modes do not.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"

namespace vexmoor {

class SmallFs : public ::testing::Test {
protected:
    std::string fs = MakeTempDir();     // the mount point
    std::string other = MakeTempDir();  // an ordinary directory beside it
    bool mounted = false;

    void SetUp() override {
        mounted = mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    void TearDown() override {
        if (mounted) umount2(fs.c_str(), MNT_DETACH);
        RemoveTree(fs);
        RemoveTree(other);
    }

    std::string In(const std::string& name) const { return fs + "/" + name; }

    // Takes every free block, so that the next block any write needs fails.
    void Fill() {
        int fd = open(In(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(512, 'f');
        while (write(fd, block.data(), block.size()) > 0) {}
        close(fd);
    }

    void ReadOnly() { ASSERT_EQ(mount(nullptr, fs.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); }

    // A database of XX x YY squares whose records are holes: writing into
    // them needs blocks the file system may not have.
    void SparseMap(const std::string& path, int XX, int YY) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        uint8_t header[HEADER_BYTES];
        EncodeHeader(MapHeader{int16_t(YY), int16_t(XX)}, header);
        ASSERT_EQ(pwrite(fd, header, sizeof header, 0), ssize_t(sizeof header));
        ASSERT_EQ(ftruncate(fd, off_t(MapFileSize(YY, XX))), 0);
        close(fd);
    }
};

// Nothing at `path` that would pass for a database: absent, or its length
// does not match its header.
inline bool NoValidMapAt(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    std::string data = ReadFile(path);
    if (data.size() < size_t(HEADER_BYTES)) return true;
    MapHeader h = DecodeHeader(reinterpret_cast<const uint8_t*>(data.data()));
    return MapFileSize(h.YY, h.XX) != int64_t(data.size());
}

}  // namespace vexmoor
