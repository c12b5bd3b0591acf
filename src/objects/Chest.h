#pragma once
// The treasure chest of the stages. A hero strikes it open, the lock flies off, and the hero then takes what is
// inside: money (a 200 gem in hand, then a fountain of gems), an item held up, or a will or darkness boost. A
// purchase chest brings a hooded merchant who sells its relic; a fake one throws the hero back. What was taken
// lives on the spawn point (value A 1.0 once opened, value B 1.0 while a payout waits for its hero, the game
// flag as the reward) and in the save (treasure, relic and boost bits), so an emptied chest stays open.
// Built by the object factory for CHEST (20); the camp fire builds a red one without a spawn point.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class ChesterNPC;
class NPCTalkComponent;
class Player;
class qzAnimComponent;
class qzPhysicsComponent;

class Chest : public LevelObject, public CombatListener, public StateListener {
public:
    enum Style : int32_t {
        kStylePlain = 0,
        kStyleMoney = 1,
        kStylePurchase = 2,
        kStyleWooden = 3,
        kStyleWillBoost = 4,
        kStyleDarknessBoost = 5,
    };
    enum State : int32_t {
        kStateClosed = 0,
        kStateOpening = 2,
        kStateOpened = 3,
        kStateMoney = 4,
        kStateBoost = 5,
        kStateEmptied = 6,
        kStatePurchaseIntro = 7,
        kStateMerchant = 8,
        kStatePurchase = 9,
        kStateLifted = 10,
        kStateCut = 11,
    };
    static constexpr uint32_t kObjectType = 20;
    static constexpr int32_t kSoundOpenBoost = 151;
    static constexpr int32_t kSoundOpen = 152;
    static constexpr int32_t kSoundGive = 154;
    static constexpr int32_t kSoundLand = 349;
    static constexpr int32_t kHeroStateThrown = 39;
    static constexpr uint32_t kDarknessPalette = 480;
    static constexpr int32_t kHandGem = 5;  // the 200 gem handed over before the fountain
    static constexpr uint32_t kHandGemValue = 200;
    static constexpr float kMerchantHigh = 1.8f;
    static constexpr float kMerchantLow = 0.2f;
    // Challenge modifiers, as name codes: the run's stored (or a random) price; a fixed price of 100.
    static constexpr uint32_t kCodeStoredPrice = 2;
    static constexpr uint32_t kCodeFixedPrice = 8;
    static constexpr int32_t kFixedPrice = 100;

    // One row of the alchemy price table: the item row and its price.
    struct AlchemyPrice {
        int32_t item;
        int32_t price;
    };
    static constexpr AlchemyPrice kAlchemyPrices[] = {
        {90, 2500}, {96, 2500}, {97, 6800}, {93, 6800}, {91, 6800}, {94, 6800}, {98, 9000}, {95, 9000},
    };

    Chest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, bool red);
    ~Chest() override;
    // A hero opening it lets go of it: the hero's open and rummage states read the chest they were given.
    void OnKill() override;

    void Update(float dt) override;

    // The hero's chest states.
    bool CanGiveItem() const;
    void OnPlayerOpen(Player* player);
    void GiveLoot(Player* player);
    bool IsBoostChest() const { return m_style == kStyleWillBoost || m_style == kStyleDarknessBoost; }
    // The angler fish's lure.
    void Release();
    void SetVelocity(const qzVec3& velocity);
    // The ending cinema.
    void ForceOpen();
    // The dialogue manager's events of a purchase.
    void OnDialogueEvent(int32_t event);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    // The price of a purchase chest, 9999 for an alchemist's loot outside the table.
    static int32_t AlchemyPriceOf(int32_t item);
    // The lock piece's debris type of a style.
    static int32_t LockDebrisType(int32_t style);

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_lidAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    SilhouetteComponent m_silhouette;
    qzPhysicsComponent* m_body = nullptr;
    Player* m_opener = nullptr;
    int32_t m_style = kStylePlain;
    int32_t m_loot = 0;
    int32_t m_swappedLoot = 0;
    int32_t m_songIndex = 0;
    int32_t m_boostIndex = 0;
    uint32_t m_moneyDrop = 0;
    uint32_t m_moneyPaid = 0;
    uint32_t m_money = 0;
    int32_t m_treasureId = -1;
    int32_t m_price = 0;
    bool m_fake = false;
    bool m_red;
    bool m_paying = false;
    bool m_given = false;
    bool m_dialogueOpen = false;
    bool m_secondPlayerCarried = false;
    bool m_firstPlayerActive = false;
    NPCTalkComponent* m_talk = nullptr;
    qzEntityRef m_merchant;  // an entity of his own: the view may cull him first
    ChesterNPC* GetMerchant() const;
    const char* m_boughtKey = "";
    float m_spillDir = 1.0f;
    float m_spillInterval = 0.0f;
    float m_spillEndTimer = 0.0f;
    bool m_landed = false;
    bool m_released = false;  // the angler fish let it fall
    bool m_sprung = false;    // a player has opened this fake chest
    qzVec3 m_landPos;
    qzVec3 m_spawnPos;
    qzTween m_liftTween;
    qzVec3 m_liftTarget;
    float m_blinkTimer = 0.0f;
    bool m_dialogueEventSeen = false;

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    void ReadLoot(const char* name);
    int32_t FirstState() const;
    bool RewardGone() const;
    void SpawnMerchant(bool low);
    void UpdateOpened();
    void UpdateMoney(float dt);
    void UpdatePurchaseIntro();
    void UpdatePurchase();
    void UpdateLifted();
    void UpdateCut(float dt);
    void UpdateLanding();
    void PlaySound(int32_t eventId);
    const char* BoughtKey() const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
};
