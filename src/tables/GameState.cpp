/*
 * Holds one constant row per game state, giving its names, pak, level path, category, kind and
 * mode, and hands the rows out read-only. A state's number is its position in the array, so
 * inserting, removing or reordering a row renumbers every state after it. Get looks up one state
 * by number, while GetTable exposes the whole array for walking; the array itself is private to
 * this file, so these two are the way in. One extra row past the last state is all null and zero,
 * and marks the end for a walk. Nothing is written after initialisation, so no set-up call is
 * needed before either lookup.
 */
#include "tables/GameState.h"

#include "qzAssert.h"

namespace {
// enum name, display name, pak name, level path, category, kind, mode
const GameStateInfo kGameStates[kGameStateCount + 1] = {
    {"GAMESTATE_MOBILITY_GYM", "Mobility Gym", nullptr, "levels/gyms/mobility_gym", "Gyms", 1, 0},  // 0
    {"GAMESTATE_VOROZER_GYM", "Vorozer Gym", nullptr, "levels/gyms/vorozer_gym", "Gyms", 1, 0},  // 1
    {"GAMESTATE_KING_GYM", "King Gym", nullptr, "levels/gyms/king_gym", "Gyms", 1, 0},  // 2
    {"GAMESTATE_BATTLE_GYM", "Battle Gym", nullptr, "levels/gyms/battle_gym", "Gyms", 1, 4},  // 3
    {"GAMESTATE_PLAGUE_GYM", "Plague Gym", nullptr, "levels/gyms/plague_gym", "Gyms", 1, 0},  // 4
    {"GAMESTATE_TOLVIN_OSTREL_GYM", "Tolvin Ostrel Gym", nullptr, "levels/gyms/tolvin_ostrel_gym", "Gyms", 1, 0},  // 5
    {"GAMESTATE_ENEMY_GYM", "Enemy Gym", nullptr, "levels/gyms/enemy_gym", "Gyms", 1, 0},  // 6
    {"GAMESTATE_SIMPLE_GYM", "Simple Gym", nullptr, "levels/gyms/simple_gym", "Gyms", 1, 0},  // 7
    {"GAMESTATE_CARTING", "???", nullptr, "levels/gyms/lost_city_cart", "Gyms", 4, 0},  // 8
    {"GAMESTATE_CARTING_CIRCUIT", "Carting Circuit", nullptr, "levels/gyms/lost_city_circuit", "Gyms", 4, 0},  // 9
    {"GAMESTATE_CARTING_ZERO", "Carting Zero", nullptr, "levels/gyms/lost_city_zero", "Gyms", 4, 0},  // 10
    {"GAMESTATE_PLAINS", "Plains Intro", "plainsOfPassage", "levels/core/plainsOfPassage", "Levels", 1, 0},  // 11
    {"GAMESTATE_ZAVODUDOV", "Zavodudov", "haughtfen", "levels/core/zavodudov", "Levels", 1, 0},  // 12
    {"GAMESTATE_DEATH_VILLAGE", "Death Village", "death_village", "levels/core/death_village", "Levels", 1, 0},  // 13
    {"GAMESTATE_ALCHEMY_LAB", "Alchemy Lab", "alchemy_lab", "levels/core/alchemy_lab", "Levels", 1, 0},  // 14
    {"GAMESTATE_IRON_WHALE", "Iron Whale", "iron_whale", "levels/core/iron_whale", "Levels", 1, 0},  // 15
    {"GAMESTATE_LOST_CITY", "Lost City", "lost_city", "levels/core/lost_city", "Levels", 1, 0},  // 16
    {"GAMESTATE_CLOCKWORK_TOWER", "Clockwork Tower", "clockwork_tower", "levels/core/clockwork_tower", "Levels", 1, 0},  // 17
    {"GAMESTATE_STRANDED_SHIP", "Stranded Ship", "stranded_ship", "levels/core/stranded_ship", "Levels", 1, 0},  // 18
    {"GAMESTATE_FLYING_MACHINE", "Flying Machine", "flying_machine", "levels/core/flying_machine", "Levels", 1, 0},  // 19
    {"GAMESTATE_TOWER_OF_END_1", "Tower Of End 1", "tower_of_end_1", "levels/core/tower_of_end_1", "Levels", 1, 0},  // 20
    {"GAMESTATE_TOWER_OF_END_3", "Tower Of End 3", "tower_of_end_3", "levels/core/tower_of_end_3", "Levels", 1, 0},  // 21
    {"GAMESTATE_TOWER_OF_END_4", "Tower Of End 4", "tower_of_end_4", "levels/core/tower_of_end_4", "Levels", 1, 0},  // 22
    {"GAMESTATE_VILLAGE", "Village", "village", "levels/event/village", "Events", 1, 1},  // 23
    {"GAMESTATE_TOWER_HUB", "Tower Hub", "tower_hub", "levels/event/tower_hub", "Events", 1, 1},  // 24
    {"GAMESTATE_ARMORER", "Armorer", "armorer", "levels/event/armorer", "Events", 1, 1},  // 25
    {"GAMESTATE_DUMBRIL_KING", "Dumbril King", "dumbril_king", "levels/event/dumbril_king", "Events", 1, 1},  // 26
    {"GAMESTATE_HALL_OF_CHAMPS", "Hall Of Champs", "hall_of_champs", "levels/event/hall_of_champs", "Events", 1, 1},  // 27
    {"GAMESTATE_DREAM_SEQUENCE", "Dream Sequence", "dream_sequence", "levels/event/dream_sequence", "Events", 1, 1},  // 28
    {"GAMESTATE_LV_ARENA", "LV Arena", "lv_arena", "levels/event/lv_arena", "Events", 1, 1},  // 29
    {"GAMESTATE_LV_BATTLEGROUND", "LV Battleground", "lv_battleground", "levels/event/lv_battleground", "Events", 1, 5},  // 30
    {"GAMESTATE_CATAPULT", "Catapult", "catapult", "levels/event/catapult", "Events", 1, 1},  // 31
    {"GAMESTATE_EVENT_01", "Event 01", "event_01", "levels/event/event_01", "Events", 1, 1},  // 32
    {"GAMESTATE_MB_GROUND", "Mb Ground", "mb_ground", "levels/event/mb_ground", "Events", 1, 1},  // 33
    {"GAMESTATE_ENCOUNTER_MBSETUP", "Encounter Mbsetup", "encounter_mbsetup", "levels/event/encounter_mbsetup", "Events", 1, 1},  // 34
    {"GAMESTATE_ENCOUNTER_MB", "Encounter Mb", "encounter_mb", "levels/event/encounter_mb", "Events", 1, 1},  // 35
    {"GAMESTATE_ENCOUNTER_MB_POSE", "Encounter Mb Pose", "encounter_mb_pose", "levels/event/encounter_mb_pose", "Events", 1, 1},  // 36
    {"GAMESTATE_SEPIA_INTRO", "Sepia Intro", "sepiaTowerIntro", "levels/event/sepiaTowerIntro", "Events", 1, 1},  // 37
    {"GAMESTATE_SEPIA_SHIELD", "Sepia Shield", "sepiaTowerShield", "levels/event/sepiaTowerShield", "Events", 1, 1},  // 38
    {"GAMESTATE_SEPIA_DEATH", "Sepia Death", "sepiaTowerDeath", "levels/event/sepiaTowerDeath", "Events", 1, 1},  // 39
    {"GAMESTATE_SEPIA_POST", "Sepia Tower Post", "sepiaTowerPost", "levels/event/sepiaTowerPost", "Events", 1, 6},  // 40
    {"GAMESTATE_BONUS_1", "Bonus 1", "bonus_1", "levels/event/bonus_1", "Bonus", 1, 1},  // 41
    {"GAMESTATE_BONUS_2", "Bonus 2", "bonus_2", "levels/event/bonus_2", "Bonus", 1, 1},  // 42
    {"GAMESTATE_RELIC_1", "Relic 1", "relic_1", "levels/event/relic_1", "Bonus", 1, 1},  // 43
    {"GAMESTATE_RELIC_2", "Relic 2", "relic_2", "levels/event/relic_2", "Bonus", 1, 1},  // 44
    {"GAMESTATE_RELIC_3", "Relic 3", "relic_3", "levels/event/relic_3", "Bonus", 1, 1},  // 45
    {"GAMESTATE_ENCOUNTER_BLACK_OSTREL", "Encounter BlackOstrel", "encounter_BlackOstrel", "levels/encounter/encounter_BlackOstrel", "Encounters", 1, 2},  // 46
    {"GAMESTATE_ENCOUNTER_BOLT", "Encounter Bolt", "encounter_Bolt", "levels/encounter/encounter_Bolt", "Encounters", 1, 2},  // 47
    {"GAMESTATE_ENCOUNTER_KESTRIN", "Encounter Kestrin", "encounter_Kestrin", "levels/encounter/encounter_Kestrin", "Encounters", 1, 2},  // 48
    {"GAMESTATE_ENCOUNTER_DARK_KESTRIN", "Encounter Dark Kestrin", "encounter_DarkKestrin", "levels/encounter/encounter_DarkKestrin", "Encounters", 1, 2},  // 49
    {"GAMESTATE_ENCOUNTER_ZUBAZ", "Encounter Zubaz", "encounter_Zubaz", "levels/encounter/encounter_Zubaz", "Encounters", 1, 2},  // 50
    {"GAMESTATE_ENCOUNTER_TZ", "Encounter Tz", "encounter_Tz", "levels/encounter/encounter_Tz", "Encounters", 1, 2},  // 51
    {"GAMESTATE_ENCOUNTER_01", "Encounter 01", "encounter_01", "levels/encounter/encounter_01", "Encounters", 1, 2},  // 52
    {"GAMESTATE_ENCOUNTER_02", "Encounter 02", "encounter_02", "levels/encounter/encounter_02", "Encounters", 1, 2},  // 53
    {"GAMESTATE_CHALLENGE_01", "Challenge 01 Dagger Dash", "challenge_01", "levels/challenge/challenge_01", "Challenge 1-10", 1, 3},  // 54
    {"GAMESTATE_CHALLENGE_02", "Challenge 02", "challenge_02", "levels/challenge/challenge_02", "Challenge 1-10", 1, 3},  // 55
    {"GAMESTATE_CHALLENGE_03", "Challenge 03", "challenge_03", "levels/challenge/challenge_03", "Challenge 1-10", 1, 3},  // 56
    {"GAMESTATE_CHALLENGE_04", "Challenge 04", "challenge_04", "levels/challenge/challenge_04", "Challenge 1-10", 1, 3},  // 57
    {"GAMESTATE_CHALLENGE_05", "Challenge 05", "challenge_05", "levels/challenge/challenge_05", "Challenge 1-10", 1, 3},  // 58
    {"GAMESTATE_CHALLENGE_06", "Challenge 06", "challenge_06", "levels/challenge/challenge_06", "Challenge 1-10", 1, 3},  // 59
    {"GAMESTATE_CHALLENGE_07", "Challenge 07", "challenge_07", "levels/challenge/challenge_07", "Challenge 1-10", 1, 3},  // 60
    {"GAMESTATE_CHALLENGE_08", "Challenge 08", "challenge_08", "levels/challenge/challenge_08", "Challenge 1-10", 1, 3},  // 61
    {"GAMESTATE_CHALLENGE_09", "Challenge 09", "challenge_09", "levels/challenge/challenge_09", "Challenge 1-10", 1, 3},  // 62
    {"GAMESTATE_CHALLENGE_10", "Challenge 10", "challenge_10", "levels/challenge/challenge_10", "Challenge 1-10", 1, 3},  // 63
    {"GAMESTATE_CHALLENGE_11", "Challenge 11", "challenge_11", "levels/challenge/challenge_11", "Challenge 11-20", 1, 3},  // 64
    {"GAMESTATE_CHALLENGE_12", "Challenge 12", "challenge_12", "levels/challenge/challenge_12", "Challenge 11-20", 1, 3},  // 65
    {"GAMESTATE_CHALLENGE_13", "Challenge 13", "challenge_13", "levels/challenge/challenge_13", "Challenge 11-20", 1, 3},  // 66
    {"GAMESTATE_CHALLENGE_14", "Challenge 14", "challenge_14", "levels/challenge/challenge_14", "Challenge 11-20", 1, 3},  // 67
    {"GAMESTATE_CHALLENGE_15", "Challenge 15", "challenge_15", "levels/challenge/challenge_15", "Challenge 11-20", 1, 3},  // 68
    {"GAMESTATE_CHALLENGE_16", "Challenge 16", "challenge_16", "levels/challenge/challenge_16", "Challenge 11-20", 1, 3},  // 69
    {"GAMESTATE_CHALLENGE_17", "Challenge 17", "challenge_17", "levels/challenge/challenge_17", "Challenge 11-20", 1, 3},  // 70
    {"GAMESTATE_CHALLENGE_18", "Challenge 18", "challenge_18", "levels/challenge/challenge_18", "Challenge 11-20", 1, 3},  // 71
    {"GAMESTATE_CHALLENGE_19", "Challenge 19", "challenge_19", "levels/challenge/challenge_19", "Challenge 11-20", 1, 3},  // 72
    {"GAMESTATE_CHALLENGE_20", "Challenge 20", "challenge_20", "levels/challenge/challenge_20", "Challenge 11-20", 1, 3},  // 73
    {"GAMESTATE_CHALLENGE_21", "Challenge 21", "challenge_21", "levels/challenge/challenge_21", "Challenge 21-30", 1, 3},  // 74
    {"GAMESTATE_CHALLENGE_22", "Challenge 22", "challenge_22", "levels/challenge/challenge_22", "Challenge 21-30", 1, 3},  // 75
    {"GAMESTATE_CHALLENGE_23", "Challenge 23", "challenge_23", "levels/challenge/challenge_23", "Challenge 21-30", 1, 3},  // 76
    {"GAMESTATE_CHALLENGE_24", "Challenge 24", "challenge_24", "levels/challenge/challenge_24", "Challenge 21-30", 1, 3},  // 77
    {"GAMESTATE_CHALLENGE_25", "Challenge 25", "challenge_25", "levels/challenge/challenge_25", "Challenge 21-30", 1, 3},  // 78
    {"GAMESTATE_CHALLENGE_26", "Challenge 26", "challenge_26", "levels/challenge/challenge_26", "Challenge 21-30", 1, 3},  // 79
    {"GAMESTATE_CHALLENGE_27", "Challenge 27", "challenge_27", "levels/challenge/challenge_27", "Challenge 21-30", 1, 3},  // 80
    {"GAMESTATE_CHALLENGE_28", "Challenge 28", "challenge_28", "levels/challenge/challenge_28", "Challenge 21-30", 1, 3},  // 81
    {"GAMESTATE_CHALLENGE_29", "Challenge 29", "challenge_29", "levels/challenge/challenge_29", "Challenge 21-30", 1, 3},  // 82
    {"GAMESTATE_CHALLENGE_30", "Challenge 30", "challenge_30", "levels/challenge/challenge_30", "Challenge 21-30", 1, 3},  // 83
    {"GAMESTATE_CHALLENGE_31", "Challenge 31", "challenge_31", "levels/challenge/challenge_31", "Challenge 31-40", 1, 3},  // 84
    {"GAMESTATE_CHALLENGE_32", "Challenge 32", "challenge_32", "levels/challenge/challenge_32", "Challenge 31-40", 1, 3},  // 85
    {"GAMESTATE_CHALLENGE_33", "Challenge 33", "challenge_33", "levels/challenge/challenge_33", "Challenge 31-40", 1, 3},  // 86
    {"GAMESTATE_CHALLENGE_34", "Challenge 34", "challenge_34", "levels/challenge/challenge_34", "Challenge 31-40", 1, 3},  // 87
    {"GAMESTATE_CHALLENGE_35", "Challenge 35", "challenge_35", "levels/challenge/challenge_35", "Challenge 31-40", 1, 3},  // 88
    {"GAMESTATE_CHALLENGE_36", "Challenge 36", "challenge_36", "levels/challenge/challenge_36", "Challenge 31-40", 1, 3},  // 89
    {"GAMESTATE_CHALLENGE_37", "Challenge 37", "challenge_37", "levels/challenge/challenge_37", "Challenge 31-40", 1, 3},  // 90
    {"GAMESTATE_CHALLENGE_38", "Challenge 38", "challenge_38", "levels/challenge/challenge_38", "Challenge 31-40", 1, 3},  // 91
    {"GAMESTATE_CHALLENGE_39", "Challenge 39", "challenge_39", "levels/challenge/challenge_39", "Challenge 31-40", 1, 3},  // 92
    {"GAMESTATE_CHALLENGE_40", "Challenge 40", "challenge_40", "levels/challenge/challenge_40", "Challenge 31-40", 1, 3},  // 93
    {"GAMESTATE_CHALLENGE_41", "Challenge 41", "challenge_41", "levels/challenge/challenge_41", "Challenge 41-50", 1, 3},  // 94
    {"GAMESTATE_CHALLENGE_42", "Challenge 42", "challenge_42", "levels/challenge/challenge_42", "Challenge 41-50", 1, 3},  // 95
    {"GAMESTATE_CHALLENGE_43", "Challenge 43", "challenge_43", "levels/challenge/challenge_43", "Challenge 41-50", 1, 3},  // 96
    {"GAMESTATE_CHALLENGE_44", "Challenge 44", "challenge_44", "levels/challenge/challenge_44", "Challenge 41-50", 1, 3},  // 97
    {"GAMESTATE_CHALLENGE_45", "Challenge 45", "challenge_45", "levels/challenge/challenge_45", "Challenge 41-50", 1, 3},  // 98
    {"GAMESTATE_CHALLENGE_46", "Challenge 46", "challenge_46", "levels/challenge/challenge_46", "Challenge 41-50", 1, 3},  // 99
    {"GAMESTATE_CHALLENGE_47", "Challenge 47", "challenge_47", "levels/challenge/challenge_47", "Challenge 41-50", 1, 3},  // 100
    {"GAMESTATE_CHALLENGE_48", "Challenge 48", "challenge_48", "levels/challenge/challenge_48", "Challenge 41-50", 1, 3},  // 101
    {"GAMESTATE_CHALLENGE_49", "Challenge 49", "challenge_49", "levels/challenge/challenge_49", "Challenge 41-50", 1, 3},  // 102
    {"GAMESTATE_CHALLENGE_50", "Challenge 50", "challenge_50", "levels/challenge/challenge_50", "Challenge 41-50", 1, 3},  // 103
    {"GAMESTATE_CHALLENGE_KINGTQ", "TQ - King", "haughtfen", "levels/core/zavodudov", "Boss Challenge TQ", 1, 3},  // 104
    {"GAMESTATE_CHALLENGE_VOROZERTQ", "TQ - Vorozer", "death_village", "levels/core/death_village", "Boss Challenge TQ", 1, 3},  // 105
    {"GAMESTATE_CHALLENGE_PLAGUETQ", "TQ - Plague", "alchemy_lab", "levels/core/alchemy_lab", "Boss Challenge TQ", 1, 3},  // 106
    {"GAMESTATE_CHALLENGE_TREASURETQ", "TQ - Treasure", "iron_whale", "levels/core/iron_whale", "Boss Challenge TQ", 1, 3},  // 107
    {"GAMESTATE_CHALLENGE_MOLETQ", "TQ - Mole", "lost_city", "levels/core/lost_city", "Boss Challenge TQ", 1, 3},  // 108
    {"GAMESTATE_CHALLENGE_TINKERTQ", "TQ - Tinker", "clockwork_tower", "levels/core/clockwork_tower", "Boss Challenge TQ", 1, 3},  // 109
    {"GAMESTATE_CHALLENGE_PROPELLERTQ", "TQ - Propeller", "flying_machine", "levels/core/flying_machine", "Boss Challenge TQ", 1, 3},  // 110
    {"GAMESTATE_CHALLENGE_POLARTQ", "TQ - Polar", "stranded_ship", "levels/core/stranded_ship", "Boss Challenge TQ", 1, 3},  // 111
    {"GAMESTATE_CHALLENGE_BLACKOSTRELTQ", "TQ - Blackostrel", "encounter_BlackOstrel", "levels/encounter/encounter_BlackOstrel", "Boss Challenge TQ", 1, 3},  // 112
    {"GAMESTATE_CHALLENGE_ENCHANTRESSTQ", "TQ - Enchantress", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge TQ", 1, 3},  // 113
    {"GAMESTATE_CHALLENGE_GIGATQ", "TQ - Giga", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge TQ", 1, 3},  // 114
    {"GAMESTATE_CHALLENGE_KESTRINTQ", "TQ - Kestrin", "encounter_Kestrin", "levels/encounter/encounter_Kestrin", "Boss Challenge TQ", 1, 3},  // 115
    {"GAMESTATE_CHALLENGE_ZUBAZTQ", "TQ - Zubaz", "encounter_Zubaz", "levels/encounter/encounter_Zubaz", "Boss Challenge TQ", 1, 3},  // 116
    {"GAMESTATE_CHALLENGE_BOLTTQ", "TQ - Bolt", "encounter_Bolt", "levels/encounter/encounter_Bolt", "Boss Challenge TQ", 1, 3},  // 117
    {"GAMESTATE_CHALLENGE_HATTQ", "TQ - Hat", "challenge_hattq", "levels/challenge/challenge_hattq", "Boss Challenge TQ", 1, 3},  // 118
    {"GAMESTATE_CHALLENGE_GHOSTTQ", "TQ - Ghost", "hall_of_champs", "levels/event/hall_of_champs", "Boss Challenge TQ", 1, 3},  // 119
    {"GAMESTATE_CHALLENGE_MB_GRIT", "TQ - Mb Grit", "encounter_mb", "levels/event/encounter_mb", "Boss Challenge TQ", 1, 3},  // 120
    {"GAMESTATE_CHALLENGE_MB_BRAWN", "TQ - Mb Brawn", "encounter_mb", "levels/event/encounter_mb", "Boss Challenge TQ", 1, 3},  // 121
    {"GAMESTATE_CHALLENGE_MB_BULK", "TQ - Mb Bulk", "encounter_mb", "levels/event/encounter_mb", "Boss Challenge TQ", 1, 3},  // 122
    {"GAMESTATE_CHALLENGE_TORVASHTQ", "TQ - Torvash", "flying_machine", "levels/core/flying_machine", "Boss Challenge TQ", 1, 3},  // 123
    {"GAMESTATE_CHALLENGE_KINGPQ", "PQ - King", "haughtfen", "levels/core/zavodudov", "Boss Challenge PQ", 1, 3},  // 124
    {"GAMESTATE_CHALLENGE_VOROZERPQ", "PQ - Vorozer", "death_village", "levels/core/death_village", "Boss Challenge PQ", 1, 3},  // 125
    {"GAMESTATE_CHALLENGE_PLAGUEPQ", "PQ - Plague", "alchemy_lab", "levels/core/alchemy_lab", "Boss Challenge PQ", 1, 3},  // 126
    {"GAMESTATE_CHALLENGE_TREASUREPQ", "PQ - Treasure", "iron_whale", "levels/core/iron_whale", "Boss Challenge PQ", 1, 3},  // 127
    {"GAMESTATE_CHALLENGE_MOLEPQ", "PQ - Mole", "lost_city", "levels/core/lost_city", "Boss Challenge PQ", 1, 3},  // 128
    {"GAMESTATE_CHALLENGE_TINKERPQ", "PQ - Tinker", "clockwork_tower", "levels/core/clockwork_tower", "Boss Challenge PQ", 1, 3},  // 129
    {"GAMESTATE_CHALLENGE_PROPELLERPQ", "PQ - Propeller", "flying_machine", "levels/core/flying_machine", "Boss Challenge PQ", 1, 3},  // 130
    {"GAMESTATE_CHALLENGE_POLARPQ", "PQ - Polar", "stranded_ship", "levels/core/stranded_ship", "Boss Challenge PQ", 1, 3},  // 131
    {"GAMESTATE_CHALLENGE_BLACKOSTRELPQ", "PQ - Blackostrel", "encounter_BlackOstrel", "levels/encounter/encounter_BlackOstrel", "Boss Challenge PQ", 1, 3},  // 132
    {"GAMESTATE_CHALLENGE_ENCHANTRESSPQ", "SPQ - Enchantres", "challenge_enchantresspq", "levels/challenge/challenge_enchantresspq", "Boss Challenge PQ", 1, 3},  // 133
    {"GAMESTATE_CHALLENGE_GIGAPQ", "PQ - Giga", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge PQ", 1, 3},  // 134
    {"GAMESTATE_CHALLENGE_GIGAPQ2", "PQ - Giga2", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge PQ", 1, 3},  // 135
    {"GAMESTATE_CHALLENGE_KESTRINPQ", "PQ - Kestrin", "encounter_Kestrin", "levels/encounter/encounter_Kestrin", "Boss Challenge PQ", 1, 3},  // 136
    {"GAMESTATE_CHALLENGE_ZUBAZPQ", "PQ - Zubaz", "encounter_Zubaz", "levels/encounter/encounter_Zubaz", "Boss Challenge PQ", 1, 3},  // 137
    {"GAMESTATE_CHALLENGE_BOLTPQ", "PQ - Bolt", "encounter_Bolt", "levels/encounter/encounter_Bolt", "Boss Challenge PQ", 1, 3},  // 138
    {"GAMESTATE_CHALLENGE_HATPQ", "PQ - Hat", "challenge_hatpq", "levels/challenge/challenge_hatpq", "Boss Challenge PQ", 1, 3},  // 139
    {"GAMESTATE_CHALLENGE_KINGSPQ", "SPQ - King", "haughtfen", "levels/core/zavodudov", "Boss Challenge SPQ", 1, 3},  // 140
    {"GAMESTATE_CHALLENGE_VOROZERSPQ", "SPQ - Vorozer", "death_village", "levels/core/death_village", "Boss Challenge SPQ", 1, 3},  // 141
    {"GAMESTATE_CHALLENGE_PLAGUESPQ", "SPQ - Plague", "alchemy_lab", "levels/core/alchemy_lab", "Boss Challenge SPQ", 1, 3},  // 142
    {"GAMESTATE_CHALLENGE_TREASURESPQ", "SPQ - Treasure", "iron_whale", "levels/core/iron_whale", "Boss Challenge SPQ", 1, 3},  // 143
    {"GAMESTATE_CHALLENGE_MOLESPQ", "SPQ - Mole", "lost_city", "levels/core/lost_city", "Boss Challenge SPQ", 1, 3},  // 144
    {"GAMESTATE_CHALLENGE_TINKERSPQ", "SPQ - Tinker", "clockwork_tower", "levels/core/clockwork_tower", "Boss Challenge SPQ", 1, 3},  // 145
    {"GAMESTATE_CHALLENGE_PROPELLERSPQ", "SPQ - Propeller", "flying_machine", "levels/core/flying_machine", "Boss Challenge SPQ", 1, 3},  // 146
    {"GAMESTATE_CHALLENGE_POLARSPQ", "SPQ - Polar", "stranded_ship", "levels/core/stranded_ship", "Boss Challenge SPQ", 1, 3},  // 147
    {"GAMESTATE_CHALLENGE_BLACKOSTRELSPQ", "SPQ - Blackostrel", "encounter_BlackOstrel", "levels/encounter/encounter_BlackOstrel", "Boss Challenge SPQ", 1, 3},  // 148
    {"GAMESTATE_CHALLENGE_ENCHANTRESSSPQ", "SPQ - Enchantress", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge SPQ", 1, 3},  // 149
    {"GAMESTATE_CHALLENGE_GIGASPQ", "SPQ - Giga", "tower_of_end_4", "levels/core/tower_of_end_4", "Boss Challenge SPQ", 1, 3},  // 150
    {"GAMESTATE_CHALLENGE_DARKKESTRINSPQ", "SPQ - Darkkestrin", "encounter_DarkKestrin", "levels/encounter/encounter_DarkKestrin", "Boss Challenge SPQ", 1, 3},  // 151
    {"GAMESTATE_CHALLENGE_SHIELDSPQ", "SPQ - Shield", "sepiaTowerShield", "levels/event/sepiaTowerShield", "Boss Challenge SPQ", 1, 3},  // 152
    {"GAMESTATE_CHALLENGE_KINGKQ", "KQ - King", "haughtfen", "levels/core/zavodudov", "Boss Challenge KQ", 1, 3},  // 153
    {"GAMESTATE_CHALLENGE_VOROZERKQ", "KQ - Vorozer", "death_village", "levels/core/death_village", "Boss Challenge KQ", 1, 3},  // 154
    {"GAMESTATE_CHALLENGE_PLAGUEKQ", "KQ - Plague", "alchemy_lab", "levels/core/alchemy_lab", "Boss Challenge KQ", 1, 3},  // 155
    {"GAMESTATE_CHALLENGE_TREASUREKQ", "KQ - Treasure", "iron_whale", "levels/core/iron_whale", "Boss Challenge KQ", 1, 3},  // 156
    {"GAMESTATE_CHALLENGE_MOLEKQ", "KQ - Mole", "lost_city", "levels/core/lost_city", "Boss Challenge KQ", 1, 3},  // 157
    {"GAMESTATE_CHALLENGE_TINKERKQ", "KQ - Tinker", "clockwork_tower", "levels/core/clockwork_tower", "Boss Challenge KQ", 1, 3},  // 158
    {"GAMESTATE_CHALLENGE_PROPELLERKQ", "KQ - Propeller", "flying_machine", "levels/core/flying_machine", "Boss Challenge KQ", 1, 3},  // 159
    {"GAMESTATE_CHALLENGE_POLARKQ", "KQ - Polar", "stranded_ship", "levels/core/stranded_ship", "Boss Challenge KQ", 1, 3},  // 160
    {"GAMESTATE_CHALLENGE_FIGURE_1", "Challenge Figure 1", "challenge_figure_1", "levels/challenge/challenge_figure_1", "Figure Challenge", 1, 3},  // 161
    {"GAMESTATE_CHALLENGE_FIGURE_2", "Challenge Figure 2", "challenge_figure_2", "levels/challenge/challenge_figure_2", "Figure Challenge", 1, 3},  // 162
    {"GAMESTATE_CHALLENGE_FIGURE_3", "Challenge Figure 3", "challenge_figure_3", "levels/challenge/challenge_figure_3", "Figure Challenge", 1, 3},  // 163
    {"GAMESTATE_CHALLENGE_FIGURE_4", "Challenge Figure 4", "challenge_figure_4", "levels/challenge/challenge_figure_4", "Figure Challenge", 1, 3},  // 164
    {"GAMESTATE_CHALLENGE_FIGURE_5", "Challenge Figure 5", "challenge_figure_5", "levels/challenge/challenge_figure_5", "Figure Challenge", 1, 3},  // 165
    {"GAMESTATE_CHALLENGE_FIGURE_6", "Challenge Figure 6", "challenge_figure_6", "levels/challenge/challenge_figure_6", "Figure Challenge", 1, 3},  // 166
    {"GAMESTATE_CHALLENGE_FIGURE_7", "Challenge Figure 7", "challenge_figure_7", "levels/challenge/challenge_figure_7", "Figure Challenge", 1, 3},  // 167
    {"GAMESTATE_CHALLENGE_FIGURE_8", "Challenge Figure 8", "challenge_figure_8", "levels/challenge/challenge_figure_8", "Figure Challenge", 1, 3},  // 168
    {"GAMESTATE_CHALLENGE_FIGURE_9", "Challenge Figure 9", "challenge_figure_9", "levels/challenge/challenge_figure_9", "Figure Challenge", 1, 3},  // 169
    {"GAMESTATE_CHALLENGE_FIGURE_10", "Challenge Figure 10", "challenge_figure_10", "levels/challenge/challenge_figure_10", "Figure Challenge", 1, 3},  // 170
    {"GAMESTATE_CHALLENGE_FIGURE_11", "Challenge Figure 11", "challenge_figure_11", "levels/challenge/challenge_figure_11", "Figure Challenge", 1, 3},  // 171
    {"GAMESTATE_CHALLENGE_FIGURE_12", "Challenge Figure 12", "challenge_figure_12", "levels/challenge/challenge_figure_12", "Figure Challenge", 1, 3},  // 172
    {"GAMESTATE_CHALLENGE_FIGURE_13", "Challenge Figure 13", "challenge_figure_13", "levels/challenge/challenge_figure_13", "Figure Challenge", 1, 3},  // 173
    {"GAMESTATE_CHALLENGE_FIGURE_14", "Challenge Figure 14", "challenge_figure_14", "levels/challenge/challenge_figure_14", "Figure Challenge", 1, 3},  // 174
    {"GAMESTATE_CHALLENGE_FIGURE_15", "Challenge Figure 15", "challenge_figure_15", "levels/challenge/challenge_figure_15", "Figure Challenge", 1, 3},  // 175
    {"GAMESTATE_CHALLENGE_FIGURE_16", "Challenge Figure 16", "challenge_figure_16", "levels/challenge/challenge_figure_16", "Figure Challenge", 1, 3},  // 176
    {"GAMESTATE_CHALLENGE_FIGURE_17", "Challenge Figure 17", "challenge_figure_17", "levels/challenge/challenge_figure_17", "Figure Challenge", 1, 3},  // 177
    {"GAMESTATE_CHALLENGE_FIGURE_18", "Challenge Figure 18", "challenge_figure_18", "levels/challenge/challenge_figure_18", "Figure Challenge", 1, 3},  // 178
    {"GAMESTATE_CHALLENGE_FIGURE_19", "Challenge Figure 19", "challenge_figure_19", "levels/challenge/challenge_figure_19", "Figure Challenge", 1, 3},  // 179
    {"GAMESTATE_CHALLENGE_FIGURE_20", "Challenge Figure 20", "challenge_figure_20", "levels/challenge/challenge_figure_20", "Figure Challenge", 1, 3},  // 180
    {"GAMESTATE_CHALLENGE_FIGURE_COOP_1", "Challenge Figure Coop 1", "challenge_figure_coop_1", "levels/challenge/challenge_figure_coop_1", "Figure Challenge", 1, 3},  // 181
    {"GAMESTATE_CHALLENGE_FIGURE_COOP_2", "Challenge Figure Coop 2", "challenge_figure_coop_2", "levels/challenge/challenge_figure_coop_2", "Figure Challenge", 1, 3},  // 182
    {"GAMESTATE_CHALLENGE_FIGURE_COOP_3", "Challenge Figure Coop 3", "challenge_figure_coop_3", "levels/challenge/challenge_figure_coop_3", "Figure Challenge", 1, 3},  // 183
    {"GAMESTATE_CHALLENGE_FIGURE_COOP_4", "Challenge Figure Coop 4", "challenge_figure_coop_4", "levels/challenge/challenge_figure_coop_4", "Figure Challenge", 1, 3},  // 184
    {"GAMESTATE_CHALLENGE_FIGURE_COOP_5", "Challenge Figure Coop 5", "challenge_figure_coop_5", "levels/challenge/challenge_figure_coop_5", "Figure Challenge", 1, 3},  // 185
    {"GAMESTATE_MENU_SPLASH", "Splash Screen", "challenge_01", "", "Menus", 3, 0},  // 186
    {"GAMESTATE_MENU_TITLE", "Title Screen", nullptr, "", "Menus", 3, 0},  // 187
    {"GAMESTATE_MENU_FILE_SELECT", "File Select", "character_select", "", "Menus", 3, 0},  // 188
    {"GAMESTATE_MENU_LEVELMAP", "Level Map", nullptr, "", "Menus", 3, 0},  // 189
    {"GAMESTATE_MENU_DEATHTALLY", "Death Tally", nullptr, "", "Menus", 3, 0},  // 190
    {"GAMESTATE_MENU_DEMOEND", "Menu Demoend", nullptr, "", "Menus", 3, 0},  // 191
    {"GAMESTATE_MENU_HIGHSCORE", "High Score", nullptr, "", "Menus", 3, 0},  // 192
    {"GAMESTATE_MENU_UPSELL", "Menu Upsell", nullptr, "", "Menus", 3, 0},  // 193
    {"GAMESTATE_MENU_CALIBRATE", "Menu Calibrate", nullptr, "", "Menus", 3, 0},  // 194
    {"GAMESTATE_MENU_STORYBOOK", "Menu Storybook", nullptr, "", "Menus", 3, 0},  // 195
    {"GAMESTATE_MENU_ACHIEVEMENTS", "Menu Achievements", nullptr, "", "Menus", 3, 0},  // 196
    {"GAMESTATE_MENU_CHALLENGE", "Menu Challenge", nullptr, "", "Menus", 3, 0},  // 197
    {"GAMESTATE_MENU_BODYSWAP", "Menu Bodyswap", nullptr, "", "Menus", 3, 0},  // 198
    {"GAMESTATE_MENU_CREDITS", "Credits", "credits_roll", "", "Menus", 3, 0},  // 199
    {"GAMESTATE_MENU_CHARACTER_SELECT", "Menu Character Select", nullptr, "", "Menus", 3, 0},  // 200
    {"GAMESTATE_MENU_FILE_TRANSFER", "Menu File Transfer", nullptr, "", "Menus", 3, 0},  // 201
    {"GAMESTATE_MENU_STAGE_TALLY", "Stage Tally", "tallyMenu", "", "Menus", 3, 0},  // 202
    {"GAMESTATE_MENU_FIGURESAVE", "Menu Figuresave", nullptr, "", "Menus", 3, 0},  // 203
    {"GAMESTATE_MENU_SOUNDTEST", "Menu Soundtest", nullptr, "", "Menus", 3, 0},  // 204
    {"GAMESTATE_CINEMA_ENDING_FLYBY_START", "Ending-Village", "credits_village", "levels/ending/credits_village", "Cinematics", 1, 6},  // 205
    {"GAMESTATE_CINEMA_ENDING_FLYBY_PR", "Cinema Ending Flyby Pr", "credits_zavodudov", "levels/ending/credits_zavodudov", "Cinematics", 1, 6},  // 206
    {"GAMESTATE_CINEMA_ENDING_FLYBY_TR", "Cinema Ending Flyby Tr", "dumbril_king", "levels/event/dumbril_king", "Cinematics", 1, 6},  // 207
    {"GAMESTATE_CINEMA_ENDING_FLYBY_DV", "Cinema Ending Flyby Dv", "credits_village_of_death", "levels/ending/credits_village_of_death", "Cinematics", 1, 6},  // 208
    {"GAMESTATE_CINEMA_ENDING_FLYBY_IW", "Cinema Ending Flyby Iw", "credits_iron_whale", "levels/ending/credits_iron_whale", "Cinematics", 1, 6},  // 209
    {"GAMESTATE_CINEMA_ENDING_FLYBY_AL", "Cinema Ending Flyby Al", "credits_alchemy_lab", "levels/ending/credits_alchemy_lab", "Cinematics", 1, 6},  // 210
    {"GAMESTATE_CINEMA_ENDING_FLYBY_LC", "Cinema Ending Flyby Lc", "credits_lost_city", "levels/ending/credits_lost_city", "Cinematics", 1, 6},  // 211
    {"GAMESTATE_CINEMA_ENDING_D4D", "Cinema Ending D4d", "credits_d4d", "levels/ending/credits_d4d", "Cinematics", 1, 6},  // 212
    {"GAMESTATE_CINEMA_ENDING_FLYBY_FM", "Cinema Ending Flyby Fm", "credits_flying_machine", "levels/ending/credits_flying_machine", "Cinematics", 1, 6},  // 213
    {"GAMESTATE_CINEMA_ENDING_FLYBY_CT", "Cinema Ending Flyby Ct", "credits_clockwork_tower", "levels/ending/credits_clockwork_tower", "Cinematics", 1, 6},  // 214
    {"GAMESTATE_CINEMA_ENDING_FLYBY_END", "Cinema Ending Flyby End", "credits_stranded_ship", "levels/ending/credits_stranded_ship", "Cinematics", 1, 6},  // 215
    {"GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE", "Cinema Ending Campfire Pre", "dream_sequence", "levels/event/dream_sequence", "Cinematics", 1, 6},  // 216
    {"GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST", "Cinema Ending Campfire Post", "dream_sequence", "levels/event/dream_sequence", "Cinematics", 1, 6},  // 217
    {"GAMESTATE_CINEMA_ENDING_LOCKET", "Cinema Ending Locket", "credits_locket", "levels/ending/credits_locket", "Cinematics", 1, 6},  // 218
    {"GAMESTATE_CINEMA_ENDING_CORONATION", "Cinema Ending Coronation", "credits_towerOstreling", "levels/ending/credits_towerOstreling", "Cinematics", 1, 6},  // 219
    {"GAMESTATE_CINEMA_ENDING_ARMORY", "Cinema Ending Armory", "credits_armorer", "levels/ending/credits_armorer", "Cinematics", 1, 6},  // 220
    {"GAMESTATE_CINEMA_ENDING_VILLAGE", "Cinema Ending Village", "village", "levels/event/village", "Cinematics", 1, 6},  // 221
    {"GAMESTATE_MONEY_TOTALS", "Money Totals", nullptr, "", "Utils", 3, 0},  // 222
    {"GAMESTATE_TREASURE_ID", "Treasure Id", nullptr, "", "Utils", 3, 0},  // 223
    {"GAMESTATE_TEXT_DISPLAY", "Text Display", nullptr, "", "Utils", 3, 0},  // 224
    {"GAMESTATE_BODY_SWAP_DISPLAY", "Body Swap Display", nullptr, "", "Utils", 3, 0},  // 225
    {"GAMESTATE_NETWORK_COMMUNITY", "Network Community", nullptr, "", "Utils", 3, 0},  // 226
    {"GAMESTATE_VIBRATION", "Vibration", nullptr, "", "Utils", 3, 0},  // 227
    {"GAMESTATE_STATS", "Stats", nullptr, "", "Utils", 3, 0},  // 228
    {"GAMESTATE_BATTLE_SETUP", "Battle Setup Menu", "battle_menu", "", "Battle", 3, 0},  // 229
    {"GAMESTATE_BATTLE_TALLY", "Battle Tally", nullptr, "", "Battle", 3, 0},  // 230
    {"GAMESTATE_BATTLE_VILLAGE", "Battle Village", "battle_village", "levels/battleMode/battle_village", "Battle", 1, 4},  // 231
    {"GAMESTATE_BATTLE_ALCHEMY_LAB", "Battle Alchemy Lab", "battle_alchemy_lab", "levels/battleMode/battle_alchemy_lab", "Battle", 1, 4},  // 232
    {"GAMESTATE_BATTLE_CLOCKWORK_TOWER", "Battle Clockwork Tower", "battle_clockwork_tower", "levels/battleMode/battle_clockwork_tower", "Battle", 1, 4},  // 233
    {"GAMESTATE_BATTLE_FLYING_MACHINE", "Battle Flying Machine", "battle_flying_machine", "levels/battleMode/battle_flying_machine", "Battle", 1, 4},  // 234
    {"GAMESTATE_BATTLE_IRON_WHALE", "Battle Iron Whale", "battle_iron_whale", "levels/battleMode/battle_iron_whale", "Battle", 1, 4},  // 235
    {"GAMESTATE_BATTLE_LOST_CITY", "Battle Lost City", "battle_lost_city", "levels/battleMode/battle_lost_city", "Battle", 1, 4},  // 236
    {"GAMESTATE_BATTLE_PLAINS", "Battle Plains", "battle_plains", "levels/battleMode/battle_plains", "Battle", 1, 4},  // 237
    {"GAMESTATE_BATTLE_ZAVODUDOV", "Battle Zavodudov", "battle_zavodudov", "levels/battleMode/battle_zavodudov", "Battle", 1, 4},  // 238
    {"GAMESTATE_BATTLE_STRANDED_SHIP", "Battle Stranded Ship", "battle_stranded_ship", "levels/battleMode/battle_stranded_ship", "Battle", 1, 4},  // 239
    {"GAMESTATE_BATTLE_VILLAGE_OF_DEATH", "Battle Village Of Death", "battle_village_of_death", "levels/battleMode/battle_village_of_death", "Battle", 1, 4},  // 240
    {"GAMESTATE_BATTLE_TOWER1", "Battle Tower1", "battle_tower1", "levels/battleMode/battle_tower1", "Battle", 1, 4},  // 241
    {"GAMESTATE_BATTLE_TOWER3", "Battle Tower3", "battle_tower3", "levels/battleMode/battle_tower3", "Battle", 1, 4},  // 242
    {"GAMESTATE_BATTLE_TOWER4", "Battle Tower4", "battle_tower4", "levels/battleMode/battle_tower4", "Battle", 1, 4},  // 243
    {"GAMESTATE_BATTLE_DUMBRIL_POND", "Battle Dumbril Pond", "battle_dumbril_pond", "levels/battleMode/battle_dumbril_pond", "Battle", 1, 4},  // 244
    {"GAMESTATE_BATTLE_ARMORY", "Battle Armory", "battle_armory", "levels/battleMode/battle_armory", "Battle", 1, 4},  // 245
    {"GAMESTATE_BATTLE_HALL_OF_CHAMPS", "Battle Hall Of Champs", "battle_hall_of_champs", "levels/battleMode/battle_hall_of_champs", "Battle", 1, 4},  // 246
    {"GAMESTATE_RUVIDAD_DECK", "Ruvidad Deck Screen", nullptr, "", "King game", 3, 0},  // 247
    {"GAMESTATE_RUVIDAD_CROWN", "Ruvidad Crown Screen", nullptr, "", "King game", 3, 0},  // 248
    {"GAMESTATE_RUVIDAD_AISIM", "Ruvidad AI Sim", nullptr, "", "King game", 3, 0},  // 249
    {"GAMESTATE_RUVIDAD_SETUP", "Ruvidad Match Setup", nullptr, "", "King game", 3, 0},  // 250
    {"GAMESTATE_RUVIDAD_HARDEST", "Ruvidad Gym Hardest AI", nullptr, "", "King game", 3, 0},  // 251
    {"GAMESTATE_RUVIDAD_DEFAULT", "Ruvidad Gym Default AI", nullptr, "", "King game", 3, 0},  // 252
    {"GAMESTATE_RUVIDAD_EASY", "Ruvidad Gym Easy AI", nullptr, "", "King game", 3, 0},  // 253
    {"GAMESTATE_RUVIDAD_DUMB", "Ruvidad Gym Dumb AI", nullptr, "", "King game", 3, 0},  // 254
    {"GAMESTATE_RUVIDAD_RANDOM", "Ruvidad Gym random AI", nullptr, "", "King game", 3, 0},  // 255
    {"GAMESTATE_RUVIDAD_1", "Ruvidad 1", nullptr, "", "King game", 3, 0},  // 256
    {"GAMESTATE_RUVIDAD_2", "Ruvidad 2", nullptr, "", "King game", 3, 0},  // 257
    {"GAMESTATE_RUVIDAD_3", "Ruvidad 3", nullptr, "", "King game", 3, 0},  // 258
    {"GAMESTATE_RUVIDAD_4", "Ruvidad 4", nullptr, "", "King game", 3, 0},  // 259
    {"GAMESTATE_RUVIDAD_5", "Ruvidad 5", nullptr, "", "King game", 3, 0},  // 260
    {"GAMESTATE_RUVIDAD_6", "Ruvidad 6", nullptr, "", "King game", 3, 0},  // 261
    {"GAMESTATE_RUVIDAD_7", "Ruvidad 7", nullptr, "", "King game", 3, 0},  // 262
    {"GAMESTATE_RUVIDAD_8", "Ruvidad 8", nullptr, "", "King game", 3, 0},  // 263
    {"GAMESTATE_RUVIDAD_9", "Ruvidad 9", nullptr, "", "King game", 3, 0},  // 264
    {"GAMESTATE_RUVIDAD_10", "Ruvidad 10", nullptr, "", "King game", 3, 0},  // 265
    {"GAMESTATE_RUVIDAD_11", "Ruvidad 11", nullptr, "", "King game", 3, 0},  // 266
    {"GAMESTATE_RUVIDAD_12", "Ruvidad 12", nullptr, "", "King game", 3, 0},  // 267
    {"GAMESTATE_RUVIDAD_13", "Ruvidad 13", nullptr, "", "King game", 3, 0},  // 268
    {"GAMESTATE_DEVINIT", "Dev Init", nullptr, "", "Dev", 2, 0},  // 269
    {"GAMESTATE_STARTUP", "Startup", nullptr, "", "Dev", 2, 0},  // 270
    {"GAMESTATE_BLANK", "BlankGameState", nullptr, nullptr, "Dev", 5, 0},  // 271
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
};
}  // namespace

// Uses the state number directly as the array index, with no search, so the cost is the same for
// every state: 12 gives the Zavodudov row and 104 the "TQ - King" row. Those two rows carry the
// same pak and level path, so a path does not identify a state; keep the number when the
// difference matters. Pointer fields in the returned row can be null: the gym rows 0 to 10 have no
// pak name, and row 271 has neither pak name nor level path, so callers must test them before
// using them as strings.
const GameStateInfo& GameStateInfo::Get(int32_t state) {
    // The parameter is signed, so both ends need testing: a negative number such as -1 would index
    // before the array. The upper test is strict because the array has kGameStateCount + 1 rows;
    // index kGameStateCount is inside the array but is the all-null end row, which is not a state.
    // The check stands before the indexing so that a bad number is reported with its value.
    QZ_ASSERT(state >= 0 && state < kGameStateCount, "game state %d has no row", state);
    // The reference points into the constant array itself, not at a copy, so it stays valid for as
    // long as the program runs, the caller has nothing to free, and two calls with the same state
    // give the same address.
    return kGameStates[state];
}

// Returns the address of row 0, from which a caller can step through the states in number order;
// the distance from this pointer to a row is that row's state number. The pointer carries no
// length, so a walk must end either after kGameStateCount rows or at the row whose enum name is
// null. Pak name and level path cannot serve as the end test, since real states have them null
// too: a walk that stopped at the first null pak name would end at row 0. No range check applies
// here, unlike in Get.
const GameStateInfo* GameStateInfo::GetTable() { return kGameStates; }
