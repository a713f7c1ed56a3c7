// ThreadRights: takes a right (a capability such as CAP_CHOWN) away from the calling thread's
// effective set, as a container that keeps it from root would. The kernel keeps rights for each
// thread, so a test may drop one in a thread of its own and leave the rest of the test program as it
// was; a process started for one copy drops it for the whole copy.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ThreadRights {

inline bool drop(int capability)
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, rights) != 0)
        return false;
    rights[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    return ::syscall(SYS_capset, &header, rights) == 0;
}

} // namespace ThreadRights
