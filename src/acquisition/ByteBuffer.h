// A growable byte buffer for building what one write hands to a file: room is reserved ahead and
// trimmed to what was used, without the zero-filling a standard container does when it grows.
#pragma once

#include <cstddef>
#include <memory>

class ByteBuffer
{
public:
    // Room bytes after the used ones; returns where they begin. The content is kept.
    char* reserve(std::size_t room);
    // The used part now ends at end (inside the room last reserved).
    void commit(const char* end);
    void append(const void* bytes, std::size_t size);
    void clear() { used = 0; }

    const char* data() const { return storage.get(); }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }

private:
    std::unique_ptr<char[]> storage;
    std::size_t used = 0;
    std::size_t capacity = 0;
};
