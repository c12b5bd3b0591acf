#pragma once
// Common base of every object that owns a GL object. Each keeps a CPU copy of its contents so that it can be
// rebuilt when the window's context is re-created, and is registered with the render device while it lives.
#include <cstddef>
#include <cstdint>

#include "qzList.h"

class qzGpuObject {
public:
    // Kinds of a deferred delete: one object, or the first element of a new[] array. Array kinds name the element
    // class, because delete[] needs the static type.
    enum DeferKind { kDefer_Single = 0, kDefer_TextureArray = 1, kDefer_VertexBufferArray = 2 };

    qzGpuObject() : m_registryNode(this) {}
    virtual ~qzGpuObject();
    qzGpuObject(const qzGpuObject&) = delete;
    qzGpuObject& operator=(const qzGpuObject&) = delete;

    // Deletes the GL object and frees the CPU copy.
    virtual void ReleaseGL() = 0;
    // Deletes the GL object only; the CPU copy stays for RecreateGL.
    virtual void DeleteGL() = 0;
    // Makes a new GL object and uploads the CPU copy into it.
    virtual void RecreateGL() = 0;

    bool IsRegistered() const { return m_registryNode.IsListed(); }

    qzListNode<qzGpuObject> m_registryNode;
    qzGpuObject* m_deferNext = nullptr;
    int m_deferKind = kDefer_Single;
};

// CPU copies of vertex and index data are 16-byte aligned so owners can fill them with wide stores.
// Null when the allocation fails; free with qzGpuFree.
void* qzGpuAlloc(size_t bytes);
void qzGpuFree(void* block);
