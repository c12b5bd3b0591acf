#pragma once
// What a town character (or a purchase chest) says when a hero talks to it: the dialogue key with the flag
// handed with it, whether talking is possible and running, and the shop offer behind the talk. (The talking
// itself and the shop menu's flow come with the town characters; a chest sets and reads these fields.)
#include <cstdint>
#include <memory>
#include <string>

#include "qzObject.h"

class qzEntity;

// The offer a talk sells: the item, its price, the relic taken in trade (0 none) and how often it sold.
struct NPCShopMenu {
    int32_t m_item = 0;
    int32_t m_price = 0;
    int32_t m_tradedRelic = 0;
    int32_t m_soldCount = 0;
};

class NPCTalkComponent : public qzComponent {
public:
    NPCTalkComponent() : m_shop(new NPCShopMenu()) {}
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Sets the dialogue key (copied) and its flag.
    void Setup(const char* key, bool keyFlag) {
        m_key = key ? key : "";
        m_keyFlag = keyFlag;
    }

    std::string m_key;
    bool m_keyFlag = false;
    bool m_enabled = false;
    bool m_active = false;
    std::unique_ptr<NPCShopMenu> m_shop;
    qzEntity* m_pOwner = nullptr;
};

// Starts the dialogue of a key through the dialogue manager; false when it cannot start.
bool StartNPCDialogue(NPCTalkComponent* talk, const char* key, bool keyFlag);
