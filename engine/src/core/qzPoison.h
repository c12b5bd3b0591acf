#pragma once
// Marks memory that must not be touched for the address sanitizer, which then reports any access to it as it
// reports a use after free; nothing elsewhere. For objects kept alive on purpose between their users.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_POISON_ENABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_POISON_ENABLED 1
#endif
#endif
#ifdef QZ_POISON_ENABLED
#include <sanitizer/asan_interface.h>
#endif

template <typename T>
void qzPoison(T* object) {
#ifdef QZ_POISON_ENABLED
    if (object) __asan_poison_memory_region(object, sizeof(T));
#else
    (void)object;
#endif
}

// The object usable again; answers it.
template <typename T>
T* qzUnpoison(T* object) {
#ifdef QZ_POISON_ENABLED
    if (object) __asan_unpoison_memory_region(object, sizeof(T));
#endif
    return object;
}
