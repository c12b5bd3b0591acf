#pragma once
// Intrusive doubly linked list: the node lives inside the listed object, so linking never allocates.
#include <cstdint>

#include "qzAssert.h"

template <typename T>
class qzList;

template <typename T>
struct qzListNode {
    qzList<T>* list = nullptr;  // null: not listed
    T* owner = nullptr;         // the object that embeds the node; kept while the node moves between lists
    qzListNode* prev = nullptr;
    qzListNode* next = nullptr;

    qzListNode() = default;
    explicit qzListNode(T* nodeOwner) : owner(nodeOwner) {}
    qzListNode(const qzListNode&) = delete;
    qzListNode& operator=(const qzListNode&) = delete;

    bool IsListed() const { return list != nullptr; }
    // Unlinks from whatever list holds the node; nothing when it is not listed.
    void Unlink();
};

template <typename T>
class qzList {
public:
    qzList() = default;
    qzList(const qzList&) = delete;
    qzList& operator=(const qzList&) = delete;

    void PushBack(qzListNode<T>* node) {
        if (!head) QZ_ASSERT(m_size == 0);
        node->list = this;
        node->next = nullptr;
        node->prev = tail;
        if (tail) tail->next = node;
        else head = node;
        tail = node;
        ++m_size;
    }

    void PushFront(qzListNode<T>* node) {
        if (!head) QZ_ASSERT(m_size == 0);
        node->list = this;
        node->prev = nullptr;
        node->next = head;
        if (head) head->prev = node;
        else tail = node;
        head = node;
        ++m_size;
    }

    // after must be in this list; node must not be in any.
    void InsertAfter(qzListNode<T>* after, qzListNode<T>* node) {
        QZ_ASSERT(after->list == this && node->list == nullptr);
        node->list = this;
        node->prev = after;
        node->next = after->next;
        if (after->next) after->next->prev = node;
        else tail = node;
        after->next = node;
        ++m_size;
    }

    // Does nothing for a node that is not listed; the node's owner stays.
    static void Remove(qzListNode<T>* node) {
        qzList* list = node->list;
        if (!list) return;
        if (node->prev) node->prev->next = node->next;
        else list->head = node->next;
        if (node->next) node->next->prev = node->prev;
        else list->tail = node->prev;
        node->prev = node->next = nullptr;
        node->list = nullptr;
        // The texts name the member, as the push checks do, not the pointer this static reaches it through.
        QZ_ASSERT_TEXT(list->m_size > 0, "m_size > 0");
        --list->m_size;
        if (!list->head) QZ_ASSERT_TEXT(list->m_size == 0, "m_size == 0");
    }

    T* GetFirst() const { return head ? head->owner : nullptr; }
    T* GetLast() const { return tail ? tail->owner : nullptr; }
    qzListNode<T>* GetHead() const { return head; }
    qzListNode<T>* GetTail() const { return tail; }
    uint32_t GetSize() const { return m_size; }
    bool IsEmpty() const { return head == nullptr; }

    // Visits owners in order; the next node is read first, so fn may unlink or delete the current one.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        for (qzListNode<T>* node = head; node;) {
            qzListNode<T>* next = node->next;
            fn(node->owner);
            node = next;
        }
    }

    qzListNode<T>* head = nullptr;
    qzListNode<T>* tail = nullptr;
    uint32_t m_size = 0;
};

template <typename T>
void qzListNode<T>::Unlink() {
    qzList<T>::Remove(this);
}
