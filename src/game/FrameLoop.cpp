#include "game/FrameLoop.h"
