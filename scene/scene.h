// The orbit scene: a central sphere and three rings of ten spheres, lit by
// three coloured directional lights, each ring turning about its own axis.
#ifndef SCENE_SCENE_H
#define SCENE_SCENE_H

// The ring angles in degrees, each in [0, 360); only sceneIdle writes them.
struct SceneState {
    float angleZ = 0; // outer ring, about z
    float angleY = 0; // middle ring, about y
    float angleX = 0; // inner ring, about x
};

extern SceneState sceneState;

void sceneReshape(int width, int height);
void sceneDisplay(void);
void sceneIdle(void);

#endif
