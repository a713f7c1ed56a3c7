// BusyScope: sets a busy flag for its lifetime and restores the flag's previous value at the end,
// so that changes the program makes to its own widgets are not taken for the user's.
#pragma once

class BusyScope
{
public:
    explicit BusyScope(bool& flag) : flag(flag), previous(flag) { flag = true; }
    ~BusyScope() { flag = previous; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag;
    const bool previous;
};
