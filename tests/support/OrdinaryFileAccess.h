// OrdinaryFileAccess: while it lives, the calling thread opens files as an ordinary account
// ("nobody"), for whom file modes count: the tests also run as root, whom none stops. On Linux the
// file-system user of a thread is that thread's own, so the rest of the test program is not
// touched. Does nothing when the tests do not run as root.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

class OrdinaryFileAccess
{
public:
    static constexpr int kNobody = 65534;

    OrdinaryFileAccess()
    {
        if (::geteuid() != 0)
            return;
        previousGroup = ::setfsgid(kNobody);
        previousUser = ::setfsuid(kNobody);
        switched = true;
    }

    ~OrdinaryFileAccess()
    {
        if (!switched)
            return;
        ::setfsuid(previousUser);
        ::setfsgid(previousGroup);
    }

    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

private:
    bool switched = false;
    int previousUser = 0;
    int previousGroup = 0;
};
