#pragma once
// Behaviour is composed from components held by containers. There is no RTTI: each concrete component
// class draws a small type id on first use from one global counter.
#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

class qzObject;

// Draws the next id from the global counter (starts at 1; 0 means "no type").
uint32_t qzComponentNextTypeId();

// Gives a class its own id on first use. Use inside GetTypeId: `return QZ_COMPONENT_TYPE_ID();`
#define QZ_COMPONENT_TYPE_ID()                                  \
    ([]() -> uint32_t {                                         \
        static const uint32_t s_typeId = qzComponentNextTypeId(); \
        return s_typeId;                                        \
    }())

class qzComponent {
public:
    qzComponent() : m_node(this) {}
    virtual ~qzComponent();
    virtual void Update(float dt) = 0;
    virtual uint32_t GetTypeId() const { return 0; }
    virtual bool IsType(uint32_t id) const { return id != 0 && id == GetTypeId(); }

    qzObject* GetOwner() const { return m_owner; }
    bool IsOwned() const { return m_owned != 0; }

    qzComponent(const qzComponent&) = delete;
    qzComponent& operator=(const qzComponent&) = delete;

private:
    friend class qzObject;
    qzListNode<qzComponent> m_node;
    qzObject* m_owner = nullptr;
    uint8_t m_owned = 0;
};

class qzObject {
public:
    qzObject() = default;
    virtual ~qzObject();
    // Appends at the tail; an owned component is deleted when the container destroys its components.
    virtual qzComponent* AddComponent(qzComponent* component, bool owned);

    void RemoveComponent(qzComponent* component);
    qzComponent* FindComponent(uint32_t typeId) const;
    template <typename T>
    T* FindComponent() const {
        return static_cast<T*>(FindComponent(T::StaticTypeId()));
    }
    // Deletes the first match whether or not it was added as owned.
    void DeleteComponent(uint32_t typeId);
    void DestroyComponents();
    // Updates components in list order; a component may remove itself while updated.
    void UpdateComponents(float dt);

    const qzList<qzComponent>& GetComponents() const { return m_components; }

    qzObject(const qzObject&) = delete;
    qzObject& operator=(const qzObject&) = delete;

protected:
    qzList<qzComponent> m_components;
};


class qzTransformComponent : public qzComponent {
public:
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    qzVec3 m_position{0.0f, 0.0f, 0.0f};
    qzVec3 m_scale{1.0f, 1.0f, 1.0f};
    float m_rotation = 0.0f;  // radians
};
