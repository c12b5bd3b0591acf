#include "framework/tqWorld.h"

#include <cstdio>

#include "framework/tqEnv.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"

tqWorld::tqWorld(const char* levelPath, int32_t mode) : m_mode(mode) {
    snprintf(m_levelPath, sizeof(m_levelPath), "%s", levelPath ? levelPath : "");
    m_pEnv = new tqEnv(mode);
    AddEnv(m_pEnv);
    m_pCamera = new qzGameCamera();
    m_pCamera->Reset();
    m_pCamera->Update(0.0f);
    m_pEnv->m_camera = m_pCamera;
    // A state without a level, or whose level the data lacks, plays in an empty one: a file that is
    // missing stops the file reader for good.
    if (levelPath && *levelPath) {
        char levelFile[kLevelPathSize];
        snprintf(levelFile, sizeof(levelFile), "%s.lvb", levelPath);
        if (qzFileReader::Exists(levelFile) || qzFileReader::IsInLoadedPack(levelFile)) {
            m_pEnv->SetupLevel(levelFile);
        } else {
            qzLog("No level \"%s\" in the data\n", levelFile);
        }
    }
    m_pEnv->AttachComponents();
}

// The environment goes with the world's environment list, after the camera it points to.
tqWorld::~tqWorld() {
    m_pEnv->m_camera = nullptr;
    delete m_pCamera;
}
