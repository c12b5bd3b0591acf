/*
 * Times how long player 0 holds one of two poses near the farmer, then puts him into a praise that
 * lasts until he has been talked to. While he neither praises nor talks, Update only measures the
 * poses. After that it steps the animation from intro to idle to outro, and the end of the talk
 * writes the save flag.
 */
#include "towns/NPCBehaviorEdgeFarmer.h"

#include <cmath>

#include "player/Player.h"
#include "qzAnimComponent.h"
#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorEdgeFarmer::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorEdgeFarmer::NPCBehaviorEdgeFarmer(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim)
    : NPCShopKeeper(npc, talk), m_env(env), m_anim(anim) {}

void NPCBehaviorEdgeFarmer::Play(const char* name, int32_t loops, float speed) {
    // Update asks for its looping poses every frame, so an endless loop that is already running
    // must not be started again.
    if (m_anim && !(loops < 0 && m_anim->IsSequence(name))) m_anim->Play(name, loops, speed);
}

void NPCBehaviorEdgeFarmer::Praise(const char* line, float speed, int32_t kind, uint32_t bit) {
    SetLine(line);
    Play("praiseIntro", 1, speed);
    m_praising = 1;
    m_praiseKind = kind;
    // The reward is armed only while the pose's bit is clear; Update sets that bit when the talk
    // ends.
    if (!(Slot().uTowerFlags & bit) && m_talk) m_talk->m_moneyReward = kPraiseReward;
}

void NPCBehaviorEdgeFarmer::Update(float dt) {
    Player* player = m_env ? m_env->m_pPlayer[0] : nullptr;
    if (!m_npc || !m_talk || !player) return;
    const float toPlayer = player->GetPosition().x - m_npc->GetPosition().x;
    const bool near = std::fabs(toPlayer) < kReach;

    if (!m_praising && !m_talk->m_talking) {
        const qzAnimComponent* pose = player->GetAnim();
        const bool armsCrossed = near && pose && pose->IsSequence("idleDownArmsCrossed");
        // A single frame out of the pose or out of reach sets the time back to zero, so the full
        // second must be unbroken.
        m_armsCrossedTime = armsCrossed ? m_armsCrossedTime + dt : 0.0f;
        const bool sliding = near && player->GetState() == kRailSlideState;
        m_poseTime = sliding ? m_poseTime + dt : 0.0f;
        if (armsCrossed || sliding) m_npc->FaceDirection(toPlayer);
        // The slide is looked at first, so the arms-crossed praise wins when both pass in one frame.
        if (m_poseTime > kSlideTime) {
            Praise("EdgeFarmer_03", 1.3f, kPraise_RailSlide, kSlidePraisedBit);
        } else if (m_poseTime > 0.0f) {
            Play("watching", -1, 1.0f);
        }
        if (m_armsCrossedTime > kArmsCrossedTime) {
            Praise("EdgeFarmer_02", 1.0f, kPraise_ArmsCrossed, kArmsCrossedPraisedBit);
        } else if (m_armsCrossedTime > 0.0f) {
            Play("watching", -1, 1.0f);
        }
        if (m_poseTime <= 0.0f && m_armsCrossedTime <= 0.0f) Play("idle", -1, 1.0f);
        m_wasTalking = 0;
        return;
    }

    // The one-shot sequences hand over here. praiseIdle loops without end, so m_praising stays set
    // until a talk brings on the outro.
    if (m_anim && m_anim->GetLoopsLeft() == 0) {
        if (m_anim->IsSequence("praiseIntro")) {
            m_anim->Play("praiseIdle", -1, 1.0f);
        } else if (m_anim->IsSequence("praiseOutro")) {
            m_praising = 0;
            m_anim->Play("idle", -1, 1.0f);
        }
    }
    const bool praisingLook = m_anim && (m_anim->IsSequence("praiseIdle") || m_anim->IsSequence("praiseIntro"));
    if (praisingLook) m_npc->FaceDirection(toPlayer);
    if (m_talk->m_talking) {
        // Remembers the talk so that its end is seen exactly once, on the first frame without it.
        m_wasTalking = 1;
    } else if (m_wasTalking) {
        m_wasTalking = 0;
        if (praisingLook) {
            Slot().uTowerFlags |= m_praiseKind == kPraise_RailSlide ? kSlidePraisedBit : kArmsCrossedPraisedBit;
            m_anim->Play("praiseOutro", 1, 1.0f);
        }
    }
}
