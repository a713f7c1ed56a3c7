// Stand-ins for file systems the tests cannot mount (they may run without root), put in the place
// of the system's call that makes the program's data files (OutputFile::setOpenCall) for as long
// as they live; every other name is made by the system's call itself.
//   FatNames: a FAT, exFAT or NTFS file system as Linux mounts it, which refuses a name holding
//   " * : < > ? \ | or a control character with EINVAL ("Invalid argument").
//   NamesTakenOnce: a medium taken away under the program: a name holding the given part can be
//   made once, and every later making of it fails with EIO ("Input/output error").
#pragma once

#include "acquisition/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>

namespace standin {

inline const char* lastElement(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace standin

class FatNames
{
public:
    FatNames() { OutputFile::setOpenCall(&open); }
    ~FatNames() { OutputFile::setOpenCall(nullptr); }
    FatNames(const FatNames&) = delete;
    FatNames& operator=(const FatNames&) = delete;

    static bool refuses(const char* name)
    {
        for (const char* c = name; *c != '\0'; ++c) {
            if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\"*:<>?\\|", *c))
                return true;
        }
        return false;
    }

private:
    static int open(const char* path, int flags, mode_t mode)
    {
        if (refuses(standin::lastElement(path))) {
            errno = EINVAL;
            return -1;
        }
        return ::open(path, flags, mode);
    }
};

class NamesTakenOnce
{
public:
    explicit NamesTakenOnce(const std::string& part)
    {
        State& state = shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.part = part;
        state.made.clear();
        OutputFile::setOpenCall(&open);
    }
    ~NamesTakenOnce() { OutputFile::setOpenCall(nullptr); }
    NamesTakenOnce(const NamesTakenOnce&) = delete;
    NamesTakenOnce& operator=(const NamesTakenOnce&) = delete;

private:
    struct State
    {
        std::mutex mutex;
        std::string part;
        std::set<std::string> made;
    };

    static State& shared()
    {
        static State state;
        return state;
    }

    static int open(const char* path, int flags, mode_t mode)
    {
        State& state = shared();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (std::strstr(standin::lastElement(path), state.part.c_str()) && !state.made.insert(path).second) {
                errno = EIO;
                return -1;
            }
        }
        return ::open(path, flags, mode);
    }
};
