/*
 * Copies text into a fixed buffer by measuring a bounded length first.
 */
#include <kelvane/kernel/kl_string.h>

#include <cstring>

char* klCopyBounded(char* target, std::size_t capacity, const char* source)
{
    if (target == nullptr || capacity == 0)
        return target;
    std::size_t length = 0;
    if (source != nullptr) {
        // With capacity 4 the bound stops at length 3, before source[3] is read.
        while (length + 1 < capacity && source[length] != '\0')
            ++length;
        std::memcpy(target, source, length);
    }
    target[length] = '\0';
    return target;
}
