#include "base/plinth/lib/unix_stubs.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

namespace plinth::Plinth_unix::Stubs {

namespace {

file_kind kind_of_mode(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return file_kind::S_DIR;
    case S_IFCHR:
        return file_kind::S_CHR;
    case S_IFBLK:
        return file_kind::S_BLK;
    case S_IFLNK:
        return file_kind::S_LNK;
    case S_IFIFO:
        return file_kind::S_FIFO;
    case S_IFSOCK:
        return file_kind::S_SOCK;
    default:
        return file_kind::S_REG;
    }
}

}  // namespace

stats stats_of_platform(const struct ::stat& st) {
    return stats{
        .st_dev = static_cast<int64_t>(st.st_dev),
        .st_ino = static_cast<int64_t>(st.st_ino),
        .st_kind = kind_of_mode(st.st_mode),
        .st_perm = static_cast<file_perm>(st.st_mode & 07777),
        .st_nlink = static_cast<int64_t>(st.st_nlink),
        .st_uid = static_cast<int64_t>(static_cast<uint32_t>(st.st_uid)),
        .st_gid = static_cast<int64_t>(static_cast<uint32_t>(st.st_gid)),
        .st_rdev = static_cast<int64_t>(st.st_rdev),
        .st_size = static_cast<int64_t>(st.st_size),
        .st_atime_ = static_cast<double>(st.st_atim.tv_sec),
        .st_mtime_ = static_cast<double>(st.st_mtim.tv_sec),
        .st_ctime_ = static_cast<double>(st.st_ctim.tv_sec),
    };
}

stats stat(const std::string& path, bool follow_links) {
    struct ::stat st {};
    int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r == -1) {
        raise_errno(follow_links ? "stat" : "lstat");
    }
    return stats_of_platform(st);
}

stats fstat(File_descr::t fd) {
    struct ::stat st {};
    if (::fstat(File_descr::to_int(fd), &st) == -1) {
        raise_errno("fstat");
    }
    return stats_of_platform(st);
}

std::pair<std::string, int64_t> readdir(DIR* d, const char* call) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
        if (errno != 0) {
            raise_errno(call);
        }
        throw parenlib::End_of_file();
    }
    return {e->d_name, static_cast<int64_t>(e->d_ino)};
}

namespace {

// The template of a temporary name: the prefix and six "X".
std::string temp_template(const std::string& prefix, const char* call) {
    if (prefix.size() > 4089) {
        throw parenlib::Invalid_argument(call);
    }
    return prefix + "XXXXXX";
}

}  // namespace

std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkstemp");
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd == -1) {
        raise_errno("mkstemp", prefix);
    }
    return {name, File_descr::of_int(fd)};
}

std::string mkdtemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkdtemp");
    if (::mkdtemp(name.data()) == nullptr) {
        raise_errno("mkdtemp", prefix);
    }
    return name;
}

}  // namespace plinth::Plinth_unix::Stubs
