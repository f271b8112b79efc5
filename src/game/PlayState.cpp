#include "game/PlayState.h"
