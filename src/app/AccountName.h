// AccountName: how the program names an account or a group to the user: by its name as the system
// lists it, or by its number where it has none.
#pragma once

#include <QString>

#include <sys/types.h>

class AccountName
{
public:
    // An account's name (what cannot be seen in it shown as <U+XXXX>), or "number N" where it has
    // none.
    static QString ofUser(uid_t user);
    // A group's name, the same way.
    static QString ofGroup(gid_t groupId);
};
