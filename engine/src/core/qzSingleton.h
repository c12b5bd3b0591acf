#pragma once
// One instance per class: the constructor registers it, Get asserts that it exists.
#include <cstddef>

#include "qzAssert.h"

template <typename T>
class qzSingleton {
public:
    static T* Get() {
        QZ_ASSERT(s_singleton);
        return static_cast<T*>(s_singleton);
    }
    static T* GetIfExists() { return static_cast<T*>(s_singleton); }
    static bool Exists() { return s_singleton != nullptr; }

protected:
    qzSingleton() {
        QZ_ASSERT(s_singleton == NULL);
        // Kept as the base: while the base is built the object is not yet a T, so the cast waits for Get.
        s_singleton = this;
    }
    ~qzSingleton() { s_singleton = nullptr; }
    qzSingleton(const qzSingleton&) = delete;
    qzSingleton& operator=(const qzSingleton&) = delete;

private:
    static inline qzSingleton* s_singleton = nullptr;
};
