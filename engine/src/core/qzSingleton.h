#pragma once
// One instance per class: the constructor registers it, Get asserts that it exists.
#include <cstddef>

#include "qzAssert.h"

template <typename T>
class qzSingleton {
public:
    static T* Get() {
        QZ_ASSERT(s_singleton);
        return s_singleton;
    }
    static T* GetIfExists() { return s_singleton; }
    static bool Exists() { return s_singleton != nullptr; }

protected:
    qzSingleton() {
        QZ_ASSERT(s_singleton == NULL);
        s_singleton = static_cast<T*>(this);
    }
    ~qzSingleton() { s_singleton = nullptr; }
    qzSingleton(const qzSingleton&) = delete;
    qzSingleton& operator=(const qzSingleton&) = delete;

private:
    static inline T* s_singleton = nullptr;
};
