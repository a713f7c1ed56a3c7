// Growable byte buffer.
#include "ByteBuffer.h"

#include <algorithm>
#include <cstring>

char* ByteBuffer::reserve(std::size_t room)
{
    // Growth at least doubles the capacity, so appends copy the content only a few times; 100 used
    // of 128 with room 50 grows to 256.
    if (capacity - used < room) {
        const std::size_t grown = std::max(used + room, capacity * 2);
        std::unique_ptr<char[]> larger(new char[grown]);
        // There is nothing to copy on the first reserve, when storage is still null.
        if (used != 0)
            std::memcpy(larger.get(), storage.get(), used);
        storage = std::move(larger);
        capacity = grown;
    }
    return storage.get() + used;
}

void ByteBuffer::commit(const char* end)
{
    used = static_cast<std::size_t>(end - storage.get());
}

void ByteBuffer::append(const void* bytes, std::size_t size)
{
    char* at = reserve(size);
    std::memcpy(at, bytes, size);
    used += size;
}
